// The oracle of the runaway target: a run that takes much longer than its time budget
// or whose live heap grows far beyond the value limit is a finding. A thread of its own
// watches the clock and the heap while the run goes on, so that a run that would take
// minutes or gigabytes is stopped at the bound; the heap is counted through the address
// sanitizer's allocation hooks, live bytes only (its quarantine of freed blocks, which
// swells the resident size, does not count).
#pragma once

#include <cstdint>
#include <string>

namespace runaway {

struct Bounds {
  double seconds = 0;       // wall time of the whole run, teardown included
  uint64_t liveBytes = 0;   // growth of the live heap over its size at the start
};

struct Figures {
  double seconds = 0;
  uint64_t peakBytes = 0;  // the largest growth of the live heap seen
};

// FUZZ_RUNAWAY_MEASURE=1 in the environment: report every run's figures on standard
// error and end only at much higher bounds, to learn how far a finding goes.
bool Measuring();

// Starts watching a run on the calling thread. One run at a time. On a finding the
// description goes into the message, and the process aborts from the run's own thread,
// so that the crash report shows where the run was and the fuzzer saves the input.
void BeginRun(const std::string& description, const Bounds& bounds);

// Ends the watch; a run that crossed a bound without being caught while it ran (the
// heap's peak is seen only here when it fell again in between) aborts now.
Figures EndRun();

}  // namespace runaway
