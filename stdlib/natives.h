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

// The arguments' bytes joined by single spaces, without quoting.
MoxValuePtr MoxJoinArguments(uint32_t argc, const MoxValue* const* argv);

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

// Output and files.
MOX_NATIVE(MoxNativeWrite);
MOX_NATIVE(MoxNativePrint);
MOX_NATIVE(MoxNativeRead);
MOX_NATIVE(MoxNativeStore);
MOX_NATIVE(MoxNativeSource);
