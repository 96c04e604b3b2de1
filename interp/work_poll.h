// Polling the interrupt from inside work that grows with its input: reading a long list,
// splitting or copying a long text, walking a word megabytes long. One counter step per
// unit of work (an item, say); the runtime is asked only every few thousand units, or
// after each chunk of a byte scan, which is every fraction of a millisecond.
#pragma once

#include <cstdint>

#include "mox.h"

class MoxWorkPoll {
 public:
  explicit MoxWorkPoll(MoxRuntime* runtime) : runtime_(runtime) {}
  // True once an interrupt ended the work ("interrupted" is then raised), here or in work
  // that ran before (whose poll may have been the one that heard it).
  bool Step() {
    if (++steps_ & (kUnits - 1)) return false;
    return Poll();
  }
  // A scan walked another chunk of this many bytes, each a table look-up or two: worth as
  // much time as a few thousand units, so it polls at once.
  static constexpr uint32_t kScanChunk = 64 * 1024;
  bool Scanned() { return Poll(); }

 private:
  bool Poll() { return runtime_->interrupted || MoxRuntime::CheckWorkInterrupt(runtime_); }

  static constexpr uint32_t kUnits = 4096;
  MoxRuntime* runtime_;
  uint32_t steps_ = 0;
};
