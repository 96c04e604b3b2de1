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

}  // namespace moxparse
