// The standard library's registration table. Its order is the order of "reflect funcs" in
// a fresh runtime.
#include "natives.h"

namespace {

struct StandardNative {
  const char* name;
  MoxNativeProc proc;
  MoxStandardNative tag = MoxStandardNative::None;  // for the evaluator's own ways
};

const StandardNative kStandardLibrary[] = {
    {"reflect", MoxNativeReflect},
    {"func", MoxNativeFunc},
    {"rename", MoxNativeRename},
    {"unusedname", MoxNativeUnusedName},
    {"quote", MoxNativeQuote},
    {"set", MoxNativeSet, MoxStandardNative::Set},
    {"local", MoxNativeLocal},
    {"write", MoxNativeWrite},
    {"print", MoxNativePrint},
    {"eval", MoxNativeEval},
    {"topeval", MoxNativeTopEval},
    {"upeval", MoxNativeUpEval},
    {"downeval", MoxNativeDownEval},
    {"enveval", MoxNativeEnvEval},
    {"jaileval", MoxNativeJailEval},
    {"count", MoxNativeCount},
    {"index", MoxNativeIndex},
    {"indexof", MoxNativeIndexOf},
    {"filter", MoxNativeFilter},
    {"list", MoxNativeList, MoxStandardNative::List},
    {"append", MoxNativeAppend, MoxStandardNative::Append},
    {"slice", MoxNativeSlice},
    {"subst", MoxNativeSubst},
    {"concat", MoxNativeConcat},
    {"foreach", MoxNativeForeach},
    {"return", MoxNativeReturn, MoxStandardNative::Return},
    {"result", MoxNativeResult},
    {"expr", MoxNativeExpr, MoxStandardNative::Expr},
    {"inc", MoxNativeInc, MoxStandardNative::Inc},
    {"dec", MoxNativeDec, MoxStandardNative::Dec},
    {"read", MoxNativeRead},
    {"store", MoxNativeStore},
    {"if", MoxNativeIf, MoxStandardNative::If},
    {"while", MoxNativeWhile},
    {"for", MoxNativeFor},
    {"char", MoxNativeChar},
    {"charat", MoxNativeCharAt},
    {"codeat", MoxNativeCodeAt},
    {"substr", MoxNativeSubstr},
    {"strpos", MoxNativeStrPos},
    {"length", MoxNativeLength},
    {"trim", MoxNativeTrim},
    {"ltrim", MoxNativeLtrim},
    {"rtrim", MoxNativeRtrim},
    {"strcmp", MoxNativeStrCmp},
    {"streq", MoxNativeStrEq},
    {"repstr", MoxNativeRepStr},
    {"split", MoxNativeSplit},
    {"try", MoxNativeTry},
    {"error", MoxNativeError},
    {"exit", MoxNativeExit},
    {"source", MoxNativeSource},
    {"lmap", MoxNativeLmap},
    {"rand", MoxNativeRand},
    {"catcher", MoxNativeCatcher},
    {"watch", MoxNativeWatch},
};
static_assert(std::size(kStandardLibrary) == 56);

}  // namespace

void MoxRuntime::RegisterStandardLibrary(MoxRuntime* runtime) {
  for (const StandardNative& native : kStandardLibrary)
    if (DefineNative(runtime, native.name, native.proc))
      FindFunction(runtime, native.name)->standard = native.tag;
  runtime->standardFunctionCount = FunctionCount(runtime);
  runtime->standardLibraryRegistered = true;
}
