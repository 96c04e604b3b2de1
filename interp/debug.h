// The evaluator's side of debugging (MoxRuntime::SetDebugHook): the running evaluations it
// keeps for the hook, the origins of their bytes, and the call of the hook before a command.
#pragma once

#include <cstdint>

#include "mox.h"

namespace moxeval {

// While a debug hook is installed, an evaluation's entry in MoxRuntime::debugFrames, for
// as long as it runs. `owner`, when given, holds the code's bytes and may carry their
// origin; a code without one that lies inside a running code (a bracket) takes its origin
// from there.
class DebugFrameScope {
 public:
  DebugFrameScope(MoxRuntime* runtime, const char* code, uint32_t length, const MoxValue* owner) {
    if (runtime->debugHook) Push(runtime, code, length, owner);
  }
  ~DebugFrameScope() {
    if (runtime_) runtime_->debugFrames.pop_back();
  }
  DebugFrameScope(const DebugFrameScope&) = delete;
  DebugFrameScope& operator=(const DebugFrameScope&) = delete;

 private:
  void Push(MoxRuntime* runtime, const char* code, uint32_t length, const MoxValue* owner);
  MoxRuntime* runtime_ = nullptr;
};

// The origin of a byte of a running code (source 0: none).
MoxOrigin OriginAt(const MoxRuntime* runtime, const char* at);

// Calls the debug hook for the command at head, after the blanks before it; true when the
// run must end (an interrupt asked for while the hook waited).
bool PauseBeforeCommand(MoxRuntime* runtime);

}  // namespace moxeval
