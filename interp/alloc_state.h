// The value size limit and the per-thread note of a failed allocation, which the
// evaluator turns into the error "out of memory" where it next looks.
#pragma once

#include <cstdint>

// The configured largest value length in bytes.
uint64_t MoxMaxLength();

// Set when a value or list could not be created or grown on this thread.
inline thread_local bool moxAllocationFailed = false;

// Records that a value or list could not be created or grown on this thread.
inline void MoxNoteAllocationFailure() {
  moxAllocationFailed = true;
}

// True (once) when an allocation failed on this thread since the last call.
inline bool MoxTakeAllocationFailure() {
  bool failed = moxAllocationFailed;
  moxAllocationFailed = false;
  return failed;
}

struct MoxRuntime;
// Raises "out of memory" (at `position`, or pending for the calling command when it is
// kMoxPendingPosition) and marks the error as a failed allocation.
constexpr uint32_t kMoxPendingPosition = 0xFFFFFFFFu;
void MoxRaiseOutOfMemory(MoxRuntime* runtime, uint32_t position);

// Gives the per-thread stores of freed variable records and environments back.
void MoxReleaseVariableStores();
