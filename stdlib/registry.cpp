// The standard library's registration table. Its order is the order of "reflect funcs" in
// a fresh runtime; a native not built yet has no procedure and is not registered, so a
// runtime lists exactly the functions that work.
#include "natives.h"

namespace {

struct StandardNative {
  const char* name;
  MoxNativeProc proc;
};

const StandardNative kStandardLibrary[] = {
    {"reflect", nullptr},    {"func", nullptr},         {"rename", nullptr},
    {"unusedname", nullptr}, {"quote", nullptr},        {"set", MoxNativeSet},
    {"local", nullptr},      {"write", MoxNativeWrite}, {"print", MoxNativePrint},
    {"eval", nullptr},       {"topeval", nullptr},      {"upeval", nullptr},
    {"downeval", nullptr},   {"enveval", nullptr},      {"jaileval", nullptr},
    {"count", nullptr},      {"index", nullptr},        {"indexof", nullptr},
    {"filter", nullptr},     {"list", nullptr},         {"append", nullptr},
    {"slice", nullptr},      {"subst", nullptr},        {"concat", nullptr},
    {"foreach", nullptr},    {"return", nullptr},       {"result", nullptr},
    {"expr", nullptr},       {"inc", nullptr},          {"dec", nullptr},
    {"read", nullptr},       {"store", nullptr},        {"if", nullptr},
    {"while", nullptr},      {"for", nullptr},          {"char", nullptr},
    {"charat", nullptr},     {"codeat", nullptr},       {"substr", nullptr},
    {"strpos", nullptr},     {"length", nullptr},       {"trim", nullptr},
    {"ltrim", nullptr},      {"rtrim", nullptr},        {"strcmp", nullptr},
    {"streq", nullptr},      {"repstr", nullptr},       {"split", nullptr},
    {"try", nullptr},        {"error", nullptr},        {"exit", nullptr},
    {"source", nullptr},     {"lmap", nullptr},         {"rand", nullptr},
    {"catcher", nullptr},    {"watch", nullptr},
};
static_assert(std::size(kStandardLibrary) == 56);

}  // namespace

void MoxRuntime::RegisterStandardLibrary(MoxRuntime* runtime) {
  for (const StandardNative& native : kStandardLibrary)
    if (native.proc) DefineNative(runtime, native.name, native.proc);
  runtime->standardFunctionCount = FunctionCount(runtime);
}
