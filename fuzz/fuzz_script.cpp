// Whole scripts: arbitrary bytes evaluated in a fresh sandboxed runtime, read again by
// the completeness check, and run as embedded text when they hold a code block.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FilesClosed closed;
  fuzz::Files files;
  MoxRuntimePtr runtime = fuzz::CreateSandbox(&files);
  if (!runtime) return 0;
  const char* code = size ? reinterpret_cast<const char*>(data) : "";
  uint32_t length = fuzz::InputLength(size);

  MoxRuntime::IsComplete(runtime.get(), code, length);
  MoxValuePtr result = MoxRuntime::Evaluate(runtime.get(), code, length, 1);
  if (!result) std::abort();  // Evaluate always has a result

  std::string text(code, length);
  if (text.find("<?mox") != std::string::npos) {
    char* written = MoxRuntime::EvaluateEmbedded(runtime.get(), text.c_str());
    MoxRuntime::FreeText(written);
  }
  return 0;
}
