// How much stack the running thread has left, so that runaway nesting in scripts becomes
// an error instead of a crash.
#pragma once

#include <cstddef>
#include <cstdint>

// Lowest frame address at which evaluation may still go deeper, per thread; 0 until read.
// (Defined here, constant-initialised: its readers need no per-thread set-up call.)
inline thread_local uintptr_t moxStackLimit = 0;
// Reads the limit from the thread's own attributes (1 when unknown: the guard never fires);
// in the platform unit (platform_posix.cpp, platform_windows.cpp).
uintptr_t MoxReadStackLimit();

// The limit of a stack whose lowest address is `low` (stacks grow downwards on every
// platform we build for): a safety margin of 1 MiB, or a quarter of a small stack, above it.
inline uintptr_t MoxStackLimitAbove(uintptr_t low, std::size_t size) {
  const std::size_t margin = size / 4 < (std::size_t{1} << 20) ? size / 4 : std::size_t{1} << 20;
  return low + margin;
}

// True when the calling thread's stack is close to its end: less than a safety margin
// (1 MiB, or a quarter of a small stack) remains below the caller's frame. Inline: it is
// asked at every nesting step.
inline bool MoxStackExhausted() {
  if (moxStackLimit == 0) moxStackLimit = MoxReadStackLimit();
  // The frame address, not a local's: the address sanitizer may move locals elsewhere.
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < moxStackLimit;
}

// True when MoxStackExhausted would be true after another `bytes` of stack were used.
inline bool MoxStackWithin(std::size_t bytes) {
  if (moxStackLimit == 0) moxStackLimit = MoxReadStackLimit();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < moxStackLimit + bytes;
}
