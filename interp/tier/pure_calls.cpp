// Programs of brackets that call natives which only read their words (see pure_calls.h).
//
// A program stands for the bracket while three things hold, checked once per run: the
// names it calls find natives that only read their words (bound again whenever the
// runtime's epoch moves on, MoxFormPart::tierEpoch), "$NAME" reads the variable itself
// (Assumed().plainReads, under QuietReads, which the caller checked), and every word a
// native reads as a list has its items kept, so that reading it substitutes nothing. The
// natives then run no code: the variables' values may be lent to them as they are, and a
// failed run may be left to the evaluator to run again, which then fails in its own way.
#include "tier/pure_calls.h"

#include <memory>
#include <new>
#include <vector>

#include "alloc_state.h"
#include "evaluate.h"

namespace {

using moxeval::Assumed;
using moxeval::CachedVariable;
using moxeval::NewEmpty;

// Brackets nested in the words of a program's brackets, at most.
constexpr int kDeepest = 8;
// Words after the name, at most.
constexpr uint32_t kMostWords = kMoxSimpleWords - 1;

struct PureCall {
  struct Word {
    const MoxValue* literal = nullptr;    // a literal word
    const MoxFormPart* read = nullptr;    // a plain "$NAME"
    const MoxFormWord* joined = nullptr;  // literals and plain reads joined ("count_$w")
    std::unique_ptr<PureCall> call;       // a bracket
  };
  const MoxValue* name = nullptr;
  std::vector<Word> words;  // after the name
  // What the name found when the program was bound: a native that only reads its words,
  // or the standard "expr" of one literal word (`expression`), computed as the evaluator
  // computes such a bracket of plain reads.
  MoxNativeProc proc = nullptr;
  MoxReadsOnly reads = MoxReadsOnly::No;
  bool expression = false;
};

}  // namespace

struct MoxPureBracket {
  std::unique_ptr<PureCall> call;  // null: the bracket is no such call
  bool reads = false;              // a word somewhere is a plain read
};

void MoxPureBracketFree::operator()(MoxPureBracket* program) const {
  delete program;
}

namespace {

std::unique_ptr<PureCall> Compile(const MoxFormPart& bracket, int depth, bool& reads) {
  const MoxCodeForm* inner = bracket.inner.get();
  if (depth > kDeepest || !inner || inner->commands.size() != 1) return nullptr;
  const MoxFormCommand& command = inner->commands[0];
  if (command.abandon || !command.literalName || command.words.size() > kMoxSimpleWords)
    return nullptr;
  auto call = std::make_unique<PureCall>();
  call->name = command.words[0].literal;
  call->words.resize(command.words.size() - 1);
  for (std::size_t i = 1; i < command.words.size(); ++i) {
    const MoxFormWord& word = command.words[i];
    PureCall::Word& made = call->words[i - 1];
    if (word.literal) {
      made.literal = word.literal;
      continue;
    }
    if (word.abandon) return nullptr;
    if (word.joined) {
      made.joined = &word;
      reads = true;
      continue;
    }
    if (word.parts.size() != 1) return nullptr;
    const MoxFormPart& part = word.parts[0];
    if (part.kind == MoxFormPart::Kind::Dollar && part.plainName) {
      made.read = &part;
      reads = true;
    } else if (part.kind == MoxFormPart::Kind::Bracket) {
      made.call = Compile(part, depth + 1, reads);
      if (!made.call) return nullptr;
    } else {
      return nullptr;
    }
  }
  return call;
}

bool Bind(const MoxRuntime* runtime, PureCall& call) {
  const MoxFunc* function = MoxRuntime::FindFunction(runtime, MoxValue::TextView(call.name));
  if (!function || !function->proc) return false;
  call.expression = function->standard == MoxStandardNative::Expr && call.words.size() == 1 &&
                    call.words[0].literal;
  if (call.expression) return true;
  if (function->readsOnly == MoxReadsOnly::No) return false;
  if (function->readsOnly == MoxReadsOnly::OneVariable &&
      (call.words.size() != 1 || !Assumed(runtime).unobserved))
    return false;
  if (function->writesWith) {  // it reads only under a literal first word other than that one
    if (!call.words.empty() && (!call.words[0].literal ||
                                MoxValue::TextView(call.words[0].literal) == function->writesWith))
      return false;
  }
  call.proc = function->proc;
  call.reads = function->readsOnly;
  for (PureCall::Word& word : call.words)
    if (word.call && !Bind(runtime, *word.call)) return false;
  return true;
}

// Whether reading the text as a list substitutes nothing: its items are kept, or it is
// empty.
bool ItemsKept(const MoxValue* text) {
  return !text->buffer || text->buffer->length == 0 || MoxKeptItems(text);
}

bool ListsKept(MoxReadsOnly reads, uint32_t argc, const MoxValue* const* argv) {
  if (reads == MoxReadsOnly::Texts || reads == MoxReadsOnly::OneVariable || argc == 0)
    return true;
  const uint32_t lists = reads == MoxReadsOnly::Lists ? argc : 1;
  for (uint32_t i = 0; i < lists; ++i)
    if (!ItemsKept(argv[i])) return false;
  return true;
}

// The results of a call's bracket words, held until the call is done.
class MadeWords {
 public:
  MadeWords() = default;
  ~MadeWords() {
    for (uint32_t i = 0; i < count_; ++i) MoxValue::Free(values_[i]);
  }
  MadeWords(const MadeWords&) = delete;
  MadeWords& operator=(const MadeWords&) = delete;
  // The word's value: the result, or `empty` for an empty one.
  const MoxValue* Hold(MoxValuePtr result, const MoxValue* empty) {
    if (!result) return empty;
    values_[count_] = result.release();
    return values_[count_++];
  }

 private:
  MoxValue* values_[kMostWords];
  uint32_t count_ = 0;
};

// The call's result in `out` (null for an empty one); false when the evaluator must run
// the bracket: a list word would substitute, or a native failed.
bool Run(MoxRuntime* runtime, const PureCall& call, MoxValuePtr& out);

// A call of "expr" (PureCall::expression), out of Run's way.
__attribute__((noinline)) bool RunExpression(MoxRuntime* runtime, const PureCall& call,
                                             MoxValuePtr& out) {
  out = moxeval::PlainExpressionValue(runtime, call.words[0].literal);
  return out != nullptr;
}

inline bool RunAny(MoxRuntime* runtime, const PureCall& call, MoxValuePtr& out) {
  return call.expression ? RunExpression(runtime, call, out) : Run(runtime, call, out);
}

bool Run(MoxRuntime* runtime, const PureCall& call, MoxValuePtr& out) {
  const auto argc = static_cast<uint32_t>(call.words.size());
  const MoxValue* argv[kMostWords];
  MadeWords made;
  const MoxValue* empty = runtime->emptyValue.get();
  for (uint32_t i = 0; i < argc; ++i) {
    const PureCall::Word& word = call.words[i];
    if (word.literal) {
      argv[i] = word.literal;
    } else if (word.read) {
      MoxVar* var = CachedVariable(runtime, word.read->var, word.read->name->literal.get());
      argv[i] = var && var->value ? var->value.get() : empty;
    } else if (word.joined) {
      argv[i] = made.Hold(moxeval::JoinedPlainReads(runtime, *word.joined), empty);
      if (moxAllocationFailed) return false;
    } else {
      MoxValuePtr result;
      if (!RunAny(runtime, *word.call, result)) return false;
      argv[i] = made.Hold(std::move(result), empty);
    }
  }
  if (!ListsKept(call.reads, argc, argv)) return false;
  runtime->resultDropped = false;
  try {
    out = call.proc(runtime, argc, argv);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return runtime->errorState == MoxErrorState::None && !moxAllocationFailed;
}

// After a run that did not finish: whatever a native raised is taken back, for the
// evaluator's run to raise, except an interrupt, which ends the run here as it would have
// there (true: the bracket is done).
bool TakeBack(MoxRuntime* runtime, MoxValuePtr& result) {
  if (runtime->interrupted) {
    result = NewEmpty();
    return true;
  }
  MoxTakeAllocationFailure();
  runtime->errorState = MoxErrorState::None;
  runtime->outOfMemory = false;
  return false;
}

}  // namespace

bool MoxBindPureBracket(const MoxRuntime* runtime, const MoxFormPart& part) {
  part.tierEpoch = runtime->epoch;
  part.tierReady = false;
  if (part.kind != MoxFormPart::Kind::Bracket) return false;
  if (!part.tier) {
    part.tier.reset(new (std::nothrow) MoxPureBracket);
    if (!part.tier) return false;
    try {
      part.tier->call = Compile(part, 0, part.tier->reads);
    } catch (const std::bad_alloc&) {
      part.tier->call.reset();
    }
  }
  part.tierReady = part.tier->call && Bind(runtime, *part.tier->call);
  return part.tierReady;
}

bool MoxRunPureBracket(MoxRuntime* runtime, const MoxFormPart& part, MoxValuePtr& result) {
  const MoxPureBracket& program = *part.tier;
  if (moxAllocationFailed || (program.reads && !Assumed(runtime).plainReads)) return false;
  MoxValuePtr value;
  if (!RunAny(runtime, *program.call, value)) return TakeBack(runtime, result);
  result = value ? std::move(value) : NewEmpty();
  return true;
}
