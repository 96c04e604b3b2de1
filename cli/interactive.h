// The interactive session of mox: one command per line, with line editing and history.
#pragma once

#include <csignal>
#include <string>

#include "mox.h"

// Runs one text; returns true when it was interrupted.
using MoxRunProc = bool (*)(MoxRuntime* runtime, const std::string& code, MoxValuePtr* result);

// Reads commands from the terminal until end of input (Ctrl+D) and runs each complete one
// with `run`, printing non-empty results. `promptInterrupted` is set by the SIGINT handler
// while no script runs; the line being typed is then dropped. Returns the exit status.
int MoxRunInteractive(MoxRuntime* runtime, const char* program, MoxRunProc run,
                      volatile std::sig_atomic_t* promptInterrupted);
