// MoxRuntime: creation and destruction, environments, the function table, callback
// slots, the error state, fresh names, host data and embedded-code evaluation.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "alloc_state.h"
#include "mox.h"
#include "scope_records.h"
#include "text.h"

// ---------------------------------------------------------------------------------------
// Lifecycle

void MoxRuntimeDeleter::operator()(MoxRuntime* runtime) const {
  MoxRuntime::Destroy(runtime);
}

MoxRuntimePtr MoxRuntime::Create() {
  MoxRuntimePtr runtime(new (std::nothrow) MoxRuntime);
  if (!runtime) return nullptr;
  runtime->rootEnv = runtime->env = MoxEnv::Create(nullptr);
  runtime->emptyValue = MoxValue::FromBytes(nullptr, 0);
  runtime->dollarPrefix = "set ";
  FunctionsChanged(runtime.get());
  if (!runtime->rootEnv || !runtime->emptyValue) return nullptr;
  RegisterStandardLibrary(runtime.get());
  // A runtime that lacks part of its library would fail later, and misleadingly.
  if (MoxTakeAllocationFailure()) return nullptr;
  return runtime;
}

void MoxRuntime::Destroy(MoxRuntime* runtime) {
  if (!runtime) return;
  runtime->errorMessage.clear();
  runtime->emptyValue.reset();
  while (runtime->env) {
    MoxEnv* parent = runtime->env->parent;
    MoxEnv::Free(runtime->env);
    runtime->env = parent;
  }
  runtime->functions.clear();
  runtime->retiredFunctions.clear();
  MoxHashMap::Clear(&runtime->functionMap);
  FunctionsChanged(runtime);
  runtime->catcher.reset();
  delete runtime;
}

// ---------------------------------------------------------------------------------------
// Environments

void MoxHoldVariableStore();

namespace {

// Freed environments kept for reuse, with their room for variables. The sanitizers see
// every environment's own life instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptEnvs = 0;
#else
constexpr std::size_t kKeptEnvs = 64;
#endif

// Stored environments keep variable records, which go back to the variable store when they
// are deleted: that store is held first, so that it goes after this one.
struct FreeEnvs {
  FreeEnvs() { MoxHoldVariableStore(); }
  std::vector<MoxEnvRecord*> envs;
  void Release() {
    for (MoxEnvRecord* env : envs) delete env;
    envs.clear();
    envs.shrink_to_fit();
  }
  ~FreeEnvs() { Release(); }
};

thread_local FreeEnvs freeEnvs;

// A value never used before as a stamp or a shape. Each thread takes them from a block of
// its own, so that one costs no atomic operation but one per block; blocks never overlap,
// so the values stay unique.
uint64_t NewStamp() {
  constexpr uint64_t kBlock = uint64_t{1} << 20;
  static std::atomic<uint64_t> blocks{0};
  thread_local uint64_t next = 0;
  if (next % kBlock == 0) next = blocks.fetch_add(kBlock, std::memory_order_relaxed) + 1;
  return next++;
}

}  // namespace

void MoxRestamp(MoxEnvRecord* env) {
  env->stamp = NewStamp();
}

namespace {

// The shapes of calls' environments (MoxEnvRecord::shape): a shape and the name of the variable
// added to it, to the shape that gives. Kept small: an environment whose shape cannot be
// entered here has none, which only costs lookups.
struct Shapes {
  static constexpr std::size_t kMostShapes = 1024;
  uint64_t empty = 0;  // a call's environment without variables
  std::unordered_map<std::string, uint64_t> next;
  std::string key;  // the last key, its room kept
};

thread_local Shapes shapes;

uint64_t EmptyShape() {
  if (shapes.empty == 0) shapes.empty = NewStamp();
  return shapes.empty;
}

}  // namespace

void MoxReleaseEnvironmentStore() {
  freeEnvs.Release();
  // Shapes given from here on are new: none can meet one remembered from the table.
  std::unordered_map<std::string, uint64_t>().swap(shapes.next);
  std::string().swap(shapes.key);
  shapes.empty = 0;
}

void MoxShapeAdded(MoxEnvRecord* env, std::string_view name) {
  const uint64_t before = env->shape;
  env->shape = 0;
  if (before == 0 || env->vars.size() >= kMoxScannedVariables) return;
  try {
    shapes.key.assign(reinterpret_cast<const char*>(&before), sizeof before);
    shapes.key.append(name);
    auto found = shapes.next.find(shapes.key);
    if (found != shapes.next.end()) {
      env->shape = found->second;
    } else if (shapes.next.size() < Shapes::kMostShapes) {
      env->shape = NewStamp();
      shapes.next.emplace(shapes.key, env->shape);
    }
  } catch (const std::bad_alloc&) {
    env->shape = 0;  // no shape is always right
  }
}

MoxEnv* MoxEnv::Create(MoxEnv* parent) {
  MoxEnvRecord* env = nullptr;
  if (!freeEnvs.envs.empty()) {
    env = freeEnvs.envs.back();
    freeEnvs.envs.pop_back();
    env->stamp = env->firstStamp;  // empty again, as it was under that stamp
  } else {
    env = new (std::nothrow) MoxEnvRecord;
    if (!env) {
      MoxNoteAllocationFailure();
      return nullptr;
    }
    MoxRestamp(env);
    env->firstStamp = env->stamp;
  }
  env->parent = parent;
  env->shape = parent ? EmptyShape() : 0;
  return env;
}

void MoxEnv::Free(MoxEnv* freed) {
  if (!freed) return;
  MoxEnvRecord* env = MoxRecordOf(freed);
  if (freeEnvs.envs.size() >= kKeptEnvs || env->vars.capacity() > 64) {
    delete env;
    return;
  }
  try {
    freeEnvs.envs.reserve(kKeptEnvs);
  } catch (const std::bad_alloc&) {
    delete env;
    return;
  }
  // Emptied in the order a delete would: the values may be the last holders of anything.
  env->returnValue.reset();
  // Records are kept while the environment is small enough to go without its name index.
  const bool keep = env->vars.size() <= kMoxScannedVariables;
  if (keep) {
    for (const auto& var : env->vars) {
      var->value.reset();
      var->watch.reset();
    }
  }
  env->spare.clear();
  if (keep) env->spare.swap(env->vars);
  env->vars.clear();
  env->spareNext = 0;
  if (!keep) MoxHashMap::Reset(&env->varMap);  // filled only beyond that size (IndexVariable)
  env->parent = nullptr;
  env->func = nullptr;
  env->catcherFor = nullptr;
  env->returnSet = false;
  env->breakRun = false;
  freeEnvs.envs.push_back(env);
}

MoxEnv* MoxRuntime::PushEnv(MoxRuntime* runtime) {
  MoxEnv* env = MoxEnv::Create(runtime->env);
  if (env) runtime->env = env;
  return env;
}

void MoxRuntime::PopEnv(MoxRuntime* runtime) {
  MoxEnv* env = runtime->env;
  if (!env->parent) return;
  runtime->env = env->parent;
  if (runtime->downEnv == env) runtime->downEnv = nullptr;
  MoxEnv::Free(env);
}

// ---------------------------------------------------------------------------------------
// Function table

void MoxRuntime::Changed(MoxRuntime* runtime) {
  static std::atomic<uint64_t> epochs{0};
  runtime->epoch = epochs.fetch_add(1, std::memory_order_relaxed) + 1;
}

MoxFunc* MoxRuntime::FindFunction(const MoxRuntime* runtime, std::string_view name) {
  name = MoxNameText(name);
  return static_cast<MoxFunc*>(MoxHashMap::Get(&runtime->functionMap, name));
}

MoxFunc* MoxRuntime::AddFunction(MoxRuntime* runtime, std::string_view name) {
  name = MoxNameText(name);
  if (MoxFunc* existing = FindFunction(runtime, name)) {
    existing->argNames.reset();
    existing->code.reset();
    existing->proc = nullptr;
    existing->hostNative = false;
    existing->standard = MoxStandardNative::None;
    existing->readsOnly = MoxReadsOnly::No;
    existing->writesWith = nullptr;
    FunctionsChanged(runtime);  // the same record now means something else
    return existing;
  }
  try {
    auto record = std::make_unique<MoxFunc>();
    record->name.assign(name);
    runtime->functions.reserve(runtime->functions.size() + 1);
    if (!MoxHashMap::Put(&runtime->functionMap, name, record.get())) return nullptr;
    FunctionsChanged(runtime);
    runtime->functions.push_back(std::move(record));
    return runtime->functions.back().get();
  } catch (const std::bad_alloc&) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
}

void MoxRuntime::DeleteFunction(MoxRuntime* runtime, MoxFunc* record) {
  auto& functions = runtime->functions;
  for (auto it = functions.begin(); it != functions.end(); ++it) {
    if (it->get() != record) continue;
    // Make room for the graveyard first: a function that cannot be kept is not deleted.
    try {
      if (runtime->evalDepth > 0)
        runtime->retiredFunctions.reserve(runtime->retiredFunctions.size() + 1);
    } catch (const std::bad_alloc&) {
      MoxNoteAllocationFailure();
      return;
    }
    if (FindFunction(runtime, record->name) == record)
      MoxHashMap::Put(&runtime->functionMap, record->name, nullptr);
    FunctionsChanged(runtime);
    // A function may delete itself while its body runs, and its environment still points
    // at the record ("reflect name"); keep it until no evaluation is running.
    std::unique_ptr<MoxFunc> retired = std::move(*it);
    functions.erase(it);
    if (runtime->evalDepth > 0) runtime->retiredFunctions.push_back(std::move(retired));
    return;
  }
}

uint32_t MoxRuntime::FunctionCount(const MoxRuntime* runtime) {
  return static_cast<uint32_t>(runtime->functions.size());
}

bool MoxRuntime::DefineNative(MoxRuntime* runtime, std::string_view name, MoxNativeProc proc) {
  MoxFunc* record = AddFunction(runtime, name);
  if (!record) return false;  // out of memory
  record->proc = proc;
  record->hostNative = runtime->standardLibraryRegistered;
  return true;
}

// ---------------------------------------------------------------------------------------
// Callbacks

namespace {

bool InSlotRange(int slot) {
  return slot >= 0 && slot <= 7;
}

// Stores `proc` when `slot` is the slot its type belongs to.
template <typename Proc>
bool StoreCallback(MoxRuntime* runtime, int slot, int wanted, Proc MoxCallbacks::*member,
                   Proc proc) {
  if (slot != wanted) return false;
  runtime->callbacks.*member = proc;
  MoxRuntime::Changed(runtime);
  return true;
}

}  // namespace

bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, MoxExitProc proc) {
  return StoreCallback(runtime, slot, MOX_CALLBACK_EXIT, &MoxCallbacks::exit, proc);
}

bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, MoxWriteProc proc) {
  return StoreCallback(runtime, slot, MOX_CALLBACK_WRITE, &MoxCallbacks::write, proc);
}

// Reading a file serves two slots: "read" and "source".
bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, MoxReadProc proc) {
  return StoreCallback(runtime, slot, MOX_CALLBACK_READ, &MoxCallbacks::read, proc) ||
         StoreCallback(runtime, slot, MOX_CALLBACK_SOURCE, &MoxCallbacks::source, proc);
}

bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, MoxStoreProc proc) {
  return StoreCallback(runtime, slot, MOX_CALLBACK_STORE, &MoxCallbacks::store, proc);
}

bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, MoxErrorReportProc proc) {
  return StoreCallback(runtime, slot, MOX_CALLBACK_ERROR_REPORT, &MoxCallbacks::errorReport, proc);
}

bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, MoxVarAssignProc proc) {
  return StoreCallback(runtime, slot, MOX_CALLBACK_VAR_ASSIGN, &MoxCallbacks::varAssign, proc);
}

bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, MoxVarFetchProc proc) {
  return StoreCallback(runtime, slot, MOX_CALLBACK_VAR_FETCH, &MoxCallbacks::varFetch, proc);
}

bool MoxRuntime::InstallCallback(MoxRuntime* runtime, int slot, std::nullptr_t) {
  if (!InSlotRange(slot)) return false;
  MoxCallbacks& c = runtime->callbacks;
  switch (slot) {
    case MOX_CALLBACK_EXIT:
      c.exit = nullptr;
      break;
    case MOX_CALLBACK_WRITE:
      c.write = nullptr;
      break;
    case MOX_CALLBACK_READ:
      c.read = nullptr;
      break;
    case MOX_CALLBACK_STORE:
      c.store = nullptr;
      break;
    case MOX_CALLBACK_SOURCE:
      c.source = nullptr;
      break;
    case MOX_CALLBACK_ERROR_REPORT:
      c.errorReport = nullptr;
      break;
    case MOX_CALLBACK_VAR_ASSIGN:
      c.varAssign = nullptr;
      break;
    default:
      c.varFetch = nullptr;
      break;
  }
  Changed(runtime);
  return true;
}

void MoxRuntime::Write(MoxRuntime* runtime, const char* text) {
  if (!text) text = "";
  if (runtime->callbacks.write)
    runtime->callbacks.write(runtime, text);
  else
    std::fputs(text, stdout);
}

// ---------------------------------------------------------------------------------------
// Errors

namespace {

// A message that cannot be copied becomes "out of memory", which fits the string's own
// inline buffer and so always can be.
void SetErrorMessage(MoxRuntime* runtime, const char* message) {
  try {
    runtime->errorMessage = message ? message : "";
  } catch (const std::bad_alloc&) {
    runtime->errorMessage = "out of memory";
    runtime->outOfMemory = true;
  }
}

}  // namespace

void MoxRuntime::RaiseError(MoxRuntime* runtime, const char* message) {
  if (runtime->errorState != MoxErrorState::None) return;
  runtime->errorState = MoxErrorState::Pending;
  runtime->errorHead = 0;
  runtime->outOfMemory = false;
  SetErrorMessage(runtime, message);
}

void MoxRuntime::RaiseErrorAt(MoxRuntime* runtime, uint32_t position, const char* message) {
  if (runtime->errorState != MoxErrorState::None) return;
  runtime->errorState = MoxErrorState::Positioned;
  runtime->errorHead = position;
  runtime->outOfMemory = false;
  SetErrorMessage(runtime, message);
}

void MoxRaiseOutOfMemory(MoxRuntime* runtime, uint32_t position) {
  if (runtime->errorState != MoxErrorState::None) return;
  if (position == kMoxPendingPosition)
    MoxRuntime::RaiseError(runtime, "out of memory");
  else
    MoxRuntime::RaiseErrorAt(runtime, position, "out of memory");
  runtime->outOfMemory = true;
}

bool MoxRuntime::TakeError(MoxRuntime* runtime, const char** message, uint32_t* position) {
  if (runtime->errorState == MoxErrorState::None) return false;
  if (message) *message = runtime->errorMessage.c_str();
  if (position) *position = runtime->errorHead;
  runtime->errorState = MoxErrorState::None;
  return true;
}

// ---------------------------------------------------------------------------------------
// Names and host data

MoxValuePtr MoxRuntime::UnusedName(MoxRuntime* runtime, const char* part) {
  std::string candidate;
  for (uint32_t i = 0; i < 4294967295u; ++i) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "%09u", i);
    candidate.assign("!!un!").append(part ? part : "").append("!").append(counter).append("!nu!!");
    if (!FindFunction(runtime, candidate) && !FindVariable(runtime, runtime->env, candidate))
      return MoxValue::FromText(std::string_view(candidate));
  }
  return nullptr;
}

void MoxRuntime::SetHostData(MoxRuntime* runtime, void* data) {
  runtime->hostData = data;
}

void* MoxRuntime::GetHostData(const MoxRuntime* runtime) {
  return runtime->hostData;
}

// ---------------------------------------------------------------------------------------
// Embedded code

namespace {

void CollectEmbeddedOutput(MoxRuntime* runtime, const char* text) {
  if (!runtime->embedBuffer) runtime->embedBuffer = MoxValue::FromBytes(nullptr, 0);
  MoxValue::AppendText(runtime->embedBuffer.get(), text);
}

// Emits the literal text as a "write {...}" command, its braces escaped.
void FlushLiteral(std::string& code, std::string& literal) {
  if (literal.empty()) return;
  code.append("\nwrite {").append(literal).append("}\n");
  literal.clear();
}

// Turns text with "<?mox ... ?>" blocks into code that writes the text around them.
std::string EmbeddedToCode(const char* text) {
  std::string code, literal;
  std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length;) {
    if (length - i >= 5 && std::memcmp(text + i, "<?mox", 5) == 0) {
      FlushLiteral(code, literal);
      i += 5;
      const char* close = std::strstr(text + i, "?>");
      std::size_t end = close ? static_cast<std::size_t>(close - text) : length;
      code.append(text + i, end - i).append("\n");
      i = close ? end + 2 : length;
      continue;
    }
    char byte = text[i++];
    if (byte == '{')
      literal.append("}\"\\o\"{");
    else if (byte == '}')
      literal.append("}\"\\c\"{");
    else
      literal.push_back(byte);
  }
  FlushLiteral(code, literal);
  return code;
}

char* CopyToHeap(const char* bytes, std::size_t length) {
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, bytes, length);
  copy[length] = 0;
  return copy;
}

}  // namespace

char* MoxRuntime::EvaluateEmbedded(MoxRuntime* runtime, const char* text) {
  MoxValuePtr savedBuffer = std::move(runtime->embedBuffer);
  MoxWriteProc savedWriter = runtime->callbacks.write;
  runtime->embedBuffer = MoxValue::FromBytes(nullptr, 0);
  runtime->callbacks.write = CollectEmbeddedOutput;

  std::string code = EmbeddedToCode(text ? text : "");
  if (!code.empty()) Evaluate(runtime, code.data(), static_cast<uint32_t>(code.size()), 1);

  char* result = CopyToHeap(MoxValue::Data(runtime->embedBuffer.get()),
                            MoxValue::Length(runtime->embedBuffer.get()));
  runtime->embedBuffer = std::move(savedBuffer);
  runtime->callbacks.write = savedWriter;
  return result;
}

void MoxRuntime::FreeText(char* text) {
  std::free(text);
}

// ---------------------------------------------------------------------------------------
// Interruption

namespace {

void UpdatePolling(MoxRuntime* runtime) {
  runtime->pollInterrupts.store(runtime->interruptHook || runtime->budgetSeconds > 0 ||
                                    runtime->budgetCommands > 0 ||
                                    runtime->interruptRequested.load(),
                                std::memory_order_relaxed);
}

// Whether `runtime` itself asks for an interrupt now; a step of a command (`step`) counts
// towards the command budget, a poll from inside a native's work does not.
bool WantsInterrupt(MoxRuntime* runtime, bool step) {
  if (!runtime->pollInterrupts.load(std::memory_order_relaxed)) return false;
  if (runtime->interruptRequested.load()) return true;
  if (runtime->interruptHook && runtime->interruptHook(runtime)) return true;
  if (step) {
    ++runtime->commandCount;
    if (runtime->budgetCommands && runtime->commandCount > runtime->budgetCommands) return true;
  }
  // Steps read the clock every 16 times: a time budget need not be exact to the step.
  return runtime->budgetSeconds > 0 && (!step || (runtime->commandCount & 15) == 0) &&
         std::chrono::steady_clock::now() >= runtime->deadline;
}

bool PollFor(MoxRuntime* runtime, bool step) {
  if (runtime->interrupted) return true;
  bool fire = false;
  // A jailed runtime answers to the interrupts of the runtime it runs inside.
  for (MoxRuntime* r = runtime; r && !fire; r = r->parentRuntime) fire = WantsInterrupt(r, step);
  if (!fire) return false;
  // An interrupt replaces whatever error is set: it must end the whole evaluation.
  runtime->interrupted = true;
  runtime->interruptRequested.store(false);
  UpdatePolling(runtime);
  runtime->errorState = MoxErrorState::Positioned;
  runtime->errorHead = runtime->head;
  runtime->errorMessage = "interrupted";
  return true;
}

}  // namespace

void MoxRuntime::SetInterruptHook(MoxRuntime* runtime, MoxInterruptProc hook) {
  runtime->interruptHook = hook;
  UpdatePolling(runtime);
  Changed(runtime);
}

void MoxRuntime::RequestInterrupt(MoxRuntime* runtime) {
  runtime->interruptRequested.store(true);
  runtime->pollInterrupts.store(true);
}

void MoxRuntime::ClearInterrupt(MoxRuntime* runtime) {
  runtime->interruptRequested.store(false);
  UpdatePolling(runtime);
}

void MoxRuntime::SetBudget(MoxRuntime* runtime, double seconds, uint64_t commands) {
  runtime->budgetSeconds = seconds > 0 ? seconds : 0;
  runtime->budgetCommands = commands;
  UpdatePolling(runtime);
  Changed(runtime);
}

void MoxRuntime::StartBudget(MoxRuntime* runtime) {
  runtime->interrupted = false;
  runtime->commandCount = 0;
  if (runtime->budgetSeconds > 0)
    runtime->deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(runtime->budgetSeconds));
}

bool MoxRuntime::PollInterrupt(MoxRuntime* runtime) {
  return PollFor(runtime, true);
}

bool MoxRuntime::PollWorkInterrupt(MoxRuntime* runtime) {
  return PollFor(runtime, false);
}
