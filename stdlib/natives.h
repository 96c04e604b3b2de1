// The standard natives, one family per unit, and the helpers they share.
#pragma once

#include "mox.h"

// Text of argument `index` up to its first zero byte, or empty when it is missing.
inline std::string_view MoxArgText(uint32_t argc, const MoxValue* const* argv, uint32_t index) {
  return index < argc ? MoxValue::TextView(argv[index]) : std::string_view();
}

// The arguments' bytes joined by single spaces, without quoting.
MoxValuePtr MoxJoinArguments(uint32_t argc, const MoxValue* const* argv);

// Definition and reflection.
MoxValuePtr MoxNativeSet(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv);

// Output and files.
MoxValuePtr MoxNativeWrite(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv);
MoxValuePtr MoxNativePrint(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv);
