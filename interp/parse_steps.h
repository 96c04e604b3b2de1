// The parser's single steps, shared by the evaluator and the recording of code forms so
// that both read a text in exactly the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "mox.h"
#include "text.h"
#include "work_poll.h"

namespace moxparse {

// The byte at `position` of the code, or 0 past its end.
inline unsigned char ByteAt(const MoxRuntime* runtime, uint32_t position) {
  return position < runtime->codeLength ? static_cast<unsigned char>(runtime->code[position]) : 0;
}

// Where the run of bytes for which `goes` holds, from `at`, ends: at the first other byte
// or the end of the code. A run megabytes long (a word, blanks, a comment) is walked in
// chunks with a poll of the interrupt after each; once one is heard the rest of the code
// is passed over, as SkipToCloser passes it over: the run is ending.
template <typename Goes>
uint32_t WalkWhile(MoxRuntime* runtime, uint32_t at, Goes goes) {
  const auto* code = reinterpret_cast<const unsigned char*>(runtime->code);
  const uint32_t end = runtime->codeLength;
  for (MoxWorkPoll poll(runtime);;) {
    const uint32_t stop =
        at < end && end - at > MoxWorkPoll::kScanChunk ? at + MoxWorkPoll::kScanChunk : end;
    while (at < stop && goes(code[at])) ++at;
    if (at < stop || stop == end) return at;
    if (poll.Scanned()) return end;
  }
}

// The end of the bare part at `at`.
inline uint32_t WalkBare(MoxRuntime* runtime, uint32_t at) {
  return WalkWhile(runtime, at, [](unsigned char byte) { return !MoxEndsBare(byte); });
}

inline bool AtEndOfCommand(const MoxRuntime* runtime) {
  return !runtime->ignoreEol && runtime->head < runtime->codeLength &&
         MoxIsEndOfCommand(ByteAt(runtime, runtime->head));
}
// Skips the opening byte at head and finds its matching closer, counting only `open` and
// `close`. Returns the end of the enclosed text and leaves head past the closer (or at the
// end of the code when there is none).
uint32_t SkipToCloser(MoxRuntime* runtime, char open, char close);

// Where the closers of a long bracketed text's own brackets are, found in one pass, so
// that brackets nested a million deep are not each scanned to their end again (which
// would make the nesting quadratic). While a scope lives, SkipToCloser answers from it
// for any opener inside the text; the text must stay alive and unchanged meanwhile, as a
// bracket being evaluated or recorded in place does.
class CloserScope {
 public:
  // Records the text of `length` bytes at `text` when it is long enough to be worth it
  // and no scope already covers it; polls the runtime's interrupt meanwhile.
  CloserScope(MoxRuntime* runtime, const char* text, uint32_t length, char open, char close);
  ~CloserScope();
  CloserScope(const CloserScope&) = delete;
  CloserScope& operator=(const CloserScope&) = delete;
  // The scope covering the opener at `at`, or null.
  static const CloserScope* Covering(const char* at, char open);
  // The closer's address of the opener at `at` (which the scope covers), or the end of the
  // text when it has none.
  const char* CloserOf(const char* at) const;

 private:
  const char* text_ = nullptr;
  uint32_t length_ = 0;
  char open_ = 0;
  std::vector<uint32_t> openers_;  // offsets of the openers, ascending
  std::vector<uint32_t> closers_;  // offset of each one's closer, or length_ for none
  const CloserScope* outer_ = nullptr;
  bool installed_ = false;
};
// A braced part: everything up to the matching closing brace, uninterpreted.
MoxValuePtr ParseBraced(MoxRuntime* runtime);
// A bare part: up to a blank, a special byte or the end; may be empty.
MoxValuePtr ParseBare(MoxRuntime* runtime);
// The quoted part at head (opened by either quote byte), appended to `part`: escapes
// apply, dollar references and brackets are substituted.
void AppendQuoted(MoxRuntime* runtime, MoxValue* part);
// A braced, quoted or bare part at head that substitutes nothing, appended to `word` as
// ParseWord would read it, without a value of its own (a list item's escaped braces make
// words of millions of parts).
void AppendPlainPart(MoxRuntime* runtime, MoxValue* word);
// The byte a backslash escape in a quoted part stands for.
char Escape(unsigned char byte);

// Saves where the parser reads (and whether ends of lines end commands) and restores it on
// every way out.
class ParserPosition {
 public:
  explicit ParserPosition(MoxRuntime* runtime)
      : runtime_(runtime),
        code_(runtime->code),
        length_(runtime->codeLength),
        head_(runtime->head),
        ignoreEol_(runtime->ignoreEol) {}
  ~ParserPosition() {
    runtime_->code = code_;
    runtime_->codeLength = length_;
    runtime_->head = head_;
    runtime_->ignoreEol = ignoreEol_;
  }
  ParserPosition(const ParserPosition&) = delete;
  ParserPosition& operator=(const ParserPosition&) = delete;

 private:
  MoxRuntime* runtime_;
  const char* code_;
  uint32_t length_;
  uint32_t head_;
  bool ignoreEol_;
};

}  // namespace moxparse
