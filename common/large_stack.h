// Stacks large enough for deeply nested scripts.
#pragma once

// Runs body(context) on a thread of its own with a large stack (32 MiB, 128 MiB under the
// address sanitizer, or the stack limit when that is larger) and returns its result once
// the thread has ended. Meanwhile, on POSIX systems, the calling thread blocks every
// signal, so Ctrl+C and the like reach the thread that evaluates and interrupt a read it
// waits in. When no such thread can be made, body runs on the calling thread. If body ends
// the process itself (std::exit), the calling thread is still waiting and touches nothing.
// On Windows the thread always ends the process, with body's result as the exit status.
int MoxRunOnLargeStack(int (*body)(void* context), void* context);

// For programs that evaluate on the main thread: raises the process's stack limit to the
// same size. Linux grows the main thread's stack up to the limit in force when it grows,
// so this applies at once. Call it before the first evaluation, which reads the limit.
// When the limit cannot be raised the program goes on as it is. Nothing on Windows, where
// the main thread's stack is fixed when the program is linked.
void MoxRaiseMainStackLimit();
