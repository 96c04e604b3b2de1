// The stack bound of the running thread, read once per thread.
#include "stack_guard.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace {

// Lowest frame address at which evaluation may still go deeper; 1 when unknown (the guard
// then never fires). Stacks grow downwards on every platform we build for.
uintptr_t ReadStackLimit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* low = nullptr;
  std::size_t size = 0;
  int failed = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (failed || !low || size == 0) return 1;
  std::size_t margin = size / 4 < (std::size_t{1} << 20) ? size / 4 : std::size_t{1} << 20;
  return reinterpret_cast<uintptr_t>(low) + margin;
}

thread_local uintptr_t stackLimit = 0;

}  // namespace

bool MoxStackExhausted() {
  if (stackLimit == 0) stackLimit = ReadStackLimit();
  // The frame address, not a local's: the address sanitizer may move locals elsewhere.
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stackLimit;
}

bool MoxStackWithin(std::size_t bytes) {
  if (stackLimit == 0) stackLimit = ReadStackLimit();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stackLimit + bytes;
}
