// Polling the interrupt from inside work that grows with its input: reading a long list,
// splitting or copying a long text. One counter step per unit of work; the runtime is
// asked only every few thousand units, which is every fraction of a millisecond.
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
    return runtime_->interrupted || MoxRuntime::CheckWorkInterrupt(runtime_);
  }

 private:
  static constexpr uint32_t kUnits = 4096;
  MoxRuntime* runtime_;
  uint32_t steps_ = 0;
};
