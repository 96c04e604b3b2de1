// Output and file natives.
#include "natives.h"

MoxValuePtr MoxJoinArguments(uint32_t argc, const MoxValue* const* argv) {
  MoxValuePtr joined = MoxValue::FromBytes(nullptr, 0);
  for (uint32_t i = 0; i < argc && joined; ++i) {
    if (i > 0) MoxValue::AppendChar(joined.get(), ' ');
    MoxValue::AppendValue(joined.get(), argv[i]);
  }
  return joined;
}

// write words...: the words joined by spaces, written even when empty; no newline.
MoxValuePtr MoxNativeWrite(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  MoxValuePtr joined = MoxJoinArguments(argc, argv);
  MoxRuntime::Write(runtime, MoxValue::ToText(joined.get()));
  return nullptr;
}

// print words...: "write", then the newline as a write of its own.
MoxValuePtr MoxNativePrint(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  MoxNativeWrite(runtime, argc, argv);
  MoxRuntime::Write(runtime, "\n");
  return nullptr;
}
