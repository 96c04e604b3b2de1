// Runaway time and memory: each input stands for a script made by one of the generators
// in runaway_cases.cpp (nesting a million deep, recursion, values near the value limit
// read by the list and string natives, a fragment repeated), run in a fresh sandbox with
// a wall-clock budget and a value limit. The interpreter must keep to both: a run that
// goes on well past its budget, or whose live heap grows far beyond what values of the
// limit's size explain, aborts with the generator and its parameters in the message.
//
// FUZZ_RUNAWAY_MEASURE=1 reports each run's time and heap instead (see runaway_watch.h);
// FUZZ_RUNAWAY_SCRIPT=FILE writes the script of the (last) input run to FILE, for mox.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runaway_cases.h"
#include "runaway_watch.h"
#include "sandbox.h"

namespace {

constexpr double kBudgetSeconds = 0.5;
constexpr uint64_t kValueLimit = 16u << 20;
// A run may take this much longer than its budget (a shared machine, the sanitizers'
// slower teardown) before it counts as running away.
constexpr double kMarginSeconds = 1.0;
// Live heap a run may add: room for a few dozen values of the limit's size, far below
// what a list read into items of their own or a quadratic nest asks for.
constexpr uint64_t kLiveBytes = 32 * kValueLimit;

// How far a measured run may go before it is stopped after all.
constexpr double kMeasureSeconds = 120;
constexpr uint64_t kMeasureBytes = uint64_t{6} << 30;

runaway::Bounds ChosenBounds() {
  if (runaway::Measuring()) return {kMeasureSeconds, kMeasureBytes};
  return {kBudgetSeconds + kMarginSeconds, kLiveBytes};
}

void WriteScriptIfAsked(const std::string& script) {
  const char* path = std::getenv("FUZZ_RUNAWAY_SCRIPT");
  if (!path || !*path) return;
  std::ofstream(path, std::ios::binary) << script;
}

MoxRuntimePtr CreateRunawaySandbox(fuzz::Files* files) {
  static const bool limited = (MoxRuntime::SetMaxValueLength(kValueLimit), true);
  (void)limited;
  MoxRuntimePtr runtime = MoxRuntime::Create();
  if (!runtime) return nullptr;
  MoxRuntime::SetHostData(runtime.get(), files);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_WRITE, fuzz::DropOutput);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_READ, fuzz::ReadFile);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_STORE, fuzz::StoreFile);
  MoxRuntime::SetBudget(runtime.get(), kBudgetSeconds, 0);
  return runtime;
}

// Everything the run makes, the files it stores included, is gone when this returns.
void Run(const std::string& script) {
  fuzz::FilesClosed closed;
  fuzz::Files files;
  MoxRuntimePtr runtime = CreateRunawaySandbox(&files);
  if (!runtime) return;
  MoxValuePtr result = MoxRuntime::Evaluate(runtime.get(), script.data(),
                                            static_cast<uint32_t>(script.size()), 1);
  if (!result) std::abort();  // Evaluate always has a result
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  runaway::Case made = runaway::MakeCase(data, size);
  WriteScriptIfAsked(made.script);
  runaway::BeginRun(made.description, ChosenBounds());
  Run(made.script);
  runaway::EndRun();
  return 0;
}
