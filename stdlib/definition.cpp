// Definition and reflection natives.
#include "natives.h"

// set ["global"] [name value]... [name]: assigns each pair; a name left without a value is
// read instead (with ordinary visibility, even after "global").
MoxValuePtr MoxNativeSet(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  if (argc == 0) return nullptr;
  uint32_t i = 0;
  MoxAssignMode mode = MoxAssignMode::Visible;
  if (MoxArgText(argc, argv, 0) == "global") {
    mode = MoxAssignMode::Global;
    i = 1;
  }
  MoxVar* last = nullptr;
  for (; i + 1 < argc; i += 2)
    last = MoxRuntime::AssignVariable(runtime, MoxArgText(argc, argv, i), argv[i + 1], mode);
  if (i < argc)
    return MoxValue::Clone(MoxRuntime::LookupVariable(runtime, MoxArgText(argc, argv, i)));
  return last ? MoxValue::Clone(last->value.get()) : nullptr;
}
