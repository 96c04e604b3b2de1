// Expressions: arbitrary bytes given to MoxRuntime::EvaluateExpression. Either a number
// comes back or an error is set, never both and never neither.
#include <cstdint>
#include <cstdlib>

#include "sandbox.h"

namespace {

MoxValuePtr CheckExpression(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  if (argc != 1) std::abort();
  MoxValuePtr result = MoxRuntime::EvaluateExpression(runtime, argv[0]);
  bool failed = runtime->errorState != MoxErrorState::None;
  if (static_cast<bool>(result) == failed) std::abort();
  if (result && MoxValue::Length(result.get()) == 0) std::abort();  // a number has digits
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return fuzz::FuzzAsCommand(data, size, CheckExpression);
}
