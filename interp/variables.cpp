// Variables: name resolution (the current environment, then the root), the four
// assignment modes, lookup, the global-variable callbacks and watch code.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "alloc_state.h"
#include "block_store.h"
#include "evaluate.h"
#include "forms.h"
#include "mox.h"
#include "scope_records.h"
#include "text.h"

namespace {

thread_local MoxBlockStore<1024> freeVars;

}  // namespace

void MoxReleaseEnvironmentStore();

void MoxHoldVariableStore() {
  freeVars.Hold();
}

void MoxReleaseVariableStores() {
  MoxReleaseEnvironmentStore();
  freeVars.Release();
}

// Kept out of line: inlined into a unique_ptr's destructor, the store's free of a block
// it got from malloc looks to the compiler like a mismatched pair.
__attribute__((noinline)) void* MoxVar::operator new(std::size_t size) {
  if (void* block = freeVars.Take(size)) return block;
  throw std::bad_alloc();
}

__attribute__((noinline)) void MoxVar::operator delete(MoxVar* var,
                                                      std::destroying_delete_t) noexcept {
  MoxVarRecord* record = MoxRecordOf(var);
  record->~MoxVarRecord();
  freeVars.Give(record);
}

__attribute__((noinline)) void MoxVar::operator delete(void* block) noexcept {
  if (block) freeVars.Give(block);
}

MoxVar* MoxRuntime::FindLocalVariable(const MoxEnv* env, std::string_view name) {
  return MoxFindNamedVariable(env, MoxNameText(name));
}


MoxVar* MoxRuntime::FindVariable(const MoxRuntime* runtime, const MoxEnv* env,
                                 std::string_view name) {
  return MoxFindVisibleVariable(runtime, env, MoxNameText(name));
}


void MoxLoopVariable::Assign(const MoxValue* value) {
  const MoxEnvRecord* env = MoxRecordOf(runtime_->env);
  if (var_ && env->stamp == envStamp_ && MoxRecordOf(runtime_->rootEnv)->stamp == rootStamp_ &&
      !var_->watch && !runtime_->callbacks.varAssign) {
    if (var_->value)
      MoxValue::Share(var_->value.get(), value);
    else
      var_->value = MoxValue::Clone(value);
    return;
  }
  var_ = MoxRuntime::AssignVariable(runtime_, name_, value, MoxAssignMode::LocalOnly);
  envStamp_ = MoxRecordOf(runtime_->env)->stamp;
  rootStamp_ = MoxRecordOf(runtime_->rootEnv)->stamp;
}

namespace {

// Runs a variable's watch code in the environment that owns the variable.
void RunWatch(MoxRuntime* runtime, MoxVar* var) {
  if (!var->watch) return;
  MoxValuePtr code = MoxValue::Clone(var->watch.get());
  MoxEnv* saved = runtime->env;
  runtime->env = var->env;
  moxeval::EvaluateText(runtime, code.get(), 1);
  runtime->env = saved;
}

// Enters a new variable in the name index, which is built from the variables there when
// the environment outgrows scanning. False (nothing changed) when the index cannot grow.
bool IndexVariable(MoxEnv* target, MoxVar* var) {
  std::size_t size = target->vars.size();
  if (size < kMoxScannedVariables) return true;
  if (size == kMoxScannedVariables) {
    for (const auto& held : target->vars)
      if (!MoxHashMap::Put(&target->varMap, held->name, held.get())) {
        MoxHashMap::Reset(&target->varMap);
        return false;
      }
  }
  if (MoxHashMap::Put(&target->varMap, var->name, var)) return true;
  if (size == kMoxScannedVariables) MoxHashMap::Reset(&target->varMap);
  return false;
}

// The record an earlier use of the environment made next from the same state, if it has
// this name: taking it back gives the state, and so the stamp, it gave then. Any other
// new variable leaves the rest of the records with no state to come back to.
std::unique_ptr<MoxVar> TakeSpare(MoxEnvRecord* target, std::string_view name) {
  if (target->spareNext >= target->spare.size()) return nullptr;
  std::unique_ptr<MoxVar>& spare = target->spare[target->spareNext];
  if (MoxRecordOf(spare.get())->stampBefore == target->stamp && spare->name.size() == name.size() &&
      std::equal(name.begin(), name.end(), spare->name.begin())) {
    ++target->spareNext;
    return std::move(spare);
  }
  target->spare.clear();
  target->spareNext = 0;
  return nullptr;
}

}  // namespace

MoxVar* MoxCreateVariable(MoxEnv* env, std::string_view name, MoxValuePtr value) {
  MoxEnvRecord* target = MoxRecordOf(env);
  try {
    // Room first, grown by doubling: the record must not be left out once the map has it.
    std::size_t size = target->vars.size();
    if (size == target->vars.capacity()) target->vars.reserve(size < 4 ? 4 : size * 2);
    std::unique_ptr<MoxVar> var = TakeSpare(target, name);
    const bool taken = var != nullptr;
    if (taken) {
      var->value = std::move(value);
    } else {
      // Built whole: the name is made in place, not assigned over an empty one.
      var.reset(new MoxVarRecord(std::string(name), target, std::move(value)));
    }
    MoxVarRecord* record = MoxRecordOf(var.get());
    if (!taken) record->stampBefore = target->stamp;
    if (!IndexVariable(target, var.get())) {
      if (taken) target->spare.clear();  // its slot there is empty now
      return nullptr;
    }
    if (taken) {
      target->stamp = record->stampAfter;
      target->shape = record->shapeAfter;
    } else {
      MoxRestamp(target);
      record->stampAfter = target->stamp;
      MoxShapeAdded(target, name);
      record->shapeAfter = target->shape;
    }
    target->vars.push_back(std::move(var));
    return target->vars.back().get();
  } catch (const std::bad_alloc&) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
}

namespace {

// Asks slot 6 about a global assignment. False when it refuses; otherwise `stored` holds
// the value to keep (the callback's own, or a copy of `value`).
bool AskAssignCallback(MoxRuntime* runtime, std::string_view name, const MoxValue* value,
                       MoxValuePtr& stored) {
  std::string key;
  try {
    key.assign(name);
  } catch (const std::bad_alloc&) {
    MoxNoteAllocationFailure();
    return false;
  }
  MoxValue* inout = const_cast<MoxValue*>(value);
  int answer = runtime->callbacks.varAssign(runtime, key.c_str(), &inout);
  if (answer < 0) return false;
  if (answer > 0 && inout != value)
    stored.reset(inout);
  else
    stored = MoxValue::Clone(value);
  return true;
}

}  // namespace

MoxVar* MoxRuntime::AssignVariable(MoxRuntime* runtime, std::string_view name,
                                   const MoxValue* value, MoxAssignMode mode) {
  MoxEnv* target = mode == MoxAssignMode::Global ? runtime->rootEnv : runtime->env;
  name = MoxNameText(name);
  if (name.empty()) return nullptr;
  MoxVar* var = nullptr;
  bool global = target == runtime->rootEnv;
  if (mode != MoxAssignMode::NewLocal) {
    var = FindVariable(runtime, target, name);
    if (mode == MoxAssignMode::LocalOnly && var && var->env == runtime->rootEnv &&
        target != runtime->rootEnv)
      var = nullptr;
    global = var ? var->env == runtime->rootEnv : target == runtime->rootEnv;
  }
  MoxValuePtr stored;
  if (mode != MoxAssignMode::NewLocal && global && runtime->callbacks.varAssign) {
    if (!AskAssignCallback(runtime, name, value, stored)) return nullptr;
  } else {
    stored = MoxValue::Clone(value);
  }
  if (!var) return MoxCreateVariable(target, name, std::move(stored));
  var->value = std::move(stored);
  RunWatch(runtime, var);
  return var;
}

const MoxValue* MoxRuntime::LookupVariable(MoxRuntime* runtime, std::string_view name) {
  return LookupVariable(runtime, name, runtime->emptyValue.get());
}

const MoxValue* MoxRuntime::LookupVariable(MoxRuntime* runtime, std::string_view name,
                                           const MoxValue* fallback) {
  name = MoxNameText(name);
  MoxVar* var = FindVariable(runtime, runtime->env, name);
  const MoxValue* result = var ? var->value.get() : fallback;
  if (runtime->callbacks.varFetch && (!var || var->env == runtime->rootEnv)) {
    std::string key;
    try {
      key.assign(name);
    } catch (const std::bad_alloc&) {
      MoxNoteAllocationFailure();
      return result;
    }
    const MoxValue* supplied = result;
    if (runtime->callbacks.varFetch(runtime, key.c_str(), &supplied)) result = supplied;
  }
  return result;
}
