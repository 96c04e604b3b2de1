// The standard natives, one family per unit, and the helpers they share.
#pragma once

#include "mox.h"

// Declares or defines a native with the MoxNativeProc signature.
#define MOX_NATIVE(name) \
  MoxValuePtr name(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv)

// Text of argument `index` up to its first zero byte, or empty when it is missing.
inline std::string_view MoxArgText(uint32_t argc, const MoxValue* const* argv, uint32_t index) {
  return index < argc ? MoxValue::TextView(argv[index]) : std::string_view();
}

// A position or index argument: the low 32 bits of its integer, taken as unsigned, so
// that -1 and other small negative numbers are out of range.
inline uint32_t MoxArgPosition(const MoxValue* value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(MoxValue::ToInteger(value)));
}

// The arguments' bytes joined by single spaces, without quoting.
MoxValuePtr MoxJoinArguments(uint32_t argc, const MoxValue* const* argv);

// What "inc" (sign 1) or "dec" (sign -1) makes of a variable's value and the amount
// (absent: 1): the sum in double precision, an integer text when it is whole.
MoxValuePtr MoxAddedValue(const MoxValue* current, const MoxValue* amount, double sign);
// The same sum written into `target`: in place when nothing else shares its bytes. False,
// with the allocation noted and the target unchanged, when the new text cannot be made.
bool MoxAddToValue(MoxValuePtr& target, const MoxValue* amount, double sign);

// A new value holding "1" when `yes`, else an empty result.
inline MoxValuePtr MoxFlag(bool yes) {
  return yes ? MoxValue::FromText("1") : nullptr;
}

// Definition and reflection.
MOX_NATIVE(MoxNativeReflect);
MOX_NATIVE(MoxNativeFunc);
MOX_NATIVE(MoxNativeRename);
MOX_NATIVE(MoxNativeUnusedName);
MOX_NATIVE(MoxNativeQuote);
MOX_NATIVE(MoxNativeSet);
MOX_NATIVE(MoxNativeLocal);

// Evaluation and flow exit.
MOX_NATIVE(MoxNativeEval);
MOX_NATIVE(MoxNativeTopEval);
MOX_NATIVE(MoxNativeUpEval);
MOX_NATIVE(MoxNativeDownEval);
MOX_NATIVE(MoxNativeEnvEval);
MOX_NATIVE(MoxNativeJailEval);
MOX_NATIVE(MoxNativeReturn);
MOX_NATIVE(MoxNativeResult);
MOX_NATIVE(MoxNativeTry);
MOX_NATIVE(MoxNativeError);
MOX_NATIVE(MoxNativeExit);
MOX_NATIVE(MoxNativeCatcher);
MOX_NATIVE(MoxNativeWatch);

// Control flow and arithmetic.
MOX_NATIVE(MoxNativeExpr);
MOX_NATIVE(MoxNativeInc);
MOX_NATIVE(MoxNativeDec);
MOX_NATIVE(MoxNativeIf);
MOX_NATIVE(MoxNativeWhile);
MOX_NATIVE(MoxNativeFor);
MOX_NATIVE(MoxNativeRand);

// Lists.
MOX_NATIVE(MoxNativeCount);
MOX_NATIVE(MoxNativeIndex);
MOX_NATIVE(MoxNativeIndexOf);
MOX_NATIVE(MoxNativeFilter);
MOX_NATIVE(MoxNativeList);
MOX_NATIVE(MoxNativeAppend);
MOX_NATIVE(MoxNativeSlice);
MOX_NATIVE(MoxNativeSubst);
MOX_NATIVE(MoxNativeConcat);
MOX_NATIVE(MoxNativeForeach);
MOX_NATIVE(MoxNativeLmap);
MOX_NATIVE(MoxNativeSplit);

// Strings.
MOX_NATIVE(MoxNativeChar);
MOX_NATIVE(MoxNativeCharAt);
MOX_NATIVE(MoxNativeCodeAt);
MOX_NATIVE(MoxNativeSubstr);
MOX_NATIVE(MoxNativeStrPos);
MOX_NATIVE(MoxNativeLength);
MOX_NATIVE(MoxNativeTrim);
MOX_NATIVE(MoxNativeLtrim);
MOX_NATIVE(MoxNativeRtrim);
MOX_NATIVE(MoxNativeStrCmp);
MOX_NATIVE(MoxNativeStrEq);
MOX_NATIVE(MoxNativeRepStr);

// Output and files.
MOX_NATIVE(MoxNativeWrite);
MOX_NATIVE(MoxNativePrint);
MOX_NATIVE(MoxNativeRead);
MOX_NATIVE(MoxNativeStore);
MOX_NATIVE(MoxNativeSource);
