// The standard library's registration table. Its order is the order of "reflect funcs" in
// a fresh runtime.
#include "natives.h"

namespace {

// One row of the table. It is an aggregate filled by position, so a row may stop after any column
// from `proc` on and the rest keep their defaults: {"func", MoxNativeFunc} means None, No and
// null.
struct StandardNative {
  const char* name;
  MoxNativeProc proc;
  MoxStandardNative tag = MoxStandardNative::None;  // for the evaluator's own ways
  MoxReadsOnly reads = MoxReadsOnly::No;
  // Qualifies `reads`: "reflect" counts as reading texts, except when its first word is
  // "dollar-prefix". Null means there is no such word.
  const char* writesWith = nullptr;  // the first word under which a reading native writes
};

// Fills the tag column in rows that must get past it to state `reads`.
constexpr MoxStandardNative kUntagged = MoxStandardNative::None;
constexpr MoxReadsOnly kTexts = MoxReadsOnly::Texts;

// Tag and `reads` are independent: "list" sets both, "append" only a tag, "quote" only `reads`. A
// `reads` mark is a promise about the native's body, so recheck it when that body changes.
const StandardNative kStandardLibrary[] = {
    {"reflect", MoxNativeReflect, kUntagged, kTexts, "dollar-prefix"},
    {"func", MoxNativeFunc},
    {"rename", MoxNativeRename},
    {"unusedname", MoxNativeUnusedName},
    {"quote", MoxNativeQuote, kUntagged, kTexts},
    {"set", MoxNativeSet, MoxStandardNative::Set, MoxReadsOnly::OneVariable},
    {"local", MoxNativeLocal},
    {"write", MoxNativeWrite},
    {"print", MoxNativePrint},
    {"eval", MoxNativeEval},
    {"topeval", MoxNativeTopEval},
    {"upeval", MoxNativeUpEval},
    {"downeval", MoxNativeDownEval},
    {"enveval", MoxNativeEnvEval},
    {"jaileval", MoxNativeJailEval},
    {"count", MoxNativeCount, kUntagged, MoxReadsOnly::FirstList},
    {"index", MoxNativeIndex, kUntagged, MoxReadsOnly::FirstList},
    {"indexof", MoxNativeIndexOf, kUntagged, MoxReadsOnly::FirstList},
    {"filter", MoxNativeFilter},
    {"list", MoxNativeList, MoxStandardNative::List, kTexts},
    {"append", MoxNativeAppend, MoxStandardNative::Append},
    {"slice", MoxNativeSlice, kUntagged, MoxReadsOnly::FirstList},
    {"subst", MoxNativeSubst},
    {"concat", MoxNativeConcat, kUntagged, MoxReadsOnly::Lists},
    {"foreach", MoxNativeForeach},
    {"return", MoxNativeReturn, MoxStandardNative::Return},
    {"result", MoxNativeResult},
    {"expr", MoxNativeExpr, MoxStandardNative::Expr},
    {"inc", MoxNativeInc, MoxStandardNative::Inc},
    {"dec", MoxNativeDec, MoxStandardNative::Dec},
    {"read", MoxNativeRead},
    {"store", MoxNativeStore},
    {"if", MoxNativeIf, MoxStandardNative::If},
    {"while", MoxNativeWhile, MoxStandardNative::While},
    {"for", MoxNativeFor, MoxStandardNative::For},
    {"char", MoxNativeChar, kUntagged, kTexts},
    {"charat", MoxNativeCharAt, kUntagged, kTexts},
    {"codeat", MoxNativeCodeAt, kUntagged, kTexts},
    {"substr", MoxNativeSubstr, kUntagged, kTexts},
    {"strpos", MoxNativeStrPos, kUntagged, kTexts},
    {"length", MoxNativeLength, kUntagged, kTexts},
    {"trim", MoxNativeTrim, kUntagged, kTexts},
    {"ltrim", MoxNativeLtrim, kUntagged, kTexts},
    {"rtrim", MoxNativeRtrim, kUntagged, kTexts},
    {"strcmp", MoxNativeStrCmp, kUntagged, kTexts},
    {"streq", MoxNativeStrEq, kUntagged, kTexts},
    {"repstr", MoxNativeRepStr},
    {"split", MoxNativeSplit, kUntagged, kTexts},
    {"try", MoxNativeTry},
    {"error", MoxNativeError},
    {"exit", MoxNativeExit},
    {"source", MoxNativeSource},
    {"lmap", MoxNativeLmap},
    {"rand", MoxNativeRand},
    {"catcher", MoxNativeCatcher},
    {"watch", MoxNativeWatch},
};
// Adding or dropping a row stops the build until this number is changed too; a swapped or
// misspelled row still passes.
static_assert(std::size(kStandardLibrary) == 56);

}  // namespace

// Defines each row's native in table order, then copies the row's marks onto the function just
// made.
void MoxRuntime::RegisterStandardLibrary(MoxRuntime* runtime) {
  for (const StandardNative& native : kStandardLibrary) {
    // A row that cannot be defined is skipped and the rest still go in; going on would use a
    // lookup result that may not exist.
    if (!DefineNative(runtime, native.name, native.proc)) continue;
    MoxFunc* function = FindFunction(runtime, native.name);
    // All three marks are written for every row, defaults included.
    function->standard = native.tag;
    function->readsOnly = native.reads;
    function->writesWith = native.writesWith;
  }
  // Taken after the loop and from the runtime, not from the table's size, because rows may have
  // been skipped.
  runtime->standardFunctionCount = FunctionCount(runtime);
  runtime->standardLibraryRegistered = true;
}
