// The interactive session of mox: one command per line, with line editing and history where
// libedit is at hand (interactive.cpp), else with the console's own editing
// (interactive_plain.cpp, for Windows).
#pragma once

#include <atomic>
#include <string>

#include "mox.h"

// Runs one text; returns true when it was interrupted.
using MoxRunProc = bool (*)(MoxRuntime* runtime, const std::string& code, MoxValuePtr* result);

// Reads commands from the terminal until end of input (Ctrl+D; Ctrl+Z and Enter on Windows)
// and runs each complete one with `run`, printing non-empty results. `promptInterrupted` is
// set by the Ctrl+C handler while no script runs; the line being typed is then dropped.
// Returns the exit status.
int MoxRunInteractive(MoxRuntime* runtime, const char* program, MoxRunProc run,
                      std::atomic<bool>* promptInterrupted);
