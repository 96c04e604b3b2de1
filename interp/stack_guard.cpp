// The stack bound of the running thread, read once per thread.
#include "stack_guard.h"

#include <pthread.h>

// Stacks grow downwards on every platform we build for.
uintptr_t MoxReadStackLimit() {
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
