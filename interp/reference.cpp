// The reference evaluator: one recursive machine that reads words, substitutes bracketed
// commands and dollar references as it goes, and calls functions. Plain mode runs every
// text this way; the replay of recorded forms (eval.cpp) runs what it was recorded from
// exactly as this does, and falls back to it wherever it cannot.
//
// All parser state lives in the runtime (code, codeLength, head, ignoreEol); every entry
// saves what it changes and restores it on the way out, so natives may evaluate code from
// anywhere. Code is borrowed: whoever starts an evaluation keeps the text alive, and the
// evaluator holds a reference to every value it evaluates (a function may redefine itself
// while its body runs).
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
#include "parse_steps.h"
#include "stack_guard.h"
#include "text.h"
#include "work_poll.h"

using namespace moxeval;
using moxparse::AtEndOfCommand;
using moxparse::ByteAt;
using moxparse::Escape;
using moxparse::ParseBare;
using moxparse::ParseBraced;
using moxparse::SkipToCloser;
using moxparse::WalkWhile;

namespace {

// A quoted part: escapes apply, dollar references and brackets are substituted.
MoxValuePtr ParseQuoted(MoxRuntime* runtime) {
  MoxValuePtr part = NewEmpty();
  moxparse::AppendQuoted(runtime, part.get());
  return part;
}

// Calls a native. An allocation that throws inside it (a library container that cannot
// grow) becomes the script error "out of memory" here, at the boundary it would cross.
MoxValuePtr CallNative(MoxRuntime* runtime, MoxNativeProc proc, uint32_t argc,
                       const MoxValue* const* argv) {
  try {
    return proc(runtime, argc, argv);
  } catch (const std::bad_alloc&) {
    MoxRaiseOutOfMemory(runtime, kMoxPendingPosition);
    return nullptr;
  }
}

void RaiseWithName(MoxRuntime* runtime, const char* prefix, std::string_view name) {
  try {
    std::string message(prefix);
    message.append(name.substr(0, MOX_MESSAGE_NAME_LENGTH));
    if (name.size() > MOX_MESSAGE_NAME_LENGTH) message.append("...");
    MoxRuntime::RaiseErrorAt(runtime, runtime->head, message.c_str());
  } catch (const std::bad_alloc&) {
    MoxRaiseOutOfMemory(runtime, runtime->head);
  }
}

// Counts a running catcher and the bytes of its "args" for as long as it runs.
class CatcherDepth {
 public:
  explicit CatcherDepth(MoxRuntime* runtime) : runtime_(runtime) { ++runtime->catcherDepth; }
  ~CatcherDepth() {
    --runtime_->catcherDepth;
    runtime_->catcherBytes -= bytes_;
  }
  CatcherDepth(const CatcherDepth&) = delete;
  CatcherDepth& operator=(const CatcherDepth&) = delete;
  void Hold(const MoxValue* args) {
    bytes_ = MoxValue::Length(args);
    runtime_->catcherBytes += bytes_;
  }

 private:
  MoxRuntime* runtime_;
  uint64_t bytes_ = 0;
};

// The words as one quoted list text, as "args" receives them.
MoxValuePtr QuotedWords(uint32_t count, const MoxValue* const* words) {
  MoxListPtr list = MoxList::Create();
  if (!list || !MoxList::Reserve(list.get(), count)) return nullptr;
  for (uint32_t i = 0; i < count; ++i) MoxList::Append(list.get(), MoxValue::Clone(words[i]));
  return MoxList::ToText(list.get(), true);
}

MoxValuePtr RunCatcher(MoxRuntime* runtime, uint32_t count, const MoxValue* const* words) {
  CatcherDepth depth(runtime);
  MoxValuePtr code = MoxValue::Clone(runtime->catcher.get());
  PushedEnv env(runtime);
  if (!env.get()) return nullptr;
  env.get()->catcherFor = words[0];
  MoxValuePtr args = QuotedWords(count, words);
  depth.Hold(args.get());
  MoxRuntime::AssignVariable(runtime, "args", args.get(), MoxAssignMode::NewLocal);
  return EvaluateText(runtime, code.get(), 1);
}

// One argument whose text (up to a zero byte) is "args".
bool TakesArgsList(const MoxFunc* function) {
  if (MoxList::Count(function->argNames.get()) != 1) return false;
  const MoxValue* name = function->argNames->items[0];
  const uint32_t length = MoxValue::Length(name);
  const char* text = MoxValue::Data(name);
  return length >= 4 && std::memcmp(text, "args", 4) == 0 && (length == 4 || text[4] == 0);
}

MoxValuePtr CallScriptFunction(MoxRuntime* runtime, MoxFunc* function, uint32_t count,
                               const MoxValue* const* words) {
  HeldValue code(function->code.get());
  PushedEnv env(runtime);
  if (!env.get()) return nullptr;
  env.get()->func = function;
  if (TakesArgsList(function)) {
    MoxValuePtr args = QuotedWords(count, words);
    MoxRuntime::AssignVariable(runtime, "args", args.get(), MoxAssignMode::NewLocal);
  } else {
    const MoxList* names = function->argNames.get();
    // What AssignVariable does for a new local, which no callback sees: a fresh variable
    // for every non-empty name.
    for (uint32_t i = 0; i < MoxList::Count(names); ++i) {
      const MoxValue* given = i + 1 < count ? words[i + 1] : runtime->emptyValue.get();
      std::string_view name = MoxValue::TextView(names->items[i]);
      if (!name.empty()) MoxCreateVariable(env.get(), name, MoxValue::Clone(given));
    }
  }
  return MoxRuntime::EvaluateValue(runtime, &code, 1);
}

}  // namespace

namespace moxeval {

MoxValuePtr EvaluateText(MoxRuntime* runtime, const MoxValue* code, int functionLevel) {
  MoxValuePtr keep = MoxValue::Clone(code);
  std::string_view text = MoxValue::TextView(keep.get());
  if (text.empty()) return MoxRuntime::Evaluate(runtime, "", 0, functionLevel);
  // A whole text is evaluated as the value it is, which carries its origin and forms.
  if (text.size() == MoxValue::Length(keep.get()))
    return MoxRuntime::EvaluateValue(runtime, keep.get(), functionLevel);
  return MoxRuntime::Evaluate(runtime, text.data(), static_cast<uint32_t>(text.size()),
                              functionLevel);
}


// NativeReturned's way out of line.
__attribute__((noinline)) void RaiseFailureInstead(MoxRuntime* runtime, uint32_t head) {
  runtime->errorState = MoxErrorState::None;
  MoxRaiseOutOfMemory(runtime, head);
}

// CommandFunction's lookup, out of line.
__attribute__((noinline)) MoxFunc* LookUpFunction(MoxRuntime* runtime, const MoxValue* name,
                                                 const MoxFormCommand* form) {
  MoxFunc* function = MoxRuntime::FindFunction(runtime, MoxValue::TextView(name));
  if (form && form->literalName) {
    form->function = function;
    form->functionEpoch = runtime->epoch;
  }
  return function;
}

MoxValuePtr ExecuteCommand(MoxRuntime* runtime, uint32_t count, const MoxValue* const* words,
                           const MoxFormCommand* form, bool dropped) {
  const MoxValue* nameWord = words[0];
  MoxFunc* function = CommandFunction(runtime, nameWord, form);
  if (!function) {
    std::string_view name = MoxValue::TextView(nameWord);
    if (MoxValue::Length(nameWord) == 0) return nullptr;
    if (!runtime->catcher) {
      RaiseWithName(runtime, "unknown function ", name);
      return nullptr;
    }
    if (runtime->catcherDepth >= MAX_CATCHER_DEPTH || runtime->catcherBytes > MAX_CATCHER_BYTES) {
      RaiseWithName(runtime, "catcher limit reached while trying to call unknown function ", name);
      return nullptr;
    }
    return RunCatcher(runtime, count, words);
  }
  if (function->proc) {
    uint32_t head = runtime->head;
    runtime->resultDropped = dropped;
    return NativeReturned(runtime, head, CallNative(runtime, function->proc, count - 1, words + 1));
  }
  return CallScriptFunction(runtime, function, count, words);
}

void RaiseThrownFailure(MoxRuntime* runtime, MoxValuePtr& result) {
  result.reset();
  MoxTakeAllocationFailure();
  MoxRaiseOutOfMemory(runtime, runtime->head);
}

}  // namespace moxeval

namespace {

// A comment at head: to the end of its line, or a block comment to its closing "##". Out
// of line, with SkipBlanks, so that the usual single blank costs SkipSpace no registers.
__attribute__((noinline)) void SkipComment(MoxRuntime* runtime) {
  const bool block =
      ByteAt(runtime, runtime->head + 1) == '#' && ByteAt(runtime, runtime->head + 2) != '#';
  if (!block) {
    runtime->head =
        WalkWhile(runtime, runtime->head, [](unsigned char b) { return !MoxIsEndOfCommand(b); });
    return;
  }
  runtime->head += 2;
  bool closed = false;
  while (runtime->head < runtime->codeLength && !closed) {
    runtime->head = WalkWhile(runtime, runtime->head, [](unsigned char b) { return b != '#'; });
    if (runtime->head >= runtime->codeLength) break;
    closed = ByteAt(runtime, runtime->head) == '#' && ByteAt(runtime, runtime->head + 1) == '#' &&
             ByteAt(runtime, runtime->head + 2) != '#';
    runtime->head += closed ? 2 : 1;
  }
  if (!closed && !runtime->interrupted) runtime->unterminated = true;
}

// A run of blanks at head, which may be megabytes long; a list's lines are blanks too.
__attribute__((noinline)) void SkipBlanks(MoxRuntime* runtime) {
  const bool lines = runtime->ignoreEol;
  runtime->head = WalkWhile(runtime, runtime->head, [lines](unsigned char b) {
    return MoxIsBlank(b) && (lines || !MoxIsEndOfCommand(b));
  });
}

}  // namespace

void MoxRuntime::SkipSpace(MoxRuntime* runtime) {
  while (runtime->head < runtime->codeLength) {
    unsigned char byte = ByteAt(runtime, runtime->head);
    if (byte == '#') {
      SkipComment(runtime);
    } else if (byte == '\\' && MoxIsEndOfCommand(ByteAt(runtime, runtime->head + 1))) {
      ++runtime->head;
      while (runtime->head < runtime->codeLength &&
             MoxIsEndOfCommand(ByteAt(runtime, runtime->head)))
        ++runtime->head;
      if (runtime->head >= runtime->codeLength) runtime->unterminated = true;
    } else if (MoxIsEndOfCommand(byte) && !runtime->ignoreEol) {
      return;
    } else if (MoxIsBlank(byte) || MoxIsEndOfCommand(byte)) {
      ++runtime->head;  // most runs are one blank
      if (MoxIsBlank(ByteAt(runtime, runtime->head))) SkipBlanks(runtime);
    } else {
      return;
    }
  }
}

MoxValuePtr MoxRuntime::ParseWord(MoxRuntime* runtime) {
  SkipSpace(runtime);
  switch (ByteAt(runtime, runtime->head)) {
    case '$':
      return SubstituteDollar(runtime);
    case '{':
      return ParseBraced(runtime);
    case '[':
      return SubstituteBracket(runtime);
    case '"':
    case '\'':
      return ParseQuoted(runtime);
    default:
      return ParseBare(runtime);
  }
}

MoxValuePtr MoxRuntime::SubstituteDollar(MoxRuntime* runtime) {
  ++runtime->head;
  if (runtime->parseOnly) return ParseWord(runtime);
  // "$$$...x" nests name reads before any evaluation starts.
  if (MoxStackExhausted()) {
    RaiseErrorAt(runtime, runtime->head, MOX_TOO_DEEP_MESSAGE);
    return NewEmpty();
  }
  MoxValuePtr name = ParseWord(runtime);
  MoxValuePtr command = MoxValue::FromText(std::string_view(runtime->dollarPrefix));
  MoxValue::AppendValue(command.get(), name.get());
  return EvaluateValue(runtime, command.get(), 0);
}

MoxValuePtr MoxRuntime::SubstituteBracket(MoxRuntime* runtime) {
  bool savedIgnoreEol = runtime->ignoreEol;
  runtime->ignoreEol = false;
  uint32_t start = runtime->head + 1;
  uint32_t end = SkipToCloser(runtime, '[', ']');
  // The bracketed text is evaluated in place: the code around it stays alive meanwhile.
  moxparse::CloserScope closers(runtime, runtime->code + start, end - start, '[', ']');
  MoxValuePtr result = end > start && !runtime->parseOnly && !runtime->interrupted
                           ? Evaluate(runtime, runtime->code + start, end - start, 0)
                           : NewEmpty();
  runtime->ignoreEol = savedIgnoreEol;
  return result;
}

MoxListPtr MoxRuntime::ParseCommand(MoxRuntime* runtime) {
  MoxListPtr words = MoxList::Create();
  if (!words) return nullptr;
  SkipSpace(runtime);
  MoxWorkPoll poll(runtime);  // a list's words may be millions
  while (runtime->head < runtime->codeLength && !AtEndOfCommand(runtime) &&
         runtime->errorState == MoxErrorState::None && !poll.Step()) {
    MoxValuePtr word = NewEmpty();
    for (MoxWorkPoll parts(runtime);;) {  // a word's parts may be millions too
      uint32_t before = runtime->head;
      MoxValuePtr part = ParseWord(runtime);
      if (runtime->head == before) return nullptr;  // an unbalanced closer: abandon
      MoxValue::AppendValue(word.get(), part.get());
      if (parts.Step()) runtime->head = runtime->codeLength;  // the run is ending
      if (runtime->head >= runtime->codeLength || runtime->errorState != MoxErrorState::None) break;
      unsigned char next = ByteAt(runtime, runtime->head);
      if (MoxIsEndOfCommand(next) || MoxIsBlank(next)) break;
    }
    SkipSpace(runtime);
    MoxList::Append(words.get(), std::move(word));
  }
  return words;
}

MoxValuePtr MoxRuntime::CallFunction(MoxRuntime* runtime, const char* name, uint32_t count,
                                     const MoxValue* const* values) {
  MoxFunc* function = FindFunction(runtime, name ? name : "");
  if (!function) return nullptr;
  MoxValuePtr result;
  if (function->proc) {
    result = CallNative(runtime, function->proc, count, values);
  } else {
    MoxValuePtr code = MoxValue::Clone(function->code.get());
    PushedEnv env(runtime);
    if (!env.get()) return NewEmpty();
    env.get()->func = function;
    if (TakesArgsList(function)) {
      MoxListPtr list = MoxList::Create();
      for (uint32_t i = 0; i < count; ++i) MoxList::Append(list.get(), MoxValue::Clone(values[i]));
      MoxValuePtr args = MoxList::ToText(list.get(), false);
      AssignVariable(runtime, "args", args.get(), MoxAssignMode::NewLocal);
    } else {
      const MoxList* names = function->argNames.get();
      for (uint32_t i = 0; i < MoxList::Count(names); ++i)
        AssignVariable(runtime, MoxValue::TextView(names->items[i]),
                       i < count ? values[i] : nullptr, MoxAssignMode::NewLocal);
    }
    result = EvaluateValue(runtime, code.get(), 1);
  }
  // Null means "no such function"; an empty result is an empty value.
  return result ? std::move(result) : NewEmpty();
}

bool MoxRuntime::IsComplete(MoxRuntime* runtime, const char* code, uint32_t length) {
  const char* savedCode = runtime->code;
  uint32_t savedLength = runtime->codeLength, savedHead = runtime->head;
  bool savedIgnoreEol = runtime->ignoreEol;
  MoxErrorState savedError = runtime->errorState;
  runtime->errorState = MoxErrorState::None;
  // An interrupt that ended the last run is no interrupt of this parse, whose walks stop
  // early on one; an interrupt heard now stays for the next run.
  bool savedInterrupted = runtime->interrupted;
  runtime->interrupted = false;
  runtime->code = code;
  runtime->codeLength = length;
  runtime->head = 0;
  runtime->ignoreEol = false;
  runtime->parseOnly = true;
  runtime->unterminated = false;
  // Read command after command as the evaluation loop would, running none of them.
  SkipSpace(runtime);
  while (runtime->head < runtime->codeLength) {
    MoxListPtr words = ParseCommand(runtime);
    if (!words) break;  // a stray closer: evaluation would stop there too
    SkipSpace(runtime);
    while (AtEndOfCommand(runtime)) ++runtime->head;
    SkipSpace(runtime);
  }
  bool complete = !runtime->unterminated;
  runtime->parseOnly = false;
  runtime->interrupted = runtime->interrupted || savedInterrupted;
  runtime->errorState = savedError;
  runtime->code = savedCode;
  runtime->codeLength = savedLength;
  runtime->head = savedHead;
  runtime->ignoreEol = savedIgnoreEol;
  return complete;
}
