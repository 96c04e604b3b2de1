// Fuzzing setup shared by the targets: every text goes through its recorded form from its
// first use on (the evaluator's default waits for the second), so that inputs exercise
// the recorded forms as much as the parser; MOX_PLAIN=1 fuzzes the plain evaluator.
#include "forms.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MoxSetRecordOnUse(1);
  return 0;
}
