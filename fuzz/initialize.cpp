// Fuzzing setup shared by the targets: every text goes through its recorded form from its
// first use on (the evaluator's default waits for the second), so that inputs exercise
// the recorded forms as much as the parser; MOX_PLAIN=1 fuzzes the plain evaluator.
#include <string>

#include "forms.h"
#include "sandbox.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  MoxSetRecordOnUse(1);
  const std::string option = "-artifact_prefix=";
  for (int i = 1; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (argument.rfind(option, 0) == 0) fuzz::AllowArtifactsUnder(argument.substr(option.size()));
  }
  return 0;
}
