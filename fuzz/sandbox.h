// A runtime for fuzzing: fresh per input, with a command budget, a small value limit,
// output thrown away and files kept in memory, so that no input can touch the machine or
// run for long.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "mox.h"

namespace fuzz {

// Commands (polls) one input may run, and the largest value it may build. The time budget
// is a backstop for inputs whose commands grow quadratically; a command that runs on
// without polling still shows up as the fuzzer's timeout.
constexpr uint64_t kCommandBudget = 4000;
constexpr double kSecondsBudget = 1.0;
constexpr uint64_t kMaxValueLength = 256 * 1024;
constexpr std::size_t kMaxFiles = 16;

// While one exists, opening any file fails (see no_files.cpp).
class FilesClosed {
 public:
  FilesClosed();
  ~FilesClosed();
  FilesClosed(const FilesClosed&) = delete;
  FilesClosed& operator=(const FilesClosed&) = delete;
};

// Lets the fuzzer write crash reports under `prefix` while an input runs.
void AllowArtifactsUnder(const std::string& prefix);

struct Files {
  std::map<std::string, std::string> byName;
  void* extra = nullptr;  // the harness's own data
};

inline char* ReadFile(MoxRuntime* runtime, const char* name) {
  auto* files = static_cast<Files*>(MoxRuntime::GetHostData(runtime));
  auto found = files->byName.find(name);
  if (found == files->byName.end()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(found->second.size() + 1));
  if (copy) std::memcpy(copy, found->second.c_str(), found->second.size() + 1);
  return copy;
}

inline void StoreFile(MoxRuntime* runtime, const char* name, const char* text) {
  auto* files = static_cast<Files*>(MoxRuntime::GetHostData(runtime));
  if (files->byName.size() < kMaxFiles || files->byName.count(name)) files->byName[name] = text;
}

inline void DropOutput(MoxRuntime*, const char* text) {
  // Touch every byte, so that a text that is not terminated shows up.
  volatile std::size_t length = std::strlen(text);
  (void)length;
}

// A runtime whose host data is `files`; null only when it cannot be created. A
// deterministic sandbox has no time budget, so that runs end at the same step every time.
inline MoxRuntimePtr CreateSandbox(Files* files, bool deterministic = false) {
  static const bool limited = (MoxRuntime::SetMaxValueLength(kMaxValueLength), true);
  (void)limited;
  MoxRuntimePtr runtime = MoxRuntime::Create();
  if (!runtime) return nullptr;
  MoxRuntime::SetHostData(runtime.get(), files);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_WRITE, DropOutput);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_READ, ReadFile);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_STORE, StoreFile);
  MoxRuntime::SetBudget(runtime.get(), deterministic ? 0 : kSecondsBudget, kCommandBudget);
  MoxRuntime::StartBudget(runtime.get());
  return runtime;
}

// Runs `check` as a command of one outermost evaluation, with the input bytes as its
// argument, so that the budget covers everything the input runs: a bracket evaluated
// straight from the host would start a budget of its own.
inline void RunAsCommand(MoxRuntime* runtime, const uint8_t* data, uint32_t length,
                         MoxNativeProc check) {
  MoxValuePtr input = MoxValue::FromBytes(reinterpret_cast<const char*>(data), length);
  if (!input) return;
  MoxRuntime::DefineNative(runtime, "fuzz-check", check);
  MoxRuntime::AssignVariable(runtime, "fuzz-input", input.get(), MoxAssignMode::Global);
  MoxRuntime::Evaluate(runtime, "fuzz-check ${fuzz-input}", 0, 0);
}

// Inputs longer than this are cut: the budget, not the size, bounds the work.
constexpr std::size_t kMaxInput = 64 * 1024;

inline uint32_t InputLength(std::size_t size) {
  return static_cast<uint32_t>(size < kMaxInput ? size : kMaxInput);
}

// A whole fuzz input run as one command of `check` in a fresh sandbox.
inline int FuzzAsCommand(const uint8_t* data, std::size_t size, MoxNativeProc check) {
  FilesClosed closed;
  Files files;
  MoxRuntimePtr runtime = CreateSandbox(&files);
  if (runtime) RunAsCommand(runtime.get(), data, InputLength(size), check);
  return 0;
}

}  // namespace fuzz
