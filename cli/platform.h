// The little mox asks of the operating system beyond standard C++, in one unit per platform
// (platform_posix.cpp, platform_windows.cpp).
#pragma once

// Makes standard input, output and error carry bytes unchanged, so a script's output and a
// script read from standard input are the same bytes on every system.
void MoxCliPrepareStandardStreams();

// Writes a script's output (the interpreter's write callback). On a Windows console the
// lines are written whole, which is what keeps UTF-8 characters whole there.
void MoxCliWriteOutput(const char* text);

// True when standard input is an interactive terminal (a console on Windows).
bool MoxCliInputIsTerminal();

// Calls `onInterrupt` for every Ctrl+C (and Ctrl+Break on Windows) from now on. It may run
// in a signal handler or on a thread of its own, so it may only touch lock-free atomics and
// MoxRuntime::RequestInterrupt. On POSIX systems a read it interrupts returns, so the line
// being typed at the prompt can be dropped.
void MoxCliInstallInterruptHandler(void (*onInterrupt)());

// Ends the process at once with `status`: no buffers flushed, no destructors, no waiting
// for a thread that may hold a lock.
[[noreturn]] void MoxCliExitNow(int status);
