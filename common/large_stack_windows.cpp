// A large stack for evaluation on Windows: a thread of its own for mox (large_stack.cpp is
// the POSIX twin).
#include <pthread.h>

#include <cstddef>
#include <cstdlib>

#include "large_stack.h"
#include "thread_attributes.h"

namespace {

// Deeply nested scripts recurse in the evaluator. This compiler's frames are larger than
// they are on POSIX systems: 32 MiB carried only some 10,500 nested calls of `down` (in
// tests/script/limits/runaway.mox), so the thread asks for half as much again.
constexpr std::size_t kStackBytes = std::size_t{48} << 20;

struct Work {
  int (*body)(void* context);
  void* context;  // borrowed
};

// The process ends here, with body's result, as it does when a script calls "exit": a
// thread that ends on its own runs the cleanup of its thread_local variables in the threads
// library, which can fault or hang as the process exits.
void* RunWork(void* data) {
  const Work* work = static_cast<Work*>(data);
  std::exit(work->body(work->context));
}

}  // namespace

// The thread comes from the compiler's own threads library rather than from _beginthreadex:
// the evaluator's thread_local variables live in that library's thread keys, and with a
// thread it did not make, the process could hang in its cleanup at exit. Ctrl+C is delivered
// on a thread of the system's own, so unlike on POSIX systems no signals need steering.
int MoxRunOnLargeStack(int (*body)(void* context), void* context) {
  Work work{body, context};
  MoxThreadAttributes attributes;
  pthread_t thread;
  if (!attributes.SetStackSize(kStackBytes) ||
      pthread_create(&thread, attributes.Get(), RunWork, &work) != 0)
    return body(context);
  pthread_join(thread, nullptr);  // never returns: the thread ends the process
  return 0;
}

// The main thread's stack is fixed when the program is linked, and no limit raises it; the
// program that evaluates on its main thread, MoxPad, is not built for Windows.
void MoxRaiseMainStackLimit() {}
