// Allocation counting and failure injection for one test program: the program's malloc,
// calloc, realloc and free count live blocks and can make the n-th allocation fail.
#pragma once

#include <cstdint>

namespace failing_malloc {

// From now on count allocations; fail the n-th (1-based; 0: none). With `persistent`,
// every allocation from the n-th on fails.
void Arm(uint64_t failAt, bool persistent);
// Stop failing and counting; returns the number of allocations made while armed.
uint64_t Disarm();
// Blocks allocated and not yet freed, over the whole program.
int64_t LiveBlocks();
// Whether an allocation was refused since the last Arm.
bool Refused();

// While one exists, allocations are neither counted nor refused: for the host's own part
// of a run (a callback that hands the interpreter a block).
class Unfailing {
 public:
  Unfailing();
  ~Unfailing();
  Unfailing(const Unfailing&) = delete;
  Unfailing& operator=(const Unfailing&) = delete;

 private:
  bool wasArmed_;
};

}  // namespace failing_malloc
