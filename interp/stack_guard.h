// How much stack the running thread has left, so that runaway nesting in scripts becomes
// an error instead of a crash.
#pragma once

#include <cstddef>

// True when the calling thread's stack is close to its end: less than a safety margin
// (1 MiB, or a quarter of a small stack) remains below the caller's frame. The bounds are
// read once per thread from the thread's own attributes.
bool MoxStackExhausted();
// True when MoxStackExhausted would be true after another `bytes` of stack were used.
bool MoxStackWithin(std::size_t bytes);
