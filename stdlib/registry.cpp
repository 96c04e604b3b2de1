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
    {"reflect", MoxNativeReflect},
    {"func", MoxNativeFunc},
    {"rename", MoxNativeRename},
    {"unusedname", MoxNativeUnusedName},
    {"quote", MoxNativeQuote},
    {"set", MoxNativeSet},
    {"local", MoxNativeLocal},
    {"write", MoxNativeWrite},
    {"print", MoxNativePrint},
    {"eval", MoxNativeEval},
    {"topeval", MoxNativeTopEval},
    {"upeval", MoxNativeUpEval},
    {"downeval", MoxNativeDownEval},
    {"enveval", MoxNativeEnvEval},
    {"jaileval", MoxNativeJailEval},
    {"count", nullptr},
    {"index", nullptr},
    {"indexof", nullptr},
    {"filter", nullptr},
    {"list", nullptr},
    {"append", nullptr},
    {"slice", nullptr},
    {"subst", nullptr},
    {"concat", nullptr},
    {"foreach", nullptr},
    {"return", MoxNativeReturn},
    {"result", MoxNativeResult},
    {"expr", nullptr},
    {"inc", nullptr},
    {"dec", nullptr},
    {"read", MoxNativeRead},
    {"store", MoxNativeStore},
    {"if", nullptr},
    {"while", nullptr},
    {"for", nullptr},
    {"char", nullptr},
    {"charat", nullptr},
    {"codeat", nullptr},
    {"substr", nullptr},
    {"strpos", nullptr},
    {"length", nullptr},
    {"trim", nullptr},
    {"ltrim", nullptr},
    {"rtrim", nullptr},
    {"strcmp", nullptr},
    {"streq", nullptr},
    {"repstr", nullptr},
    {"split", nullptr},
    {"try", MoxNativeTry},
    {"error", MoxNativeError},
    {"exit", MoxNativeExit},
    {"source", MoxNativeSource},
    {"lmap", nullptr},
    {"rand", nullptr},
    {"catcher", MoxNativeCatcher},
    {"watch", MoxNativeWatch},
};
static_assert(std::size(kStandardLibrary) == 56);

}  // namespace

void MoxRuntime::RegisterStandardLibrary(MoxRuntime* runtime) {
  for (const StandardNative& native : kStandardLibrary)
    if (native.proc) DefineNative(runtime, native.name, native.proc);
  runtime->standardFunctionCount = FunctionCount(runtime);
  runtime->standardLibraryRegistered = true;
}
