// The parser's single steps (parse_steps.h).
#include <cstring>
#include <string_view>
#include <vector>

#include "debug.h"
#include "mox.h"
#include "parse_steps.h"
#include "stack_guard.h"
#include "text.h"
#include "work_poll.h"

namespace moxparse {

char Escape(unsigned char byte) {
  switch (byte) {
    case '0':
      return 0;
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'c':
      return '}';
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'o':
      return '{';
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    default:
      return static_cast<char>(byte);
  }
}

namespace {

// The opening and closing bytes of a text in order, each found with the C library's search
// (texts may be megabytes long, and brackets in them few).
class BracketBytes {
 public:
  BracketBytes(const char* text, uint32_t from, uint32_t end, char open, char close)
      : text_(text), end_(end), open_(open), close_(close),
        nextOpen_(Find(open, from)), nextClose_(Find(close, from)) {}
  // The next one at or after where the last was: false at the end of the text.
  bool Next(uint32_t& at, bool& opens) {
    if (nextOpen_ >= end_ && nextClose_ >= end_) return false;
    opens = nextOpen_ < nextClose_;
    at = opens ? nextOpen_ : nextClose_;
    if (opens)
      nextOpen_ = Find(open_, at + 1);
    else
      nextClose_ = Find(close_, at + 1);
    return true;
  }

 private:
  uint32_t Find(char byte, uint32_t from) const {
    if (from >= end_) return end_;
    const void* found = std::memchr(text_ + from, byte, end_ - from);
    return found ? static_cast<uint32_t>(static_cast<const char*>(found) - text_) : end_;
  }
  const char* text_;
  uint32_t end_;
  char open_, close_;
  uint32_t nextOpen_, nextClose_;
};

// The innermost scope of this thread; a nested runtime on the same thread reads other
// texts, which no scope covers.
thread_local const CloserScope* innermostScope = nullptr;
// Texts shorter than this are scanned again at no great cost.
constexpr uint32_t kRecordedScan = 4096;

}  // namespace

CloserScope::CloserScope(MoxRuntime* runtime, const char* text, uint32_t length, char open,
                         char close) {
  if (length < kRecordedScan || Covering(text, open)) return;
  std::vector<uint32_t> pending;  // openers not yet closed, as ordinals
  BracketBytes brackets(text, 0, length, open, close);
  MoxWorkPoll poll(runtime);  // an interrupted scan leaves no scope: the run is ending
  uint32_t i = 0;
  for (bool opens = false; brackets.Next(i, opens);) {
    if (poll.Step()) return;
    if (opens) {
      pending.push_back(static_cast<uint32_t>(openers_.size()));
      openers_.push_back(i);
      closers_.push_back(length);
    } else if (!pending.empty()) {
      closers_[pending.back()] = i;
      pending.pop_back();
    }
  }
  if (openers_.empty()) return;
  text_ = text;
  length_ = length;
  open_ = open;
  outer_ = innermostScope;
  innermostScope = this;
  installed_ = true;
}

CloserScope::~CloserScope() {
  if (installed_) innermostScope = outer_;
}

const CloserScope* CloserScope::Covering(const char* at, char open) {
  for (const CloserScope* scope = innermostScope; scope; scope = scope->outer_)
    if (scope->open_ == open && at >= scope->text_ && at < scope->text_ + scope->length_)
      return scope;
  return nullptr;
}

const char* CloserScope::CloserOf(const char* at) const {
  auto offset = static_cast<uint32_t>(at - text_);
  auto found = std::lower_bound(openers_.begin(), openers_.end(), offset);
  return text_ + closers_[static_cast<std::size_t>(found - openers_.begin())];
}

uint32_t SkipToCloser(MoxRuntime* runtime, char open, char close) {
  const char* at = runtime->code + runtime->head;
  if (const CloserScope* scope = CloserScope::Covering(at, open)) {
    // Every opener inside a recorded text was recorded, so this one is among them.
    const char* closer = scope->CloserOf(at);
    auto offset = static_cast<uint64_t>(closer - runtime->code);
    if (offset < runtime->codeLength) {
      runtime->head = static_cast<uint32_t>(offset) + 1;
      return static_cast<uint32_t>(offset);
    }
    runtime->head = runtime->codeLength;
    runtime->unterminated = true;
    return runtime->codeLength;
  }
  int depth = 1;
  BracketBytes brackets(runtime->code, runtime->head + 1, runtime->codeLength, open, close);
  MoxWorkPoll poll(runtime);  // megabytes of brackets take a while to walk
  uint32_t next = 0;
  for (bool opens = false; brackets.Next(next, opens);) {
    if (poll.Step()) break;
    if (opens) {
      ++depth;
    } else if (--depth == 0) {
      runtime->head = next + 1;
      return next;
    }
  }
  runtime->head = runtime->codeLength;
  runtime->unterminated = !runtime->interrupted;
  return runtime->codeLength;
}

void AppendQuoted(MoxRuntime* runtime, MoxValue* part) {
  const char quote = runtime->code[runtime->head++];
  uint32_t run = runtime->head;  // start of bytes not yet appended
  auto flush = [&] { MoxValue::AppendBytes(part, runtime->code + run, runtime->head - run); };
  while (runtime->head < runtime->codeLength) {
    const char byte = runtime->code[runtime->head];
    if (byte == '$' || byte == '[') {
      flush();
      MoxValuePtr inner = byte == '$' ? MoxRuntime::SubstituteDollar(runtime)
                                      : MoxRuntime::SubstituteBracket(runtime);
      MoxValue::AppendValue(part, inner.get());
      run = runtime->head;
    } else if (byte == '\\') {
      flush();
      run = ++runtime->head;
      if (runtime->head >= runtime->codeLength) break;  // a lone backslash at the end adds nothing
      MoxValue::AppendChar(part, Escape(ByteAt(runtime, runtime->head)));
      run = ++runtime->head;
    } else if (byte == quote) {
      flush();
      ++runtime->head;
      return;
    } else {
      ++runtime->head;
    }
  }
  flush();
  runtime->unterminated = true;
}

namespace {

// The text of the braced part at head, which is left past the closer.
std::string_view BracedText(MoxRuntime* runtime) {
  const uint32_t start = runtime->head + 1;
  const uint32_t end = SkipToCloser(runtime, '{', '}');
  return {runtime->code + start, end - start};
}

// The text of the bare part at head, which is left past it.
std::string_view BareText(MoxRuntime* runtime) {
  const uint32_t start = runtime->head;
  runtime->head = WalkBare(runtime, start);
  return {runtime->code + start, runtime->head - start};
}

}  // namespace

MoxValuePtr ParseBraced(MoxRuntime* runtime) {
  const std::string_view text = BracedText(runtime);
  MoxValuePtr value = MoxValue::FromBytes(text.data(), text.size());
  // A code cut from a text with an origin keeps it, for the debug hook.
  if (runtime->debugHook && !text.empty())
    MoxRuntime::SetOrigin(value.get(), moxeval::OriginAt(runtime, text.data()));
  return value;
}

// A bare part: up to a blank, a special byte or the end; may be empty.
MoxValuePtr ParseBare(MoxRuntime* runtime) {
  const std::string_view text = BareText(runtime);
  return MoxValue::FromBytes(text.data(), text.size());
}

void AppendPlainPart(MoxRuntime* runtime, MoxValue* word) {
  switch (ByteAt(runtime, runtime->head)) {
    case '{': {
      const std::string_view text = BracedText(runtime);
      MoxValue::AppendBytes(word, text.data(), text.size());
      return;
    }
    case '"':
    case '\'':
      AppendQuoted(runtime, word);
      return;
    default: {
      const std::string_view text = BareText(runtime);
      MoxValue::AppendBytes(word, text.data(), text.size());
    }
  }
}

}  // namespace moxparse
