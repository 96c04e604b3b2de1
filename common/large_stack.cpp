// Raising the main thread's stack limit by starting again.
#include "large_stack.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Deeply nested scripts recurse in the evaluator, so mox wants a larger main-thread stack
// than the usual 8 MiB: 32 MiB carries about 145,000 nested calls, and a runaway recursion
// still ends within a second. The address sanitizer's frames are several times larger, so
// its build asks for four times as much. The stack limit applies from the next exec on:
// raise it and start again, once.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kWantedStack = rlim_t{128} << 20;
#else
constexpr rlim_t kWantedStack = rlim_t{32} << 20;
#endif

}  // namespace

void MoxEnsureLargeStack(char** argv) {
  if (std::getenv("MOX_STACK_RAISED")) {
    unsetenv("MOX_STACK_RAISED");
    return;
  }
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWantedStack) return;
  rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kWantedStack ? kWantedStack
                                                                                   : limit.rlim_max;
  if (wanted <= limit.rlim_cur) return;
  rlim_t original = limit.rlim_cur;
  limit.rlim_cur = wanted;
  if (setrlimit(RLIMIT_STACK, &limit) != 0) return;
  setenv("MOX_STACK_RAISED", "1", 1);
  execv("/proc/self/exe", argv);
  // Could not start again: go on with the stack there is.
  unsetenv("MOX_STACK_RAISED");
  limit.rlim_cur = original;
  setrlimit(RLIMIT_STACK, &limit);
}

