// The evaluator's entry points and the replay of recorded code forms: each form runs as
// the reference evaluator (reference.cpp) would run the text it was recorded from, in the
// same order and with the read position where the parser would have it whenever an
// error, an interrupt or a native could look at it.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "alloc_state.h"
#include "evaluate.h"
#include "forms.h"
#include "mox.h"
#include "mox_limits.h"
#include "scope_records.h"
#include "parse_steps.h"
#include "work_poll.h"
#include "stack_guard.h"
#include "text.h"
#include "tier/pure_calls.h"

bool MoxAddToValue(MoxValuePtr& target, const MoxValue* amount, double sign);

namespace {

// The whole number below 2^52 in magnitude that a value is known to read as, as the double
// "inc" adds (MoxAddToValue): two of them add exactly, as integers.
inline __attribute__((always_inline)) bool KnownSmallWhole(const MoxValue* value,
                                                           int64_t& number) {
  const MoxBuffer* buffer = value ? value->buffer : nullptr;
  if (!buffer || !(buffer->numbers & MOX_KNOWN_DOUBLE)) return false;
  constexpr double kExact = 4503599627370496.0;
  const double reading = buffer->floating;
  if (!(reading > -kExact && reading < kExact)) return false;
  number = static_cast<int64_t>(reading);
  return static_cast<double>(number) == reading;
}

// Adds AMOUNT (null: 1) to TARGET, or subtracts it when `decrease`, in place when both are
// small whole numbers (KnownSmallWhole): 1 when done, 0 when the new text could not be made
// (noted), -1 when they are not such numbers.
inline __attribute__((always_inline)) int AddSmallWholes(MoxValue* target,
                                                         const MoxValue* amount, bool decrease) {
  int64_t current, step = 1;
  if (!KnownSmallWhole(target, current) || (amount && !KnownSmallWhole(amount, step))) return -1;
  return MoxValue::SetInteger(target, decrease ? current - step : current + step) ? 1 : 0;
}

// What "inc" (or "dec" when `decrease`) does to a variable's value (MoxAddToValue), the sum
// of two small whole numbers written in place at once.
inline __attribute__((always_inline)) bool IncreaseValue(MoxValuePtr& target,
                                                         const MoxValue* amount, bool decrease) {
  if (int added = AddSmallWholes(target.get(), amount, decrease); added >= 0) return added > 0;
  return MoxAddToValue(target, amount, decrease ? -1.0 : 1.0);
}

using namespace moxeval;
using moxparse::ParserPosition;
using moxparse::ByteAt;
using moxparse::SkipToCloser;
using moxparse::WalkBare;

// The words of one command as a native receives them: literal words lent by the form, the
// others owned here; a list for commands too long for the inline room.
class CommandWords {
 public:
  static constexpr uint32_t kInline = 8;
  CommandWords() = default;
  __attribute__((always_inline)) ~CommandWords() { Clear(); }
  CommandWords(const CommandWords&) = delete;
  CommandWords& operator=(const CommandWords&) = delete;

  __attribute__((always_inline)) void Clear() {
    for (uint32_t i = 0; i < count_; ++i)
      if (owned_[i]) MoxValue::Free(owned_[i]);
    count_ = 0;
    list_.reset();
  }
  void Own(MoxValuePtr word) {
    MoxValue* value = word ? word.release() : NewEmpty().release();
    // A word that cannot be made leaves the allocation note for the evaluation loop.
    items_[count_] = value ? value : empty_;
    owned_[count_++] = value;
  }
  void Lend(const MoxValue* word) {
    items_[count_] = word;
    owned_[count_++] = nullptr;
  }
  void Adopt(MoxListPtr list) { list_ = std::move(list); }
  // Word `i` handed over when it is owned here, else null (it stays readable meanwhile).
  MoxValuePtr Take(uint32_t i) {
    if (list_ || !owned_[i]) return nullptr;
    MoxValuePtr word(owned_[i]);
    owned_[i] = nullptr;
    return word;
  }
  uint32_t Count() const { return list_ ? list_->count : count_; }
  const MoxValue* const* Items() const { return list_ ? list_->items : items_; }
  void SetEmpty(const MoxValue* empty) { empty_ = empty; }

 private:
  const MoxValue* items_[kInline];
  MoxValue* owned_[kInline];
  uint32_t count_ = 0;
  MoxListPtr list_;
  const MoxValue* empty_ = nullptr;
};

}  // namespace

namespace moxeval {

__attribute__((noinline)) void WorkOutAssumptions(const MoxRuntime* runtime) {
  const MoxFunc* set = MoxRuntime::FindFunction(runtime, "set");
  assumed.unobserved = !runtime->callbacks.varAssign && !runtime->callbacks.varFetch;
  assumed.plainReads = runtime->dollarPrefix == "set " && !runtime->callbacks.varFetch && set &&
                       set->standard == MoxStandardNative::Set;
  assumed.epoch = runtime->epoch;
}

namespace {

// The variable a plain name (no zero bytes) finds from the current environment,
// remembered in `cache`.
__attribute__((noinline)) MoxVar* LookUpAndRemember(MoxRuntime* runtime, MoxVarCache& cache,
                                                    const MoxValue* name) {
  const MoxEnvRecord* env = MoxRecordOf(runtime->env);
  const uint64_t rootStamp = MoxRecordOf(runtime->rootEnv)->stamp;
  std::string_view text(MoxValue::Data(name), MoxValue::Length(name));
  MoxVar* var = MoxFindVisibleVariable(runtime, env, text);
  cache.var = var;
  cache.envStamp = env->stamp;
  cache.rootStamp = rootStamp;
  cache.shape = env->shape;
  cache.place = -1;
  if (var && var->env == env && env->shape != 0) {
    std::size_t place = 0;
    while (env->vars[place].get() != var) ++place;
    cache.place = static_cast<int32_t>(place);
  }
  return var;
}

}  // namespace

// LookUpAndRemember, which a lookup remembered in another environment of the same names
// (the same shape) spares: the variable is in the same place here.
__attribute__((noinline)) MoxVar* FindAndRemember(MoxRuntime* runtime, MoxVarCache& cache,
                                                  const MoxValue* name) {
  const MoxEnvRecord* env = MoxRecordOf(runtime->env);
  if (env->shape == 0 || cache.shape != env->shape ||
      cache.rootStamp != MoxRecordOf(runtime->rootEnv)->stamp)
    return LookUpAndRemember(runtime, cache, name);
  if (cache.place >= 0) cache.var = env->vars[static_cast<std::size_t>(cache.place)].get();
  cache.envStamp = env->stamp;
  return cache.var;
}

}  // namespace moxeval

namespace {

// "set NAME VALUE" and "inc NAME [AMOUNT]" on a variable that exists, has no watch code and
// no callback can see: what the standard natives do, with the variable remembered.
// What "return VALUE" does, with the value word taken over when it is owned here.
// What "return" does with its value: kept for the function, the run stopped; the result
// is a copy.
MoxValuePtr StoreReturn(MoxRuntime* runtime, MoxValuePtr value) {
  MoxEnv* env = runtime->env;
  env->breakRun = true;
  env->returnValue = std::move(value);
  env->returnSet = true;
  return MoxValue::Clone(env->returnValue.get());
}

inline __attribute__((always_inline)) MoxValuePtr RunFastReturn(MoxRuntime* runtime,
                                                                CommandWords& words) {
  uint32_t head = runtime->head;
  MoxValuePtr value = words.Take(1);
  return NativeReturned(runtime, head,
                        StoreReturn(runtime, value ? std::move(value)
                                                   : MoxValue::Clone(words.Items()[1])));
}

// "set NAME VALUE" and "inc NAME [AMOUNT]" on the variable NAME finds (null: none), with
// `argument` the VALUE or AMOUNT (null: none) and `take` giving up its own value, when the
// caller has one to give (null: it is copied). False, having taken nothing, when the
// standard native must do it: an existing variable with watch code, or "inc" of a missing
// one. The result is made only when it is `wanted`.
template <typename Take>
inline __attribute__((always_inline)) bool RunFastAssignment(MoxRuntime* runtime,
                                                             const MoxFormCommand& command,
                                                             const MoxValue* name,
                                                             const MoxValue* argument, Take take,
                                                             bool wanted, MoxValuePtr& result) {
  const bool set = command.fast == MoxFormCommand::Fast::Set;
  MoxVar* var = CachedVariable(runtime, command.var, name);
  if (var ? var->watch != nullptr : !set) return false;
  uint32_t head = runtime->head;
  if (set) {
    MoxValuePtr value = take();
    if (!value) value = MoxValue::Clone(argument);
    // A new variable is a first assignment: the name finds nothing here nor in the root.
    MoxStoreVariable(runtime->env, var, name, std::move(value));
    if (var && wanted) result = MoxValue::Clone(var->value.get());
  } else {
    if (IncreaseValue(var->value, argument, MoxDecreases(command)) && wanted)
      result = MoxValue::Clone(var->value.get());
  }
  result = NativeReturned(runtime, head, std::move(result));
  return true;
}

// "append NAME ITEM...", "set NAME VALUE" and "inc NAME [AMOUNT]" run by the evaluator,
// `native` being what the command's name finds, `args` the words after NAME and `take`
// giving up the first one's own value (see RunFastAssignment). False, having done nothing,
// when the native must run.
template <typename Take>
inline __attribute__((always_inline)) bool RunFastStore(MoxRuntime* runtime,
                                                        const MoxFormCommand& command,
                                                        MoxStandardNative native,
                                                        const MoxValue* name, uint32_t argc,
                                                        const MoxValue* const* args, Take take,
                                                        bool wanted, MoxValuePtr& result) {
  const uint32_t head = runtime->head;
  switch (command.fast) {
    case MoxFormCommand::Fast::Append:
      if (native != MoxStandardNative::Append ||
          !MoxAppendToVariable(runtime, CachedVariable(runtime, command.var, name), argc, args,
                               wanted ? &result : nullptr))
        return false;
      result = NativeReturned(runtime, head, std::move(result));
      return true;
    case MoxFormCommand::Fast::Set:
    case MoxFormCommand::Fast::Inc:
      return native == (command.fast == MoxFormCommand::Fast::Set ? MoxStandardNative::Set
                                                                  : command.adding) &&
             Assumed(runtime).unobserved &&
             RunFastAssignment(runtime, command, name, argc ? args[0] : nullptr, take, wanted,
                               result);
    default:
      return false;
  }
}

inline bool StoresFast(const MoxFormCommand& command) {
  return command.fast == MoxFormCommand::Fast::Append ||
         command.fast == MoxFormCommand::Fast::Set || command.fast == MoxFormCommand::Fast::Inc;
}

// The commands the evaluator runs itself while their names find the standard natives and
// nothing that could see them differently (callbacks, watch code) is there; every other
// case goes to the native. An assignment's result is made only when it is `wanted`: the
// caller drops the results of all but the last command of a code.
inline __attribute__((always_inline)) MoxValuePtr RunFastCommand(MoxRuntime* runtime,
                                                                 const MoxFormCommand& command,
                                                                 CommandWords& words,
                                                                 bool wanted) {
  const uint32_t count = words.Count();
  const MoxValue* const* items = words.Items();
  MoxFunc* function = CommandFunction(runtime, items[0], &command);
  const MoxStandardNative native = function ? function->standard : MoxStandardNative::None;
  uint32_t head = runtime->head;
  MoxValuePtr result;
  switch (command.fast) {
    case MoxFormCommand::Fast::Expr:
      if (native != MoxStandardNative::Expr) break;
      return NativeReturned(runtime, head, MoxRuntime::EvaluateExpression(runtime, items[1]));
    case MoxFormCommand::Fast::Return:
      if (native != MoxStandardNative::Return) break;
      return RunFastReturn(runtime, words);
    case MoxFormCommand::Fast::Append:
    case MoxFormCommand::Fast::Set:
    case MoxFormCommand::Fast::Inc:
      if (RunFastStore(runtime, command, native, items[1], count - 2, items + 2,
                       [&words] { return words.Take(2); }, wanted, result))
        return result;
      break;
    case MoxFormCommand::Fast::List:
    case MoxFormCommand::Fast::If:
    case MoxFormCommand::Fast::While:
    case MoxFormCommand::Fast::For:
    case MoxFormCommand::Fast::None:
      break;
  }
  return ExecuteCommand(runtime, count, items, &command, !wanted);
}

// ---------------------------------------------------------------------------------------
// Replaying recorded forms. Each function below does what its counterpart in the parser
// does, in the same order and with the read position where the parser would have it
// whenever an error, an interrupt or a native could look at it.

MoxValuePtr EvaluateCode(MoxRuntime* runtime, const char* code, uint32_t length, int functionLevel,
                         const MoxValue* owner, const MoxCodeForm* form, bool keepResult = true,
                         bool emptyAsNull = false, const MoxFormCommand* from = nullptr);
inline bool RunLoneCommand(MoxRuntime* runtime, const MoxCodeForm& form, const MoxValue* code,
                           bool keepResult, MoxValuePtr& result);
MoxValuePtr RunPart(MoxRuntime* runtime, const MoxFormPart& part);

// The recorded form of a value's bytes as code in the current mode, or null: in plain
// mode, on the text's first use, or when it cannot be recorded. Code that is sure to run
// again (a function body, a loop's code) is recorded on its first use (`eager`).
const MoxCodeForm* CodeFormOf(MoxRuntime* runtime, const MoxValue* value, bool eager = false) {
  if (runtime->debugHook) return nullptr;  // every command is read afresh for the hook
  MoxValueForms* forms = MoxFormsOf(value);
  if (!forms) return nullptr;
  int mode = runtime->ignoreEol ? 1 : 0;
  if (forms->code[mode]) return forms->code[mode].get();
  if (forms->codeFailed[mode] || (!eager && ++forms->codeUses[mode] < MoxRecordOnUse()))
    return nullptr;
  forms->code[mode] =
      MoxRecordCode(runtime, MoxValue::Data(value), MoxValue::Length(value), runtime->ignoreEol);
  forms->codeFailed[mode] = !forms->code[mode];
  return forms->code[mode].get();
}

const MoxFormCommand* ListFormOf(MoxRuntime* runtime, const MoxValue* value) {
  if (runtime->debugHook) return nullptr;  // its brackets run commands the hook hears of
  MoxValueForms* forms = MoxFormsOf(value);
  if (!forms) return nullptr;
  if (forms->list) return forms->list.get();
  if (forms->listFailed || ++forms->listUses < MoxRecordOnUse()) return nullptr;
  forms->list = MoxRecordList(runtime, MoxValue::Data(value), MoxValue::Length(value));
  forms->listFailed = !forms->list;
  return forms->list.get();
}

// Whether "$NAME" may read the variable directly: as a nested evaluation (not outermost)
// with no error pending, under plainReads.
inline bool PlainReadsHold(MoxRuntime* runtime) {
  return runtime->evalDepth > 0 && runtime->errorState == MoxErrorState::None &&
         Assumed(runtime).plainReads;
}

inline __attribute__((always_inline)) bool ReadsPlainVariable(MoxRuntime* runtime,
                                                              const MoxFormPart& part) {
  return part.plainName && PlainReadsHold(runtime);
}

// The checks and the poll of RunDollar and ReadVariable for a plain read, without the
// read; false when they raised an error.
bool PassPlainReadChecks(MoxRuntime* runtime, const MoxFormPart& part);

// Far from the stack's end and with nothing to poll, no check of a plain read can fire.
inline __attribute__((always_inline)) bool QuietReads(const MoxRuntime* runtime) {
  return !MoxStackWithin(4096) && !runtime->pollInterrupts.load(std::memory_order_relaxed) &&
         !runtime->parentRuntime;
}

// Whether the plain reads of a run of parts may share the variables' bytes: QuietReads and
// PlainReadsHold, asked at the first plain read and again after any other part, which may
// change either (plain reads change neither).
class QuietPlainReads {
 public:
  bool Hold(MoxRuntime* runtime) {
    if (known_ < 0) known_ = QuietReads(runtime) && PlainReadsHold(runtime) ? 1 : 0;
    return known_ > 0;
  }
  void Forget() { known_ = -1; }

 private:
  int known_ = -1;
};

// The values of an expression's plain reads (form.plainReads) while QuietReads holds,
// borrowed from the variables (null for a name that finds none).
inline __attribute__((always_inline)) void BorrowQuietReads(MoxRuntime* runtime,
                                                            const MoxExprForm& form,
                                                            const MoxValue** slots) {
  for (uint16_t k = 0; k < form.slots; ++k) {
    const MoxFormPart* part = form.parts[k];
    MoxVar* var = CachedVariable(runtime, part->var, part->name->literal.get());
    slots[k] = var ? var->value.get() : nullptr;
  }
}

inline bool PassPlainRead(MoxRuntime* runtime, const MoxFormPart& part) {
  if (QuietReads(runtime)) {
    runtime->head = part.after;
    return true;
  }
  return PassPlainReadChecks(runtime, part);
}

__attribute__((noinline)) bool PassPlainReadChecks(MoxRuntime* runtime, const MoxFormPart& part) {
  for (uint32_t at : {part.afterOpen, part.after}) {
    runtime->head = at;
    if (MoxStackExhausted()) {
      MoxRuntime::RaiseErrorAt(runtime, runtime->head, MOX_TOO_DEEP_MESSAGE);
      return false;
    }
  }
  if (runtime->pollInterrupts.load(std::memory_order_relaxed) || runtime->parentRuntime) {
    runtime->head = 0;
    bool stop = MoxRuntime::CheckInterrupt(runtime);
    runtime->head = part.after;
    if (stop) return false;
  }
  return true;
}

// What evaluating "$NAME" as "set NAME" does, without the text: the stack checks, the poll
// the evaluation loop makes before the command (at the command text's own position 0), and
// the read, which no callback can see.
MoxValuePtr ReadVariable(MoxRuntime* runtime, const MoxFormPart& part) {
  if (!PassPlainRead(runtime, part)) return NewEmpty();
  const MoxValue* name = part.name->literal.get();
  MoxVar* var = CachedVariable(runtime, part.var, name);
  MoxValuePtr value = MoxValue::Clone(var ? var->value.get() : runtime->emptyValue.get());
  if (MoxTakeAllocationFailure()) {
    MoxRaiseOutOfMemory(runtime, 4 + MoxValue::Length(name));
    return NewEmpty();
  }
  return value ? std::move(value) : NewEmpty();
}

// "set NAME $NAME$other..." builds the new text of NAME from its old one. When nothing but
// the variable holds that text, it grows in place instead of being copied, which makes
// growing a string piece by piece linear. Everything anyone can see happens as the parser
// would do it: the same checks and polls in the same order, the reads of the other names
// before the growth (they cannot see NAME), and the assignment by the standard "set". A
// growth that fails is undone, so the variable keeps its text as it would.
bool RunGrowingSet(MoxRuntime* runtime, const MoxFormCommand& command, CommandWords& words) {
  const std::vector<MoxFormPart>& parts = command.words[2].parts;
  const MoxValue* name = command.words[1].parts[0].literal.get();
  // The other names' values, borrowed: nothing runs before they are appended.
  const MoxValue* pieces[8] = {};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].kind != MoxFormPart::Kind::Dollar) continue;
    if (!PassPlainRead(runtime, parts[i])) return true;
    if (i == 0) continue;
    MoxVar* other = CachedVariable(runtime, parts[i].var, parts[i].name->literal.get());
    pieces[i] = other ? other->value.get() : nullptr;
  }
  words.Lend(command.words[0].parts[0].literal.get());
  words.Lend(name);
  MoxVar* var = CachedVariable(runtime, command.var, name);
  MoxValuePtr word;
  uint32_t kept = 0;
  bool grown = var && var->value && var->value->buffer && var->value->buffer->refs == 1;
  if (grown) {
    word = std::move(var->value);
    MoxValue::Data(word.get());  // a pending text is written: a failed growth cuts back to it
    kept = MoxValue::Length(word.get());
  } else {
    word = MoxValue::Clone(var ? var->value.get() : nullptr);
    if (!word) word = NewEmpty();
    if (!word) return false;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const bool literal = parts[i].kind == MoxFormPart::Kind::Literal;
    MoxValue::AppendValue(word.get(), literal ? parts[i].literal.get() : pieces[i]);
  }
  if (grown && MoxTakeAllocationFailure()) {
    MoxBuffer* buffer = word->buffer;
    buffer->length = kept;
    buffer->Bytes()[kept] = 0;
    buffer->numbers = 0;
    delete buffer->cache;
    buffer->cache = nullptr;
    var->value = std::move(word);
    MoxNoteAllocationFailure();
    return false;
  }
  words.Own(std::move(word));
  runtime->head = command.end;
  return true;
}

bool CanGrowInPlace(MoxRuntime* runtime, const MoxFormCommand& command) {
  return command.growsVariable && Assumed(runtime).unobserved &&
         ReadsPlainVariable(runtime, command.words[2].parts[0]);
}

// SubstituteDollar: the name, then the prefixed command evaluated.
MoxValuePtr RunDollar(MoxRuntime* runtime, const MoxFormPart& part) {
  // A plain read makes the checks below itself.
  if (ReadsPlainVariable(runtime, part)) return ReadVariable(runtime, part);
  runtime->head = part.afterOpen;
  if (MoxStackExhausted()) {
    MoxRuntime::RaiseErrorAt(runtime, runtime->head, MOX_TOO_DEEP_MESSAGE);
    return NewEmpty();
  }
  const MoxFormPart& name = *part.name;
  if (name.kind == MoxFormPart::Kind::Literal) {
    runtime->head = part.after;
    if (!part.command || part.commandPrefix != runtime->dollarPrefix) {
      part.command = MoxValue::FromText(std::string_view(runtime->dollarPrefix));
      MoxValue::AppendValue(part.command.get(), name.literal.get());
      part.commandPrefix = runtime->dollarPrefix;
    }
    MoxValuePtr command = MoxValue::Clone(part.command.get());
    return MoxRuntime::EvaluateValue(runtime, command.get(), 0);
  }
  MoxValuePtr nameValue = RunPart(runtime, name);
  runtime->head = part.after;
  MoxValuePtr command = MoxValue::FromText(std::string_view(runtime->dollarPrefix));
  MoxValue::AppendValue(command.get(), nameValue.get());
  return MoxRuntime::EvaluateValue(runtime, command.get(), 0);
}

const MoxExprForm* ExprFormOf(MoxRuntime* runtime, const MoxValue* value);

// An expression of plain reads (MoxExprForm::plainReads) computed from the variables'
// values while QuietReads holds; false, having done nothing, when the reads are not plain
// now or the expression would raise an error (the usual way then raises it).
inline __attribute__((always_inline)) bool RunQuietExpression(MoxRuntime* runtime,
                                                              const MoxExprForm& form,
                                                              MoxExprResult& value) {
  if (form.slots > 0 && !ReadsPlainVariable(runtime, *form.parts[0])) return false;
  const MoxValue* slots[kMoxMaxExprSlots];
  BorrowQuietReads(runtime, form, slots);
  return MoxRunExpression(runtime, form, slots, value, true) == 1;
}

// The value of "expr TEXT" where the expression reads only plain variables and nothing can
// see its steps (no poll, no callback, the stack far from its end), computed from the
// variables' values: the bracket's frame and poll would show nowhere. Null, having done
// nothing but note a failed allocation, when the usual way must compute it (an error to
// raise among them).
bool RunLentExpression(MoxRuntime* runtime, const MoxValue* text, const MoxExprForm& form,
                       MoxExprResult& value);

inline MoxValuePtr QuickExpressionValue(MoxRuntime* runtime, const MoxValue* text) {
  if (runtime->errorState != MoxErrorState::None || moxAllocationFailed || !QuietReads(runtime))
    return nullptr;
  const MoxExprForm* form = ExprFormOf(runtime, text);
  MoxExprResult value;
  if (!form) return nullptr;
  if (form->plainReads ? !RunQuietExpression(runtime, *form, value)
                       : !RunLentExpression(runtime, text, *form, value))
    return nullptr;
  return MoxExprResultValue(value);
}

}  // namespace

MoxValuePtr moxeval::PlainExpressionValue(MoxRuntime* runtime, const MoxValue* text) {
  return QuickExpressionValue(runtime, text);
}

namespace {

// "[expr {...}]" with the standard "expr": what evaluating the bracketed text does, the
// evaluation frame, the poll and the call's bookkeeping, without the general machinery.
// False when the name finds another function (the text is then evaluated as usual).
bool RunBracketExpression(MoxRuntime* runtime, const MoxFormPart& part,
                          const MoxFormCommand& command, MoxValuePtr& result) {
  MoxFunc* function = CommandFunction(runtime, command.words[0].literal, &command);
  if (!function || function->standard != MoxStandardNative::Expr) return false;
  if (MoxStackExhausted()) {
    MoxRuntime::RaiseErrorAt(runtime, runtime->head, MOX_TOO_DEEP_MESSAGE);
    result = NewEmpty();
    return true;
  }
  if ((result = QuickExpressionValue(runtime, command.words[1].literal))) return true;
  {
    const char* code = runtime->code + part.start;
    EvaluationFrame frame(runtime);
    runtime->code = code;
    runtime->codeLength = part.end - part.start;
    runtime->head = command.start;
    if (runtime->errorState == MoxErrorState::None && !MoxRuntime::CheckInterrupt(runtime)) {
      runtime->head = command.end;
      result = NativeReturned(runtime, runtime->head,
                              MoxRuntime::EvaluateExpression(runtime, command.words[1].literal));
      RaiseAllocationFailure(runtime);
    }
  }
  if (!result) result = NewEmpty();
  return true;
}

// Up to N values made in place, each only when it is wanted, all let go at the end.
template <uint32_t N>
class HeldValues {
 public:
  HeldValues() = default;
  ~HeldValues() {
    for (uint32_t i = 0; i < count_; ++i) std::destroy_at(&Slot(i));
  }
  HeldValues(const HeldValues&) = delete;
  HeldValues& operator=(const HeldValues&) = delete;
  MoxValue* Add() { return ::new (&storage_[count_++ * sizeof(MoxValue)]) MoxValue; }

 private:
  MoxValue& Slot(uint32_t i) {
    return *std::launder(reinterpret_cast<MoxValue*>(&storage_[i * sizeof(MoxValue)]));
  }
  alignas(MoxValue) unsigned char storage_[N * sizeof(MoxValue)];
  uint32_t count_ = 0;
};

using HeldWords = HeldValues<8>;

// Whether the command may take CallWithSimpleWords.
inline bool SimpleCall(const MoxFormCommand& command) {
  return command.simpleWords &&
         (command.fast == MoxFormCommand::Fast::None || command.fast == MoxFormCommand::Fast::List);
}

// A command of simple words (MoxFormCommand::simpleWords): each word read as RunFormWords
// reads it (a plain read that nothing can see shares the variable's value rather than
// copying it), then the function it names called as ExecuteCommand calls it. False when
// reading a word raised an error, or a value could not be made (raised here, as the
// evaluation loop raises it): the function is then not called.
inline __attribute__((always_inline)) bool CallWithSimpleWords(MoxRuntime* runtime,
                                                               const MoxFormCommand& command,
                                                               bool dropped,
                                                               MoxValuePtr& result) {
  const uint32_t count = static_cast<uint32_t>(command.words.size());
  HeldWords held;  // the words that are not literals
  const MoxValue* words[8];
  QuietPlainReads quiet;
  for (uint32_t i = 0; i < count; ++i) {
    const MoxFormWord& word = command.words[i];
    if (word.literal) {
      words[i] = word.literal;
      continue;
    }
    MoxValue* value = held.Add();
    words[i] = value;
    const MoxFormPart& only = word.parts[0];
    if (only.kind == MoxFormPart::Kind::Dollar && only.plainName && quiet.Hold(runtime)) {
      runtime->head = only.after;  // ReadVariable's, with nothing to check
      MoxVar* var = CachedVariable(runtime, only.var, only.name->literal.get());
      MoxValue::Share(value, var ? var->value.get() : nullptr);
      continue;
    }
    quiet.Forget();
    MoxValuePtr made = RunPart(runtime, only);
    if (runtime->errorState != MoxErrorState::None) return false;
    if (made) std::swap(value->buffer, made->buffer);  // its bytes move over
  }
  runtime->head = command.end;
  RaiseAllocationFailure(runtime);
  if (runtime->errorState != MoxErrorState::None) return false;
  result = ExecuteCommand(runtime, count, words, &command, dropped);
  return true;
}

// A bracket of one command that may take CallWithSimpleWords, run as its nested
// evaluation runs it, in the same frame and read positions, without the general loop's
// machinery. False, having done nothing, when the general way must run it (an interrupt
// to poll for, the stack near its end, or no function of that name yet).
__attribute__((noinline)) bool RunBracketCall(MoxRuntime* runtime, const MoxFormPart& part,
                                              const MoxFormCommand& command,
                                              MoxValuePtr& result) {
  if (runtime->errorState != MoxErrorState::None || !QuietReads(runtime) || MoxStackExhausted())
    return false;
  if (MoxPureBracketReady(runtime, part) && MoxRunPureBracket(runtime, part, result)) return true;
  if (!CommandFunction(runtime, command.words[0].literal, &command)) return false;
  EvaluationFrame frame(runtime);
  runtime->code = runtime->code + part.start;
  runtime->codeLength = part.end - part.start;
  try {
    if (CallWithSimpleWords(runtime, command, false, result)) RaiseAllocationFailure(runtime);
  } catch (const std::bad_alloc&) {
    RaiseThrownFailure(runtime, result);
  }
  if (!result) result = NewEmpty();
  return true;
}

// SubstituteBracket: the bracketed text evaluated in place, never in list mode.
inline __attribute__((always_inline)) MoxValuePtr RunBracket(MoxRuntime* runtime,
                                                             const MoxFormPart& part) {
  bool savedIgnoreEol = runtime->ignoreEol;
  runtime->ignoreEol = false;
  runtime->head = part.after;
  MoxValuePtr result;
  const MoxCodeForm* inner = part.inner.get();
  const MoxFormCommand* lone =
      inner && inner->commands.size() == 1 ? &inner->commands[0] : nullptr;
  bool done = lone && (lone->fast == MoxFormCommand::Fast::Expr
                           ? lone->words[1].literal &&
                                 RunBracketExpression(runtime, part, *lone, result)
                           : SimpleCall(*lone) && RunBracketCall(runtime, part, *lone, result));
  if (!done)
    result = inner ? EvaluateCode(runtime, runtime->code + part.start, part.end - part.start, 0,
                                  nullptr, inner)
                   : NewEmpty();
  runtime->ignoreEol = savedIgnoreEol;
  return result;
}

// ParseQuoted: every piece in turn, an error or not, as the parser goes on to the quote.
MoxValuePtr RunQuoted(MoxRuntime* runtime, const MoxFormPart& part) {
  MoxValuePtr text = NewEmpty();
  for (const MoxFormPart& piece : part.pieces) {
    MoxValuePtr value = RunPart(runtime, piece);
    MoxValue::AppendValue(text.get(), value.get());
  }
  return text;
}

MoxValuePtr RunPart(MoxRuntime* runtime, const MoxFormPart& part) {
  switch (part.kind) {
    case MoxFormPart::Kind::Literal:
      return MoxValue::Clone(part.literal.get());
    case MoxFormPart::Kind::Dollar:
      return RunDollar(runtime, part);
    case MoxFormPart::Kind::Bracket:
      return RunBracket(runtime, part);
    case MoxFormPart::Kind::Quoted:
      return RunQuoted(runtime, part);
  }
  return NewEmpty();
}

// A MoxFormWord::joined word while QuietReads holds: what reading its parts one by one
// and appending them makes, made at once into `made` (null when it cannot be made, which
// is noted). False, having done nothing, when the reads must take the usual way.
bool JoinPlainReads(MoxRuntime* runtime, const MoxFormWord& word, MoxValuePtr& made) {
  // The runtime's side of a plain read is the same for every name: one read asks for all.
  for (uint32_t i = 0; i < word.joinedCount; ++i)
    if (word.joined[i].kind != MoxFormPart::Kind::Literal) {
      if (!ReadsPlainVariable(runtime, word.joined[i])) return false;
      break;
    }
  made = moxeval::JoinedPlainReads(runtime, word);
  return true;
}

// ParseCommand: the words, each stopped by an error; null at a stray closer.
// Hands each word to `take` in order; false at a stray closer (the words so far are then
// given up).
// A word of one literal part goes to `lend` instead, unread: nothing can happen in it.
template <typename Take, typename Lend>
bool RunFormWords(MoxRuntime* runtime, const MoxFormCommand& command, Take&& take, Lend&& lend) {
  for (const MoxFormWord& formWord : command.words) {
    if (runtime->errorState != MoxErrorState::None) return true;
    if (formWord.literal) {
      lend(formWord.literal);
      continue;
    }
    MoxValuePtr joined;
    if (formWord.joined && QuietReads(runtime) && JoinPlainReads(runtime, formWord, joined)) {
      take(joined ? std::move(joined) : NewEmpty());
      continue;
    }
    MoxValuePtr word;
    bool stopped = false;
    for (const MoxFormPart& part : formWord.parts) {
      MoxValuePtr value = RunPart(runtime, part);
      // A word of one part is that part (the parser shares its buffer the same way).
      if (!word && value)
        word = std::move(value);
      else if (word)
        MoxValue::AppendValue(word.get(), value.get());
      if (runtime->errorState != MoxErrorState::None) {
        stopped = true;
        break;
      }
    }
    if (formWord.abandon && !stopped) return false;
    take(word ? std::move(word) : NewEmpty());
  }
  runtime->head = command.end;
  return true;
}

MoxListPtr RunFormCommand(MoxRuntime* runtime, const MoxFormCommand& command) {
  MoxListPtr words = MoxList::Create();
  if (!words) return nullptr;
  MoxList::Reserve(words.get(), static_cast<uint32_t>(command.words.size()));
  MoxWorkPoll poll(runtime);  // a list's words may be millions
  auto append = [&](MoxValuePtr word) {
    // An interrupt raises its error, which ends the words at the next one.
    poll.Step();
    MoxList::Append(words.get(), std::move(word));
  };
  auto copy = [&](const MoxValue* word) { append(MoxValue::Clone(word)); };
  return RunFormWords(runtime, command, append, copy) ? std::move(words) : nullptr;
}

// RunFormCommand into `words`; false at a stray closer or when no list can be made.
bool RunFormCommandInto(MoxRuntime* runtime, const MoxFormCommand& command, CommandWords& words) {
  if (command.words.size() > CommandWords::kInline) {
    MoxListPtr list = RunFormCommand(runtime, command);
    if (!list) return false;
    words.Adopt(std::move(list));
    return true;
  }
  auto own = [&](MoxValuePtr word) { words.Own(std::move(word)); };
  auto lend = [&](const MoxValue* word) { words.Lend(word); };
  return RunFormWords(runtime, command, own, lend);
}

// The words joined by single spaces, as MoxList::ToText of them unquoted would give, without
// the list; empty at a stray closer.
MoxValuePtr RunFormCommandJoined(MoxRuntime* runtime, const MoxFormCommand& command) {
  MoxValuePtr text = NewEmpty();
  bool first = true;
  auto join = [&](MoxValuePtr word) {
    if (!first) MoxValue::AppendChar(text.get(), ' ');
    first = false;
    MoxValue::AppendValue(text.get(), word.get());
  };
  auto lend = [&](const MoxValue* word) { join(MoxValue::Clone(word)); };
  if (!RunFormWords(runtime, command, join, lend)) return NewEmpty();
  return text;
}

// An allocation that failed while the bracket's value was made, raised where the bracket's
// own evaluation raises it: at the end of its command, in its text.
void RaiseInBracket(MoxRuntime* runtime, const MoxFormPart& bracket, const MoxFormCommand& inner) {
  EvaluationFrame frame(runtime);
  runtime->code += bracket.start;
  runtime->codeLength = bracket.end - bracket.start;
  runtime->head = inner.end;
  MoxTakeAllocationFailure();
  MoxRaiseOutOfMemory(runtime, runtime->head);
}

// Stores an expression's value as the variable NAME's (null: NAME finds none, the
// variable is made), writing an integer into its text in place when nothing else shares
// it. False when the new text cannot be made; the variable is then unchanged.
inline __attribute__((always_inline)) bool StoreResult(MoxRuntime* runtime, MoxVar*& var,
                                                     const MoxValue* name,
                                                     const MoxExprResult& value) {
  if (var && var->value && !value.floating)
    return MoxValue::SetInteger(var->value.get(), value.integer);
  MoxValuePtr made = MoxExprResultValue(value);
  if (!made) return false;
  MoxStoreVariable(runtime->env, var, name, std::move(made));
  return true;
}

// Nothing can see the steps of a command the evaluator runs itself: no poll or stack check
// can fire, no host callback watches the variables.
inline bool Unobserved(const MoxRuntime* runtime) {
  return QuietReads(runtime) && Assumed(runtime).unobserved;
}

// The standard native that a command's literal name finds (None: no such function, or
// another one).
inline MoxStandardNative CommandNative(MoxRuntime* runtime, const MoxFormCommand& command) {
  MoxFunc* function = CommandFunction(runtime, command.words[0].literal, &command);
  return function ? function->standard : MoxStandardNative::None;
}

// The end of "set NAME [expr {...}]" (into `var`, which has no watch code; null: NAME finds
// none) or "return [expr {...}]" once the expression's value is known: what the standard
// natives do with the bracket's result, without that result made. A value that cannot be
// made is raised where the bracket raises it.
inline __attribute__((always_inline)) void StoreExpressionValue(MoxRuntime* runtime,
                                                                const MoxFormCommand& command,
                                                                MoxVar* var,
                                                                const MoxExprResult& value,
                                                                bool wanted,
                                                                MoxValuePtr& result) {
  const MoxFormPart& bracket = *command.valueExpression;
  const MoxFormCommand& inner = bracket.inner->commands[0];
  runtime->head = command.end;
  const uint32_t head = runtime->head;
  if (command.fast == MoxFormCommand::Fast::Set) {
    if (!StoreResult(runtime, var, command.words[1].literal, value)) {
      RaiseInBracket(runtime, bracket, inner);
      return;
    }
    if (var && wanted) result = MoxValue::Clone(var->value.get());
  } else {
    MoxValuePtr made = MoxExprResultValue(value);
    if (!made) {
      RaiseInBracket(runtime, bracket, inner);
      return;
    }
    result = StoreReturn(runtime, std::move(made));
  }
  result = NativeReturned(runtime, head, std::move(result));
}

// "set NAME [expr {...}]" and "return [expr {...}]" with the standard natives, where the
// expression compiles and reads only plain variables, and nothing can see the steps in
// between (no poll, no callback, no watch code): the value is computed from the
// variables' values and stored without making the bracket's result first. False, having
// done nothing, when the usual way must run; also when the expression would raise an
// error, which the usual way then raises where it belongs.
__attribute__((noinline)) bool RunValueExpression(MoxRuntime* runtime,
                                                  const MoxFormCommand& command, bool wanted,
                                                  MoxValuePtr& result) {
  const bool set = command.fast == MoxFormCommand::Fast::Set;
  if (!Unobserved(runtime) ||
      CommandNative(runtime, command) != (set ? MoxStandardNative::Set : MoxStandardNative::Return))
    return false;
  const MoxFormPart& bracket = *command.valueExpression;
  const MoxFormCommand& inner = bracket.inner->commands[0];
  if (CommandNative(runtime, inner) != MoxStandardNative::Expr) return false;
  const MoxExprForm* form = ExprFormOf(runtime, inner.words[1].literal);
  if (form && !form->plainReads) command.valueExpressionSubstitutes = true;
  MoxExprResult value;
  if (!form || !form->plainReads || !RunQuietExpression(runtime, *form, value)) return false;
  MoxVar* var = nullptr;
  if (set) {
    var = CachedVariable(runtime, command.var, command.words[1].literal);
    if (var && var->watch) return false;
  }
  StoreExpressionValue(runtime, command, var, value, wanted, result);
  return true;
}

bool EvaluateFormSlowly(MoxRuntime* runtime, const MoxValue* keep, const MoxExprForm* form,
                        MoxExprResult& result);

// RunValueExpression of an expression that substitutes more than plain reads: the bracket
// runs as RunBracketExpression runs it (its substitutions, errors and positions), and its
// value is stored as RunValueExpression stores it, without the bracket's result made when
// the variable takes the number in place. False, having done nothing, when the usual way
// must run it.
__attribute__((noinline)) bool RunSubstitutedExpression(MoxRuntime* runtime,
                                                        const MoxFormCommand& command,
                                                        bool wanted, MoxValuePtr& result) {
  const bool set = command.fast == MoxFormCommand::Fast::Set;
  if (!Unobserved(runtime) || MoxStackExhausted() ||
      CommandNative(runtime, command) != (set ? MoxStandardNative::Set : MoxStandardNative::Return))
    return false;
  const MoxFormPart& bracket = *command.valueExpression;
  const MoxFormCommand& inner = bracket.inner->commands[0];
  if (CommandNative(runtime, inner) != MoxStandardNative::Expr) return false;
  const MoxValue* text = inner.words[1].literal;
  const MoxExprForm* form = ExprFormOf(runtime, text);
  if (!form) return false;
  MoxExprResult value;
  {
    const bool savedIgnoreEol = runtime->ignoreEol;
    runtime->ignoreEol = false;
    EvaluationFrame frame(runtime);
    runtime->code += bracket.start;
    runtime->codeLength = bracket.end - bracket.start;
    runtime->head = inner.end;
    HeldValue held(text);
    EvaluateFormSlowly(runtime, &held, form, value);
    NativeReturned(runtime, inner.end, nullptr);  // positions its error, raises a failed value
    runtime->ignoreEol = savedIgnoreEol;
  }
  if (runtime->errorState != MoxErrorState::None) return true;  // the word failed
  MoxVar* var = set ? CachedVariable(runtime, command.var, command.words[1].literal) : nullptr;
  if (var && var->watch) {  // watch code runs: the standard native assigns
    runtime->head = command.end;
    MoxValuePtr made = MoxExprResultValue(value);
    if (!made) {
      RaiseInBracket(runtime, bracket, inner);
      return true;
    }
    const MoxValue* words[3] = {command.words[0].literal, command.words[1].literal, made.get()};
    result = ExecuteCommand(runtime, 3, words, &command, !wanted);
    return true;
  }
  StoreExpressionValue(runtime, command, var, value, wanted, result);
  return true;
}

// The value a literal or plain-read word stands for (see MoxFormCommand::simpleArguments);
// null when the read must take the usual way.
const MoxValue* SimpleArgument(MoxRuntime* runtime, const MoxFormWord& word) {
  if (word.literal) return word.literal;
  const MoxFormPart& part = word.parts[0];
  if (!ReadsPlainVariable(runtime, part)) return nullptr;
  MoxVar* read = CachedVariable(runtime, part.var, part.name->literal.get());
  return read ? read->value.get() : runtime->emptyValue.get();
}

// "return VALUE" of a literal or plain read: what the standard native does.
bool RunSimpleReturn(MoxRuntime* runtime, const MoxFormCommand& command, MoxValuePtr& result) {
  const MoxValue* argument = SimpleArgument(runtime, command.words[1]);
  if (!argument) return false;
  runtime->head = command.end;
  const uint32_t head = runtime->head;
  if (MoxValuePtr value = MoxValue::Clone(argument))
    result = StoreReturn(runtime, std::move(value));
  result = NativeReturned(runtime, head, std::move(result));
  return true;
}

// "if CONDITION CODE [ELSE-CODE]" of literal words: what the standard native does, called
// as ExecuteCommand calls it, without the words made for it.
bool RunOwnIf(MoxRuntime* runtime, const MoxFormCommand& command, bool wanted,
              MoxValuePtr& result) {
  runtime->head = command.end;
  const uint32_t head = runtime->head;
  runtime->resultDropped = !wanted;
  try {
    int truth = MoxEvaluateCondition(runtime, command.words[1].literal);
    if (truth >= 0 && runtime->errorState == MoxErrorState::None) {
      const MoxValue* code = truth                      ? command.words[2].literal
                             : command.words.size() > 3 ? command.words[3].literal
                                                        : nullptr;
      if (code) result = MoxRuntime::EvaluateValue(runtime, code, 0);
    }
  } catch (const std::bad_alloc&) {
    result.reset();
    MoxRaiseOutOfMemory(runtime, kMoxPendingPosition);
  }
  result = NativeReturned(runtime, head, std::move(result));
  return true;
}

// "while CONDITION CODE" and "for INIT CONDITION STEP CODE" of literal words: what the
// standard natives do, called as ExecuteCommand calls them, without the words made for them.
bool RunOwnLoop(MoxRuntime* runtime, const MoxFormCommand& command, bool wanted,
                MoxValuePtr& result) {
  runtime->head = command.end;
  const uint32_t head = runtime->head;
  runtime->resultDropped = !wanted;
  const MoxFormWord* words = command.words.data();
  const bool counted = command.fast == MoxFormCommand::Fast::For;
  try {
    if (counted) MoxRuntime::EvaluateValue(runtime, words[1].literal, 0);
    MoxRepeatedCondition condition{words[counted ? 2 : 1].literal};
    MoxRepeatedCode step{counted ? words[3].literal : nullptr, false};
    MoxRepeatedCode code{words[counted ? 4 : 2].literal, wanted};
    result = MoxRunLoop(runtime, condition, false, code, counted ? &step : nullptr);
  } catch (const std::bad_alloc&) {
    result.reset();
    MoxRaiseOutOfMemory(runtime, kMoxPendingPosition);
  }
  result = NativeReturned(runtime, head, std::move(result));
  return true;
}

// "set NAME VALUE", "inc NAME [AMOUNT]", "append NAME ITEM" and "return VALUE" whose words
// are literals or plain reads, with the standard natives and nothing that can see the steps
// in between (no poll, no callback, no watch code): the values are borrowed where they are,
// with no words made for them. False, having done nothing, when the usual way must run.
__attribute__((noinline)) bool RunSimpleAssignment(MoxRuntime* runtime,
                                                   const MoxFormCommand& command, bool wanted,
                                                   MoxValuePtr& result) {
  if (!Unobserved(runtime)) return false;
  const MoxStandardNative native = CommandNative(runtime, command);
  switch (command.fast) {
    case MoxFormCommand::Fast::Set:
      if (native != MoxStandardNative::Set) return false;
      break;
    case MoxFormCommand::Fast::Inc:
      if (native != command.adding) return false;
      break;
    case MoxFormCommand::Fast::Return:
      return native == MoxStandardNative::Return && RunSimpleReturn(runtime, command, result);
    case MoxFormCommand::Fast::List:  // of literals only: with its result unused, nothing to do
      return !wanted && native == MoxStandardNative::List;
    case MoxFormCommand::Fast::If:
      return native == MoxStandardNative::If && RunOwnIf(runtime, command, wanted, result);
    case MoxFormCommand::Fast::While:
      return native == MoxStandardNative::While && RunOwnLoop(runtime, command, wanted, result);
    case MoxFormCommand::Fast::For:
      return native == MoxStandardNative::For && RunOwnLoop(runtime, command, wanted, result);
    default:
      if (native != MoxStandardNative::Append) return false;
  }
  const MoxValue* argument = nullptr;
  if (command.words.size() > 2 && !(argument = SimpleArgument(runtime, command.words[2])))
    return false;
  const MoxValue* name = command.words[1].literal;
  MoxVar* var = CachedVariable(runtime, command.var, name);
  if (var ? var->watch || (argument && argument == var->value.get())
          : command.fast == MoxFormCommand::Fast::Inc)  // the native reports the missing variable
    return false;
  runtime->head = command.end;
  const uint32_t head = runtime->head;
  switch (command.fast) {
    case MoxFormCommand::Fast::Set: {
      if (var && var->value) {  // the variable's own value takes the bytes: nothing to make
        MoxValue::Share(var->value.get(), argument);
      } else {
        MoxValuePtr value = MoxValue::Clone(argument);
        if (!value) break;  // noted: raised below
        // A new variable is a first assignment: the name finds nothing here nor in the root.
        MoxStoreVariable(runtime->env, var, name, std::move(value));
      }
      if (var && wanted) result = MoxValue::Clone(var->value.get());
      break;
    }
    case MoxFormCommand::Fast::Inc:
      if (IncreaseValue(var->value, argument, MoxDecreases(command)) && wanted)
        result = MoxValue::Clone(var->value.get());
      break;
    default:
      if (!MoxAppendToVariable(runtime, var, 1, &argument, wanted ? &result : nullptr)) {
        runtime->head = command.start;
        return false;
      }
  }
  result = NativeReturned(runtime, head, std::move(result));
  return true;
}

// "inc NAME [AMOUNT]" whose result nobody takes, of small whole numbers: RunSimpleAssignment's
// work where nothing is raised, so the read position need not move. False, having done
// nothing, otherwise; also when the new number's buffer cannot be made, whose note the
// usual way then raises.
inline __attribute__((always_inline)) bool QuickIncrease(MoxRuntime* runtime,
                                                          const MoxFormCommand& command) {
  if (command.fast != MoxFormCommand::Fast::Inc || !command.simpleArguments ||
      runtime->evalDepth <= 0 || runtime->errorState != MoxErrorState::None ||
      !Unobserved(runtime) || CommandNative(runtime, command) != command.adding)
    return false;
  const MoxValue* amount = nullptr;
  if (command.words.size() > 2 && !(amount = SimpleArgument(runtime, command.words[2])))
    return false;
  MoxVar* var = CachedVariable(runtime, command.var, command.words[1].literal);
  return var && !var->watch && var->value && amount != var->value.get() &&
         AddSmallWholes(var->value.get(), amount, MoxDecreases(command)) == 1;
}

// QuickIncrease out of line, for the runner of several commands (the lone command's runner
// keeps its own copy inline).
__attribute__((noinline)) bool QuickIncreaseCall(MoxRuntime* runtime,
                                                 const MoxFormCommand& command) {
  return QuickIncrease(runtime, command);
}

// A command whose last word is one bracket and whose other words are literals
// (MoxFormCommand::valueBracket), run as RunFormCommands runs it, without reading its words
// one part at a time: the bracket runs, then the command with the literals lent. Returns
// true after the bracket's error too; false, having done nothing, when the stack is near its
// end (the general way raises that where it belongs).
__attribute__((noinline)) bool RunValueBracket(MoxRuntime* runtime, const MoxFormCommand& command,
                                               bool wanted, MoxValuePtr& result) {
  if (MoxStackExhausted()) return false;
  MoxValuePtr value = RunBracket(runtime, *command.valueBracket);
  if (runtime->errorState != MoxErrorState::None) return true;
  runtime->head = command.end;
  RaiseAllocationFailure(runtime);
  if (runtime->errorState != MoxErrorState::None) return true;
  // "set NAME [...]" and the like store the bracket's value as it is, with no words made.
  if (StoresFast(command) && command.words.size() == 3) {
    const MoxValue* argument = value ? value.get() : runtime->emptyValue.get();
    if (RunFastStore(runtime, command, CommandNative(runtime, command), command.words[1].literal,
                     1, &argument, [&value] { return std::move(value); }, wanted, result))
      return true;
  }
  CommandWords words;
  words.SetEmpty(runtime->emptyValue.get());
  for (std::size_t i = 0; i + 1 < command.words.size(); ++i) words.Lend(command.words[i].literal);
  words.Own(value ? std::move(value) : NewEmpty());
  result = RunFastCommand(runtime, command, words, wanted);
  return true;
}

// Whether the command may be one the evaluator runs itself (RunOwnCommand).
inline bool OwnCommand(const MoxFormCommand& command) {
  return command.own;
}

// Runs a command the evaluator runs itself; false, having done nothing, when the usual way
// must run it.
inline bool RunOwnCommand(MoxRuntime* runtime, const MoxFormCommand& command, bool wanted,
                          MoxValuePtr& result) {
  if (!command.own) return false;
  if (command.valueExpression)
    return command.valueExpressionSubstitutes
               ? RunSubstitutedExpression(runtime, command, wanted, result)
               : RunValueExpression(runtime, command, wanted, result);
  if (command.simpleArguments) return RunSimpleAssignment(runtime, command, wanted, result);
  return command.valueBracket && RunValueBracket(runtime, command, wanted, result);
}

// Whether a command of a recorded code makes its result, for a caller that keeps the
// code's (`keepLast`). The code's result is the last command's, or that of the one whose
// "return" stopped the code. At function level that stop gives the returned value instead;
// elsewhere (code of "eval", "enveval", a loop's body) the command's own result is the
// code's, so every command's result is made.
inline bool ResultWanted(bool keepLast, bool last, bool functionLevel) {
  return keepLast && (last || !functionLevel);
}

// Runs a recorded code, from its command `from` on when given; `result` holds the last
// command's result, made only when ResultWanted.
void RunFormCommands(MoxRuntime* runtime, const MoxCodeForm& form, MoxValuePtr& result,
                     bool keepLast, bool functionLevel, const MoxFormCommand* from) {
  const MoxFormCommand* last = form.commands.empty() ? nullptr : &form.commands.back();
  CommandWords words;
  words.SetEmpty(runtime->emptyValue.get());
  runtime->head = form.first;
  const MoxFormCommand* end = form.commands.data() + form.commands.size();
  for (const MoxFormCommand* next = from ? from : form.commands.data(); next != end; ++next) {
    const MoxFormCommand& command = *next;
    runtime->head = command.start;
    if (runtime->errorState != MoxErrorState::None) break;
    if (runtime->evalDepth == 1) runtime->outermostCommand = command.start;
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    words.Clear();
    result.reset();
    const bool wanted = ResultWanted(keepLast, &command == last, functionLevel);
    if (RunOwnCommand(runtime, command, wanted, result)) {
      RaiseAllocationFailure(runtime);
      if (runtime->env->breakRun) break;
      runtime->head = command.next;
      continue;
    }
    bool complete;
    if (CanGrowInPlace(runtime, command)) {
      complete = RunGrowingSet(runtime, command, words);
    } else {
      complete = RunFormCommandInto(runtime, command, words);
    }
    RaiseAllocationFailure(runtime);
    if (!complete || runtime->errorState != MoxErrorState::None) break;
    if (words.Count() > 0)
      result = command.fast != MoxFormCommand::Fast::None
                   ? RunFastCommand(runtime, command, words, wanted)
                   : ExecuteCommand(runtime, words.Count(), words.Items(), &command, !wanted);
    RaiseAllocationFailure(runtime);
    if (runtime->env->breakRun) break;
    runtime->head = command.next;
  }
}

// The evaluation loop; `owner`, when given, holds the bytes of `code` (rootCode shares it);
// `form`, when given, is their recorded form. A caller that drops the result says so
// (`keepResult` false) and may then get null; one that takes null for an empty result
// says so with `emptyAsNull`.
MoxValuePtr EvaluateCode(MoxRuntime* runtime, const char* code, uint32_t length, int functionLevel,
                         const MoxValue* owner, const MoxCodeForm* form, bool keepResult,
                         bool emptyAsNull, const MoxFormCommand* from) {
  // Every kind of runaway nesting (calls, brackets, watches, catchers) passes here.
  if (MoxStackExhausted()) {
    MoxRuntime::RaiseErrorAt(runtime, runtime->head, MOX_TOO_DEEP_MESSAGE);
    return NewEmpty();
  }
  if (!runtime->code)
    runtime->rootCode = owner ? MoxValue::Clone(owner) : MoxValue::FromBytes(code, length);
  MoxValuePtr result;
  {
    EvaluationFrame frame(runtime);
    DebugFrameScope debugFrame(runtime, code, length, owner);
    runtime->code = code;
    runtime->codeLength = length;
    runtime->head = 0;
    // The budget runs from before the first blanks: walking megabytes of them polls it.
    if (frame.Outermost()) {
      runtime->errorState = MoxErrorState::None;
      MoxTakeAllocationFailure();
      MoxRuntime::StartBudget(runtime);
    }
    if (form)
      runtime->head = form->first;
    else
      MoxRuntime::SkipSpace(runtime);
    if (frame.Outermost()) runtime->outermostCommand = runtime->head;
    if (functionLevel) runtime->env->breakRun = false;

    // A library container that cannot grow throws; everything on the way here restores
    // its state as it unwinds, and the failure becomes an error of this command.
    try {
      if (form)
        RunFormCommands(runtime, *form, result, keepResult, functionLevel, from);
      else
        RunCommands(runtime, result);
    } catch (const std::bad_alloc&) {
      RaiseThrownFailure(runtime, result);
    }
    if (runtime->errorState != MoxErrorState::None && frame.Outermost()) {
      runtime->errorCommand = runtime->outermostCommand;
      if (runtime->callbacks.errorReport)
        runtime->callbacks.errorReport(runtime, runtime->errorHead, runtime->errorMessage.c_str());
    }
  }
  MoxEnv* env = runtime->env;
  if (functionLevel && env->returnSet) {
    result = std::move(env->returnValue);
    env->returnSet = false;
    env->breakRun = false;
  }
  return result || !keepResult || emptyAsNull ? std::move(result) : NewEmpty();
}

}  // namespace

MoxValuePtr MoxRuntime::Evaluate(MoxRuntime* runtime, const char* code, uint32_t length,
                                 int functionLevel) {
  if (!code) code = "";
  if (length == 0) length = static_cast<uint32_t>(std::strlen(code));
  return EvaluateCode(runtime, code, length, functionLevel, nullptr, nullptr);
}

namespace {

// Texts that evaluations nested in one another hold (code, and expressions that
// substitute). A text made for one evaluation (a dollar reference's command, a braced
// word) holds its bytes while the evaluations inside
// it run, so a text whose nested parts each evaluate the next, a million deep, would hold
// copies of ever shorter parts of itself: memory quadratic in the depth long before the
// stack runs out. Beyond the largest of them (one big script is fine), the texts held may
// take kNestedTextLimit bytes; a buffer counts once, however deep a recursion runs it.
constexpr uint32_t kCountedText = 4096;
constexpr uint64_t kNestedTextLimit = uint64_t{16} << 20;
thread_local uint64_t nestedTextBytes = 0;
thread_local uint64_t largestNestedText = 0;

class NestedText {
 public:
  explicit NestedText(const MoxValue* value) : buffer_(value ? value->buffer : nullptr) {
    if (!buffer_ || buffer_->length < kCountedText || (buffer_->numbers & MOX_IN_EVALUATION)) {
      buffer_ = nullptr;
      return;
    }
    largestBefore_ = largestNestedText;
    buffer_->numbers |= MOX_IN_EVALUATION;
    nestedTextBytes += buffer_->length;
    if (buffer_->length > largestNestedText) largestNestedText = buffer_->length;
  }
  ~NestedText() {
    if (!buffer_) return;
    buffer_->numbers &= static_cast<uint8_t>(~MOX_IN_EVALUATION);
    nestedTextBytes -= buffer_->length;
    largestNestedText = largestBefore_;
  }
  NestedText(const NestedText&) = delete;
  NestedText& operator=(const NestedText&) = delete;
  bool TooMuch() const {
    return buffer_ && nestedTextBytes - largestNestedText > kNestedTextLimit;
  }

 private:
  MoxBuffer* buffer_;
  uint64_t largestBefore_ = 0;
};

}  // namespace

MoxValuePtr MoxRuntime::EvaluateValue(MoxRuntime* runtime, const MoxValue* value,
                                      int functionLevel) {
  if (MoxValue::Length(value) == 0) return NewEmpty();
  NestedText nested(value);
  if (nested.TooMuch()) {
    RaiseErrorAt(runtime, runtime->head, MOX_TOO_DEEP_MESSAGE);
    return NewEmpty();
  }
  HeldValue keep(value);
  const MoxCodeForm* form = CodeFormOf(runtime, &keep, functionLevel != 0);
  if (!functionLevel && form && form->lone) {
    MoxValuePtr result;
    if (RunLoneCommand(runtime, *form, &keep, true, result))
      return result ? std::move(result) : NewEmpty();
  }
  return EvaluateCode(runtime, MoxValue::Data(&keep), MoxValue::Length(&keep), functionLevel,
                      &keep, form);
}

namespace {

// Points the parser at a value's bytes, read as a list (the caller's ParserPosition puts
// everything back).
void PointAtList(MoxRuntime* runtime, const MoxValue* value) {
  runtime->code = MoxValue::Data(value);
  runtime->codeLength = MoxValue::Length(value);
  runtime->head = 0;
  runtime->ignoreEol = true;
}

}  // namespace

MoxListPtr MoxRuntime::SubstituteToList(MoxRuntime* runtime, const MoxValue* value) {
  if (const MoxItems* items = MoxListItems(runtime, value)) return MoxCopyList(runtime, *items, value);
  return MoxReadList(runtime, value);
}

namespace {

// Whether the quoted part at head substitutes: a "$" or "[" before its closing quote,
// escapes passed over as ParseQuoted passes them.
bool QuotedSubstitutes(const MoxRuntime* runtime) {
  const char quote = runtime->code[runtime->head];
  for (uint32_t at = runtime->head + 1; at < runtime->codeLength; ++at) {
    const char byte = runtime->code[at];
    if (byte == '$' || byte == '[') return true;
    if (byte == '\\')
      ++at;
    else if (byte == quote)
      return false;
  }
  return false;
}

enum class ListWord { Run, Made, Substitutes, Stray };

// One word of a list, as ParseCommand reads it, for a text read without substituting: a
// bare or braced part standing alone is a run of the text from `start`; any other word is
// made into `made` by the parser's own steps.
ListWord ReadListWord(MoxRuntime* runtime, uint32_t& start, uint32_t& length, MoxValuePtr& made) {
  const uint32_t wordStart = runtime->head;
  const unsigned char first = ByteAt(runtime, wordStart);
  bool alone = false;
  if (first == '{') {
    start = wordStart + 1;
    length = SkipToCloser(runtime, '{', '}') - start;
    alone = true;
  } else if (!MoxIsSpecial(first)) {
    start = wordStart;
    runtime->head = WalkBare(runtime, start);
    length = runtime->head - start;
    alone = length > 0;
  }
  if (alone) {
    const unsigned char next = ByteAt(runtime, runtime->head);
    if (runtime->head >= runtime->codeLength || MoxIsBlank(next) || MoxIsEndOfCommand(next))
      return ListWord::Run;
  }
  runtime->head = wordStart;
  made = NewEmpty();
  MoxWorkPoll poll(runtime);  // a word's parts may be millions (an item's escaped braces)
  for (;;) {
    const uint32_t before = runtime->head;
    MoxRuntime::SkipSpace(runtime);
    const unsigned char byte = ByteAt(runtime, runtime->head);
    if (byte == '$' || byte == '[' || ((byte == '"' || byte == '\'') && QuotedSubstitutes(runtime)))
      return ListWord::Substitutes;
    moxparse::AppendPlainPart(runtime, made.get());
    if (runtime->head == before) return ListWord::Stray;
    if (poll.Step()) runtime->head = runtime->codeLength;  // the run is ending
    if (runtime->head >= runtime->codeLength) break;
    const unsigned char next = ByteAt(runtime, runtime->head);
    if (MoxIsEndOfCommand(next) || MoxIsBlank(next)) break;
  }
  return ListWord::Made;
}

}  // namespace

bool MoxReadItems(MoxRuntime* runtime, const MoxValue* text, MoxItems& items) {
  items.runs.clear();
  items.own.clear();
  items.canonical = false;
  HeldValue held(text);
  ParserPosition position(runtime);
  PointAtList(runtime, &held);
  MoxRuntime::SkipSpace(runtime);
  MoxWorkPoll poll(runtime);  // a list's words may be millions
  while (runtime->head < runtime->codeLength && !poll.Step()) {
    uint32_t start = 0, length = 0;
    MoxValuePtr made;
    switch (ReadListWord(runtime, start, length, made)) {
      case ListWord::Substitutes:
        return false;
      case ListWord::Stray:  // the parser gives the whole list up: it reads as empty
        items.runs.clear();
        items.own.clear();
        return true;
      case ListWord::Run:
        if (!items.AddRun(start, length)) return true;
        break;
      case ListWord::Made:
        if (moxAllocationFailed ||
            !items.AddOwn({MoxValue::Data(made.get()), MoxValue::Length(made.get())}))
          return true;
        break;
    }
    MoxRuntime::SkipSpace(runtime);
  }
  return true;
}

MoxListPtr MoxReadList(MoxRuntime* runtime, const MoxValue* value) {
  HeldValue held(value);
  const MoxValue* keep = &held;
  MoxListPtr list;
  {
    ParserPosition position(runtime);
    PointAtList(runtime, keep);
    const MoxFormCommand* form = ListFormOf(runtime, keep);
    list = form ? RunFormCommand(runtime, *form) : MoxRuntime::ParseCommand(runtime);
  }
  // Null only when even an empty list cannot be made; the note of that is left for the
  // evaluator, and the list operations read null as empty.
  if (!list) list = MoxList::Create();
  return list;
}

namespace {

// The items joined by single spaces, as MoxList::ToText without quoting joins them.
MoxValuePtr JoinItems(MoxRuntime* runtime, const MoxItems& items, const MoxValue* text) {
  uint64_t length = items.Count() > 0 ? items.Count() - 1 : 0;
  for (uint32_t i = 0; i < items.Count(); ++i) length += items.Bytes(text, i).size();
  MoxValuePtr joined = MoxValue::FromBytes(nullptr, 0);
  if (!joined || !MoxValue::Reserve(joined.get(), length)) return nullptr;
  MoxWorkPoll poll(runtime);
  for (uint32_t i = 0; i < items.Count() && !poll.Step(); ++i) {
    if (i > 0) MoxValue::AppendChar(joined.get(), ' ');
    const std::string_view bytes = items.Bytes(text, i);
    MoxValue::AppendBytes(joined.get(), bytes.data(), bytes.size());
  }
  return joined;
}

}  // namespace

MoxValuePtr MoxRuntime::SubstituteToText(MoxRuntime* runtime, const MoxValue* value) {
  HeldValue held(value);
  const MoxValue* keep = &held;
  if (const MoxItems* kept = MoxListItems(runtime, keep)) return JoinItems(runtime, *kept, keep);
  if (MoxItems items; MoxReadItems(runtime, keep, items)) return JoinItems(runtime, items, keep);
  MoxListPtr list;
  {
    ParserPosition position(runtime);
    PointAtList(runtime, keep);
    if (const MoxFormCommand* form = ListFormOf(runtime, keep))
      return RunFormCommandJoined(runtime, *form);
    list = ParseCommand(runtime);
  }
  return MoxList::ToText(list.get(), false);
}

namespace {

const MoxExprForm* ExprFormOf(MoxRuntime* runtime, const MoxValue* value) {
  if (runtime->debugHook) return nullptr;  // its brackets run commands the hook hears of
  MoxValueForms* forms = MoxFormsOf(value);
  if (!forms) return nullptr;
  if (forms->expr) return forms->expr.get();
  if (forms->exprFailed) return nullptr;
  const MoxFormCommand* list = ListFormOf(runtime, value);
  if (!list) return nullptr;
  forms->expr = MoxCompileExpression(*list);
  forms->exprFailed = !forms->expr;
  return forms->expr.get();
}

// The values of a compiled expression's substituted parts: made (freed at the end), or
// sharing another value's bytes.
class SlotValues {
 public:
  SlotValues() = default;
  ~SlotValues() {
    for (uint32_t k = 0; k < count_; ++k)
      if (made_[k]) MoxValue::Free(values_[k]);
  }
  SlotValues(const SlotValues&) = delete;
  SlotValues& operator=(const SlotValues&) = delete;
  void Add(MoxValuePtr value) {
    made_[count_] = true;
    values_[count_++] = value.release();
  }
  // A value the caller keeps alive and unchanged until the slots are done with.
  void Lend(const MoxValue* value) {
    made_[count_] = false;
    values_[count_++] = const_cast<MoxValue*>(value);
  }
  void Share(const MoxValue* value) {
    MoxValue* held = held_.Add();
    MoxValue::Share(held, value);
    made_[count_] = false;
    values_[count_++] = held;
  }
  const MoxValue* const* Values() const { return values_; }

 private:
  MoxValue* values_[kMoxMaxExprSlots];
  bool made_[kMoxMaxExprSlots];
  uint32_t count_ = 0;
  HeldValues<kMoxMaxExprSlots> held_;
};

// RunFormWords keeping only the values of the substituted parts, in order. A plain read
// that nothing can see shares the variable's bytes, which a later part may then change.
void SubstituteSlots(MoxRuntime* runtime, const MoxExprForm& form, SlotValues& slots) {
  QuietPlainReads quiet;
  for (const MoxFormPart* part : form.parts) {
    if (part->kind == MoxFormPart::Kind::Dollar && part->plainName && quiet.Hold(runtime)) {
      runtime->head = part->after;  // ReadVariable's, with nothing to check
      MoxVar* var = CachedVariable(runtime, part->var, part->name->literal.get());
      slots.Share(var ? var->value.get() : nullptr);
      continue;
    }
    quiet.Forget();
    slots.Add(RunPart(runtime, *part));
    if (runtime->errorState != MoxErrorState::None) return;
  }
  runtime->head = form.list->end;
}

// The substituted text that SubstituteToText would have given.
MoxValuePtr JoinSlots(const MoxFormCommand& list, const MoxValue* const* slots) {
  MoxValuePtr text = NewEmpty();
  uint32_t k = 0;
  for (const MoxFormWord& word : list.words) {
    if (&word != &list.words.front()) MoxValue::AppendChar(text.get(), ' ');
    for (const MoxFormPart& part : word.parts) {
      bool literal = part.kind == MoxFormPart::Kind::Literal;
      MoxValue::AppendValue(text.get(), literal ? part.literal.get() : slots[k++]);
    }
  }
  return text;
}

bool SubstitutionFailed(MoxRuntime* runtime) {
  if (MoxTakeAllocationFailure()) MoxRaiseOutOfMemory(runtime, kMoxPendingPosition);
  return runtime->errorState != MoxErrorState::None;
}

}  // namespace

namespace {

// The reads of an expression whose substituted parts are all plain "$NAME": they run no
// code, so the variables' values may be borrowed until the expression is computed. False
// after one of the reads raised an error.
bool BorrowPlainReads(MoxRuntime* runtime, const MoxExprForm& form, const MoxValue** slots) {
  uint32_t k = 0;
  for (const MoxFormPart* part : form.parts) {
    if (!PassPlainRead(runtime, *part)) return false;
    MoxVar* var = CachedVariable(runtime, part->var, part->name->literal.get());
    slots[k++] = var ? var->value.get() : nullptr;
  }
  return true;
}

__attribute__((noinline)) bool WorkOutLentParts(const MoxRuntime* runtime,
                                                const MoxExprForm& form) {
  bool brackets = false, lent = true;
  for (const MoxFormPart* part : form.parts) {
    if (part->kind == MoxFormPart::Kind::Dollar && part->plainName) continue;
    brackets = true;
    lent = lent && MoxPureBracketReady(runtime, *part);
  }
  form.lentParts = brackets && lent;
  form.lentEpoch = runtime->epoch;
  return form.lentParts;
}

inline __attribute__((always_inline)) bool LentParts(const MoxRuntime* runtime,
                                                     const MoxExprForm& form) {
  return form.lentEpoch == runtime->epoch ? form.lentParts : WorkOutLentParts(runtime, form);
}

// The substituted values of an expression of LentParts, as SubstituteSlots gives them: the
// plain reads borrowed, the brackets run by their programs. False, having done nothing the
// script can see, when a program cannot run; an error (an interrupt heard in a native) is
// then set.
bool LendParts(MoxRuntime* runtime, const MoxExprForm& form, SlotValues& slots) {
  for (const MoxFormPart* part : form.parts) {
    if (part->kind == MoxFormPart::Kind::Dollar) {
      MoxVar* var = CachedVariable(runtime, part->var, part->name->literal.get());
      slots.Lend(var ? var->value.get() : nullptr);
      continue;
    }
    MoxValuePtr value;
    if (!MoxRunPureBracket(runtime, *part, value) || runtime->errorState != MoxErrorState::None)
      return false;
    slots.Add(std::move(value));
  }
  return true;
}

// RunQuietExpression of an expression of LentParts: false, having done nothing the script
// can see, when the parts are not lent now or the expression would raise an error (an
// interrupt heard in a native is the one error left set). The text counts as nested in
// evaluation, as EvaluateFormSlowly counts it: its brackets' expressions may be texts
// nested a million deep, which the usual way then ends with its error.
bool RunLentExpression(MoxRuntime* runtime, const MoxValue* text, const MoxExprForm& form,
                       MoxExprResult& value) {
  if (!LentParts(runtime, form) || !PlainReadsHold(runtime)) return false;
  NestedText nested(text);
  if (nested.TooMuch()) return false;
  SlotValues lent;
  return LendParts(runtime, form, lent) &&
         MoxRunExpression(runtime, form, lent.Values(), value, true) == 1;
}

// EvaluateFormToResult in general: any substituted parts, any state of the runtime.
__attribute__((noinline)) bool EvaluateFormSlowly(MoxRuntime* runtime, const MoxValue* keep,
                                                  const MoxExprForm* form,
                                                  MoxExprResult& result) {
  // Substituting the expression may evaluate code nested in its text, as EvaluateValue does.
  NestedText nested(keep);
  if (nested.TooMuch()) {
    MoxRuntime::RaiseErrorAt(runtime, runtime->head, MOX_TOO_DEEP_MESSAGE);
    return false;
  }
  MoxValuePtr text;
  if (form && LentParts(runtime, *form) && !moxAllocationFailed && QuietReads(runtime) &&
      PlainReadsHold(runtime)) {
    SlotValues lent;
    if (LendParts(runtime, *form, lent)) {
      if (int ran = MoxRunExpression(runtime, *form, lent.Values(), result)) return ran > 0;
      text = JoinSlots(*form->list, lent.Values());
      if (SubstitutionFailed(runtime)) return false;
      return MoxReadExpressionText(runtime, text.get(), result);
    }
    if (runtime->errorState != MoxErrorState::None) return false;
  }
  if (form) {
    const MoxFormCommand& list = *form->list;
    const bool borrow =
        form->plainReads && form->slots > 0 && ReadsPlainVariable(runtime, *form->parts[0]);
    SlotValues owned;
    const MoxValue* borrowed[kMoxMaxExprSlots];
    if (borrow && QuietReads(runtime)) {
      // No check of the reads can fire, and the read position they move would be put
      // back: the values are all there is to it.
      BorrowQuietReads(runtime, *form, borrowed);
    } else {
      ParserPosition position(runtime);
      PointAtList(runtime, keep);
      if (borrow)
        BorrowPlainReads(runtime, *form, borrowed);
      else
        SubstituteSlots(runtime, *form, owned);
    }
    if (SubstitutionFailed(runtime)) return false;
    const MoxValue* const* slots = borrow ? borrowed : owned.Values();
    if (int ran = MoxRunExpression(runtime, *form, slots, result)) return ran > 0;
    text = JoinSlots(list, slots);
  } else {
    text = MoxRuntime::SubstituteToText(runtime, keep);
  }
  if (SubstitutionFailed(runtime)) return false;
  return MoxReadExpressionText(runtime, text.get(), result);
}

// EvaluateExpression after its poll, of a text held alive by the caller, with its
// compiled form when it has one. The commonest case first: plain reads that nothing can
// see, of values that are numbers.
bool EvaluateFormToResult(MoxRuntime* runtime, const MoxValue* keep, const MoxExprForm* form,
                          MoxExprResult& result) {
  if (form && form->plainReads && form->slots > 0 && !moxAllocationFailed &&
      QuietReads(runtime) && ReadsPlainVariable(runtime, *form->parts[0])) {
    const MoxValue* borrowed[kMoxMaxExprSlots];
    BorrowQuietReads(runtime, *form, borrowed);
    if (int ran = MoxRunExpression(runtime, *form, borrowed, result)) return ran > 0;
  }
  return EvaluateFormSlowly(runtime, keep, form, result);
}

// EvaluateExpression up to the value's text: true with `result` set, false after an error.
bool EvaluateToResult(MoxRuntime* runtime, const MoxValue* value, MoxExprResult& result) {
  if (MoxRuntime::CheckInterrupt(runtime)) return false;
  HeldValue held(value);
  return EvaluateFormToResult(runtime, &held, ExprFormOf(runtime, &held), result);
}

}  // namespace

namespace {

// A code of one command that the evaluator runs itself (RunValueExpression and
// RunSimpleAssignment), run as a nested EvaluateCode runs it, without the general loop's
// machinery: the same frame, the same read positions, the same allocation checks. False,
// having done nothing, when the general way must run it.
inline __attribute__((always_inline)) bool RunLoneCommand(MoxRuntime* runtime,
                                                          const MoxCodeForm& form,
                                                          const MoxValue* code, bool keepResult,
                                                          MoxValuePtr& result) {
  const MoxFormCommand& command = *form.lone;
  if (!OwnCommand(command)) return false;
  if (!keepResult && runtime->code && QuickIncrease(runtime, command)) return true;
  if (!runtime->code || runtime->evalDepth <= 0 || runtime->errorState != MoxErrorState::None ||
      !QuietReads(runtime))
    return false;
  EvaluationFrame frame(runtime);
  runtime->code = MoxValue::Data(code);
  runtime->codeLength = MoxValue::Length(code);
  runtime->head = command.start;
  bool done;
  try {
    done = RunOwnCommand(runtime, command, keepResult, result);
  } catch (const std::bad_alloc&) {
    RaiseThrownFailure(runtime, result);
    return true;
  }
  if (!done) return false;
  RaiseAllocationFailure(runtime);
  return true;
}

}  // namespace

namespace {

// Whether every command of the form that has words may be one the evaluator runs itself.
bool OwnCommandsOnly(const MoxCodeForm& form) {
  for (const MoxFormCommand& command : form.commands)
    if (!command.words.empty() && !OwnCommand(command)) return false;
  return !form.commands.empty();
}

// The commands of a code of the evaluator's own commands (OwnCommandsOnly), run in turn
// as RunFormCommands runs them, in one frame, without the general loop's machinery.
// Returns null when the code is done, or the first command not run, from which the
// general loop must go on.
const MoxFormCommand* RunOwnCommands(MoxRuntime* runtime, const MoxCodeForm& form,
                                     const MoxValue* code, bool keepResult,
                                     MoxValuePtr& result) {
  const MoxFormCommand* next = form.commands.data();
  if (!runtime->code || runtime->evalDepth <= 0 || runtime->errorState != MoxErrorState::None)
    return next;
  const MoxFormCommand* end = next + form.commands.size();
  EvaluationFrame frame(runtime);
  runtime->code = MoxValue::Data(code);
  runtime->codeLength = MoxValue::Length(code);
  try {
    for (; next != end; ++next) {
      const MoxFormCommand& command = *next;
      runtime->head = command.start;
      if (runtime->errorState != MoxErrorState::None) return nullptr;
      // The general loop polls here; with nothing to poll for, no poll could fire.
      if (!QuietReads(runtime)) return next;
      if (command.words.empty()) {  // runs nothing, and leaves no result
        result.reset();
        runtime->head = command.next;
        continue;
      }
      const bool wanted = ResultWanted(keepResult, next + 1 == end, false);  // a loop's body
      if (!wanted && command.fast == MoxFormCommand::Fast::Inc &&
          QuickIncreaseCall(runtime, command)) {
        result.reset();
        runtime->head = command.next;
        continue;
      }
      MoxValuePtr made;
      if (!RunOwnCommand(runtime, command, wanted, made)) return next;
      result = std::move(made);
      RaiseAllocationFailure(runtime);
      if (runtime->env->breakRun) return nullptr;
      runtime->head = command.next;
    }
  } catch (const std::bad_alloc&) {
    RaiseThrownFailure(runtime, result);
  }
  return nullptr;
}

// RunFormCommands of one call of simple words (see RunLoneWordsCommand): the words read
// as the general loop reads them, the poll before them having nothing to find; the loop's
// last steps are its allocation check and the positions it moves, which the caller's frame
// puts back.
__attribute__((noinline)) void RunLoneCall(MoxRuntime* runtime, const MoxFormCommand& command,
                                           bool keepResult, MoxValuePtr& result) {
  runtime->head = command.start;
  CallWithSimpleWords(runtime, command, !keepResult, result);
  RaiseAllocationFailure(runtime);
}

// A code of one command that is not the evaluator's own (or that it refused), run as a
// nested EvaluateCode runs it but without that function's own set-up: RunFormCommands from
// that command, in the same frame. False, having done nothing, when EvaluateCode must run
// it (a poll to make, the stack near its end); the commands before it are empty, and with
// nothing to poll for, passing them shows nowhere.
__attribute__((noinline)) bool RunLoneWordsCommand(MoxRuntime* runtime, const MoxCodeForm& form,
                                                   const MoxValue* code, bool keepResult,
                                                   MoxValuePtr& result) {
  if (!runtime->code || runtime->evalDepth <= 0 || runtime->errorState != MoxErrorState::None ||
      !QuietReads(runtime) || MoxStackExhausted())
    return false;
  EvaluationFrame frame(runtime);
  runtime->code = MoxValue::Data(code);
  runtime->codeLength = MoxValue::Length(code);
  const MoxFormCommand& command = *form.lone;
  try {
    if (SimpleCall(command) && CommandFunction(runtime, command.words[0].literal, &command))
      RunLoneCall(runtime, command, keepResult, result);
    else
      RunFormCommands(runtime, form, result, keepResult, false, form.lone);
  } catch (const std::bad_alloc&) {
    RaiseThrownFailure(runtime, result);
  }
  return true;
}

}  // namespace

MoxValuePtr MoxRepeatedCode::Run(MoxRuntime* runtime) {
  if (MoxValue::Length(code) == 0) return nullptr;
  const bool mode = runtime->ignoreEol;
  if (!form || formMode != mode) {
    form = CodeFormOf(runtime, code, true);
    formMode = mode;
    ownOnly = form && !form->lone && OwnCommandsOnly(*form);
  }
  if (ownOnly) {
    MoxValuePtr result;
    const MoxFormCommand* resume = RunOwnCommands(runtime, *form, code, keepResult, result);
    if (!resume) return result;
    return EvaluateCode(runtime, MoxValue::Data(code), MoxValue::Length(code), 0, code, form,
                        keepResult, true, resume);
  }
  // A code of blanks and comments runs nothing, as a nested EvaluateCode would not; that
  // one polls at each empty command, which a command budget counts.
  if (form && form->idle && runtime->code && runtime->evalDepth > 0 && QuietReads(runtime))
    return nullptr;
  if (form && form->lone) {
    MoxValuePtr result;
    if (RunLoneCommand(runtime, *form, code, keepResult, result) ||
        RunLoneWordsCommand(runtime, *form, code, keepResult, result))
      return result;
  }
  return EvaluateCode(runtime, MoxValue::Data(code), MoxValue::Length(code), 0, code, form,
                      keepResult, true);
}

namespace {

// The commonest condition, "$i < $n" of integers, tested with no result made: 1 or 0, or
// -1 when the usual way must run it.
inline __attribute__((always_inline)) int QuickTruth(MoxRuntime* runtime,
                                                  const MoxExprForm* form) {
  if (!form || !form->twoOperands || !form->plainReads || form->slots == 0 ||
      moxAllocationFailed || !QuietReads(runtime) || !ReadsPlainVariable(runtime, *form->parts[0]))
    return -1;
  const MoxValue* borrowed[2];
  BorrowQuietReads(runtime, *form, borrowed);
  int64_t value;
  return MoxRunTwoIntegers(*form, borrowed, value) ? (value != 0 ? 1 : 0) : -1;
}

}  // namespace

int MoxRepeatedCondition::Test(MoxRuntime* runtime) {
  if (MoxRuntime::CheckInterrupt(runtime)) return -1;
  if (!form) form = ExprFormOf(runtime, expression);
  if (int truth = QuickTruth(runtime, form); truth >= 0) return truth;
  MoxExprResult result;
  if (!EvaluateFormToResult(runtime, expression, form, result)) return -1;
  return MoxExprResultTruth(result) ? 1 : 0;
}

MoxValuePtr MoxRunLoop(MoxRuntime* runtime, MoxRepeatedCondition& condition, bool invert,
                       MoxRepeatedCode& code, MoxRepeatedCode* step) {
  MoxValuePtr result;
  while (runtime->errorState == MoxErrorState::None && !runtime->env->breakRun &&
         !MoxRuntime::CheckInterrupt(runtime)) {
    const int truth = condition.Test(runtime);
    if (truth < 0 || runtime->errorState != MoxErrorState::None) return nullptr;
    if ((truth != 0) == invert) break;
    result.reset();  // the last run's result is kept only to be returned
    result = code.Run(runtime);
    if (step) step->Run(runtime);
  }
  return result;
}

MoxValuePtr MoxRuntime::EvaluateExpression(MoxRuntime* runtime, const MoxValue* value) {
  MoxExprResult result;
  if (!EvaluateToResult(runtime, value, result)) return nullptr;
  return MoxExprResultValue(result);
}

int MoxEvaluateCondition(MoxRuntime* runtime, const MoxValue* expression) {
  if (MoxRuntime::CheckInterrupt(runtime)) return -1;
  HeldValue held(expression);
  const MoxExprForm* form = ExprFormOf(runtime, &held);
  if (int truth = QuickTruth(runtime, form); truth >= 0) return truth;
  MoxExprResult result;
  if (!EvaluateFormToResult(runtime, &held, form, result)) return -1;
  return MoxExprResultTruth(result) ? 1 : 0;
}
