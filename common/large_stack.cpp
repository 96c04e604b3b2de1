// A large stack for evaluation on POSIX systems: a thread of its own for mox, a raised limit
// for MoxPad (large_stack_windows.cpp is the Windows twin).
#include "large_stack.h"
#include "thread_attributes.h"

#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace {

// Deeply nested scripts recurse in the evaluator, so the programs want more stack than the
// usual 8 MiB: 32 MiB carries some 14,700 nested calls of a function that recurses from
// inside an expression in a bracket (`down` in tests/script/limits/runaway.mox), some
// 18,600 of one that calls itself directly, and a runaway recursion still ends in a tenth
// of a second. The address sanitizer's frames are several times larger, so its build asks
// for four times as much (some 18,900 calls of `down`).
// (clang 14 tells of the sanitizer only through __has_feature.)
#if defined(__SANITIZE_ADDRESS__)
#define MOX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOX_UNDER_ASAN 1
#endif
#endif
#if defined(MOX_UNDER_ASAN)
constexpr rlim_t kWantedStack = rlim_t{128} << 20;
#else
constexpr rlim_t kWantedStack = rlim_t{32} << 20;
#endif

// A user who raised the stack limit above ours keeps the deeper nesting that allows; an
// unlimited one gets ours, since a runaway recursion would otherwise take all memory.
std::size_t ThreadStackSize() {
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur <= kWantedStack)
    return kWantedStack;
  return limit.rlim_cur;
}

// Blocks every signal on the calling thread for its lifetime; the thread it starts inherits
// that mask and puts back the saved one itself, so no signal falls in between.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  const sigset_t& Saved() const { return saved_; }

 private:
  sigset_t saved_;
};

struct Work {
  int (*body)(void* context);
  void* context;  // borrowed
  sigset_t mask;  // the starting thread's own signal mask
  int result = 0;
};

void* RunWork(void* data) {
  Work* work = static_cast<Work*>(data);
  pthread_sigmask(SIG_SETMASK, &work->mask, nullptr);
  work->result = work->body(work->context);
  return nullptr;
}

bool RunOnThread(const MoxThreadAttributes& attributes, Work& work) {
  SignalsBlocked blocked;
  work.mask = blocked.Saved();
  pthread_t thread;
  if (pthread_create(&thread, attributes.Get(), RunWork, &work) != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace

int MoxRunOnLargeStack(int (*body)(void* context), void* context) {
  Work work{body, context, {}};
  MoxThreadAttributes attributes;
  if (attributes.SetStackSize(ThreadStackSize()) && RunOnThread(attributes, work))
    return work.result;
  return body(context);
}

void MoxRaiseMainStackLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWantedStack) return;
  rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kWantedStack ? kWantedStack
                                                                                   : limit.rlim_max;
  if (wanted <= limit.rlim_cur) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_STACK, &limit);
}
