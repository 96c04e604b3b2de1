// What the reference evaluator and the replay of recorded forms share: calling the
// function a command names, the evaluation frame, and turning allocation failures into
// errors. The reference evaluator (reference.cpp) reads each text afresh; the replay
// (eval.cpp) runs the forms recorded of it and must behave exactly as the reference does.
#pragma once

#include <cstdint>

#include "alloc_state.h"
#include "debug.h"
#include "forms.h"
#include "mox.h"
#include "parse_steps.h"
#include "scope_records.h"

namespace moxeval {

inline MoxValuePtr NewEmpty() {
  return MoxValue::FromBytes(nullptr, 0);
}

// One more holder of a value's bytes, on the stack: they stay alive and unchanged while it
// lives, as with a clone, without a new handle.
struct HeldValue : MoxValue {
  explicit HeldValue(const MoxValue* value) {
    buffer = value ? value->buffer : nullptr;
    if (buffer) ++buffer->refs;
  }
};

// Pops the environment it pushed on every way out.
class PushedEnv {
 public:
  explicit PushedEnv(MoxRuntime* runtime) : runtime_(runtime), env_(MoxRuntime::PushEnv(runtime)) {}
  ~PushedEnv() {
    if (env_) MoxRuntime::PopEnv(runtime_);
  }
  PushedEnv(const PushedEnv&) = delete;
  PushedEnv& operator=(const PushedEnv&) = delete;
  MoxEnv* get() const { return env_; }

 private:
  MoxRuntime* runtime_;
  MoxEnv* env_;
};

// What the evaluator's own ways of running commands take for granted about the runtime
// between commands, worked out again only when its epoch changes. Epochs are unique to
// the process, so one record per thread serves every runtime.
struct Assumptions {
  uint64_t epoch = 0;
  // No host callback sees a variable read or assigned.
  bool unobserved = false;
  // "$NAME" evaluates "set NAME" with the standard "set" and no callback sees the read.
  bool plainReads = false;
};
inline thread_local Assumptions assumed;

void WorkOutAssumptions(const MoxRuntime* runtime);

inline const Assumptions& Assumed(const MoxRuntime* runtime) {
  if (assumed.epoch != runtime->epoch) WorkOutAssumptions(runtime);
  return assumed;
}

// The variable a plain name (no zero bytes) finds from the current environment, remembered
// in `cache` while neither that environment nor the root has gained a variable since.
MoxVar* FindAndRemember(MoxRuntime* runtime, MoxVarCache& cache, const MoxValue* name);

inline MoxVar* CachedVariable(MoxRuntime* runtime, MoxVarCache& cache, const MoxValue* name) {
  if (cache.envStamp == MoxRecordOf(runtime->env)->stamp &&
      cache.rootStamp == MoxRecordOf(runtime->rootEnv)->stamp)
    return cache.var;
  return FindAndRemember(runtime, cache, name);
}

// The value of a MoxFormWord::joined word whose reads are plain (the caller knows they
// are): its literals and the variables' values joined at once; null when it cannot be made
// (which is noted).
inline MoxValuePtr JoinedPlainReads(MoxRuntime* runtime, const MoxFormWord& word) {
  const MoxValue* pieces[kMoxMostJoined];
  for (uint32_t i = 0; i < word.joinedCount; ++i) {
    const MoxFormPart& part = word.joined[i];
    if (part.kind == MoxFormPart::Kind::Literal) {
      pieces[i] = part.literal.get();
      continue;
    }
    MoxVar* var = CachedVariable(runtime, part.var, part.name->literal.get());
    pieces[i] = var ? var->value.get() : nullptr;
  }
  return MoxValue::Joined(pieces, word.joinedCount);
}

// The value of "expr TEXT" where the expression reads only plain variables and nothing can
// see its steps (no poll, no callback, the stack far from its end), computed from the
// variables' values; null, having done nothing but note a failed allocation, when the
// usual way must compute it (eval.cpp's QuickExpressionValue, for the tier).
MoxValuePtr PlainExpressionValue(MoxRuntime* runtime, const MoxValue* text);

void RaiseFailureInstead(MoxRuntime* runtime, uint32_t head);

// What the evaluator makes of a native's return, `head` being where it was called.
// A native that went on after an allocation failed may have raised an error of its own
// about the damaged data; the failure is what the script must hear about.
inline __attribute__((always_inline)) MoxValuePtr NativeReturned(MoxRuntime* runtime,
                                                                 uint32_t head,
                                                                 MoxValuePtr result) {
  if (MoxTakeAllocationFailure() && !runtime->interrupted) {
    RaiseFailureInstead(runtime, head);
    return nullptr;
  }
  if (runtime->errorState == MoxErrorState::Pending) {
    runtime->errorState = MoxErrorState::Positioned;
    runtime->errorHead = head;
  }
  return result;
}

// The function a command's first word names; a form remembers it while the function
// table stays as it was.
MoxFunc* LookUpFunction(MoxRuntime* runtime, const MoxValue* name, const MoxFormCommand* form);

inline MoxFunc* CommandFunction(MoxRuntime* runtime, const MoxValue* name,
                                const MoxFormCommand* form) {
  if (form && form->literalName && form->functionEpoch == runtime->epoch)
    return form->function;
  return LookUpFunction(runtime, name, form);
}

// Calls the function the command's first word names with the words (the catcher for an
// unknown name), as the command `form` (null: none) when it is recorded; `dropped` tells a
// native that nobody uses its result.
MoxValuePtr ExecuteCommand(MoxRuntime* runtime, uint32_t count, const MoxValue* const* words,
                           const MoxFormCommand* form, bool dropped = false);

// Saves the parser state and the evaluation depth on entry and restores them on every way
// out, an unwinding allocation failure included.
class EvaluationFrame {
 public:
  explicit EvaluationFrame(MoxRuntime* runtime)
      : runtime_(runtime),
        code_(runtime->code),
        length_(runtime->codeLength),
        head_(runtime->head) {
    ++runtime->evalDepth;
  }
  ~EvaluationFrame() {
    runtime_->code = code_;
    runtime_->codeLength = length_;
    runtime_->head = head_;
    if (--runtime_->evalDepth == 0) runtime_->retiredFunctions.clear();
  }
  EvaluationFrame(const EvaluationFrame&) = delete;
  EvaluationFrame& operator=(const EvaluationFrame&) = delete;
  bool Outermost() const { return runtime_->evalDepth == 1; }

 private:
  MoxRuntime* runtime_;
  const char* code_;
  uint32_t length_;
  uint32_t head_;
};

// Whether commands go on being run: code is left and no error stops them.
inline bool Running(const MoxRuntime* runtime) {
  return runtime->head < runtime->codeLength && runtime->errorState == MoxErrorState::None;
}

// Values that could not be created leave a note; it becomes an error here, at the command
// that needed them, so that nothing goes on with a value silently empty.
inline void RaiseAllocationFailure(MoxRuntime* runtime) {
  if (MoxTakeAllocationFailure()) MoxRaiseOutOfMemory(runtime, runtime->head);
}

// A library container that could not grow threw: everything on the way restored its state
// as it unwound, and the failure becomes an error of the command being run, with no result.
void RaiseThrownFailure(MoxRuntime* runtime, MoxValuePtr& result);

// Evaluates a value's text up to its first zero byte (catcher and watch code are texts).
MoxValuePtr EvaluateText(MoxRuntime* runtime, const MoxValue* code, int functionLevel);


// The reference evaluator's loop: runs the commands from head on, reading each afresh;
// `result` holds the last one's result. Inline into the evaluation that runs it, so that
// every nested evaluation costs one frame of stack, not two: the depth that scripts may
// nest to in plain mode depends on it.
inline __attribute__((always_inline)) void RunCommands(MoxRuntime* runtime, MoxValuePtr& result) {
  MoxListPtr words;
  while (Running(runtime)) {
    if (runtime->evalDepth == 1) runtime->outermostCommand = runtime->head;
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    if (runtime->debugHook && PauseBeforeCommand(runtime)) break;
    words.reset();
    result.reset();
    words = MoxRuntime::ParseCommand(runtime);
    RaiseAllocationFailure(runtime);
    if (!words || runtime->errorState != MoxErrorState::None) break;
    if (words->count > 0) result = ExecuteCommand(runtime, words->count, words->items, nullptr);
    RaiseAllocationFailure(runtime);
    if (runtime->env->breakRun) break;
    MoxRuntime::SkipSpace(runtime);
    while (moxparse::AtEndOfCommand(runtime)) ++runtime->head;
    MoxRuntime::SkipSpace(runtime);
  }
}

}  // namespace moxeval
