// The parser's single steps, shared by the evaluator and the recording of code forms so
// that both read a text in exactly the same way.
#pragma once

#include <cstdint>

#include "mox.h"

namespace moxparse {

unsigned char ByteAt(const MoxRuntime* runtime, uint32_t position);
bool AtEndOfCommand(const MoxRuntime* runtime);
// Skips the opening byte at head and finds its matching closer, counting only `open` and
// `close`. Returns the end of the enclosed text and leaves head past the closer (or at the
// end of the code when there is none).
uint32_t SkipToCloser(MoxRuntime* runtime, char open, char close);
// A braced part: everything up to the matching closing brace, uninterpreted.
MoxValuePtr ParseBraced(MoxRuntime* runtime);
// A bare part: up to a blank, a special byte or the end; may be empty.
MoxValuePtr ParseBare(MoxRuntime* runtime);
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
