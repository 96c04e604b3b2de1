// Every allocation a script makes, made to fail in turn: once (the n-th only) and for
// good (the n-th and all after it). Each run must end without a crash or a leak, and
// either as the clean run did or with the error "out of memory".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "failing_malloc.h"
#include "mox.h"

namespace {

struct ScriptRun {
  bool created = false;
  std::string output;
  std::string result;
  std::string error;  // the reported error, empty when none
  int64_t leakedBlocks = 0;
};

void Capture(MoxRuntime* runtime, const char* text) {
  static_cast<ScriptRun*>(MoxRuntime::GetHostData(runtime))->output += text;
}

void CaptureError(MoxRuntime* runtime, uint32_t, const char* message) {
  static_cast<ScriptRun*>(MoxRuntime::GetHostData(runtime))->error = message;
}

// Files live in memory, in a fixed table, so that reading and storing allocate only
// inside the interpreter.
struct StoredFile {
  char name[32];
  char text[256];
};
StoredFile storedFiles[4];

char* ReadStored(MoxRuntime*, const char* name) {
  failing_malloc::Unfailing host;
  for (const StoredFile& file : storedFiles) {
    if (std::strcmp(file.name, name) != 0) continue;
    char* copy = static_cast<char*>(std::malloc(std::strlen(file.text) + 1));
    if (copy) std::strcpy(copy, file.text);
    return copy;
  }
  return nullptr;
}

void Store(MoxRuntime*, const char* name, const char* text) {
  for (StoredFile& file : storedFiles) {
    if (file.name[0] && std::strcmp(file.name, name) != 0) continue;
    std::snprintf(file.name, sizeof file.name, "%s", name);
    std::snprintf(file.text, sizeof file.text, "%s", text);
    return;
  }
}

// Creates a runtime, evaluates `code` and destroys it, all while `failAt` is armed. The
// output strings are reserved beforehand so that capturing does not allocate.
ScriptRun Execute(const std::string& code, uint64_t failAt, bool persistent, uint64_t* allocations) {
  ScriptRun run;
  run.output.reserve(4096);
  run.result.reserve(4096);
  run.error.reserve(256);
  std::memset(storedFiles, 0, sizeof storedFiles);
  const int64_t before = failing_malloc::LiveBlocks();
  failing_malloc::Arm(failAt, persistent);
  {
    MoxRuntimePtr runtime = MoxRuntime::Create();
    if (runtime) {
      run.created = true;
      MoxRuntime::SetHostData(runtime.get(), &run);
      MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_WRITE, Capture);
      MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_ERROR_REPORT, CaptureError);
      MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_READ, ReadStored);
      MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_STORE, Store);
      MoxValuePtr result = MoxRuntime::Evaluate(runtime.get(), code.data(),
                                                static_cast<uint32_t>(code.size()), 1);
      if (result) run.result.assign(MoxValue::Data(result.get()), MoxValue::Length(result.get()));
    }
  }
  *allocations = failing_malloc::Disarm();
  MoxValue::ReleaseFreeHandles();  // kept handles are not leaks
  run.leakedBlocks = failing_malloc::LiveBlocks() - before;
  return run;
}

// Scripts that reach every part of the interpreter that allocates.
const char* const kScripts[] = {
    "set a 1; set b [expr {$a + 41}]; print $b",
    "func add {x y} {return [expr {$x + $y}]}; print [add 2 3]; add 4 5",
    "func all {args} {count $args}; all a b {c d} \"e f\"",
    "set l {}; foreach w {alpha beta gamma} {append l [length $w]}; print $l; index $l 1",
    "set s abc; set s $s$s; print [repstr $s b XY]; split a,b,c ,",
    "print [substr hello 1 3] [strpos hello l] [trim {  x  }] [char 65] [codeat A 0]",
    "set i 0; while {$i < 5} {inc i}; for {set j 0} {$j < 3} {inc j} {print $j}; set i",
    "print [lmap x {1 2 3} {expr {$x * $x}}] [filter x {1 2 3 4} {$x % 2}]",
    "print [slice {a b c d e} 1 3] [indexof {a b c} b] [concat {a b} {c d}] [list a {b c}]",
    "if {1 > 2} {print no} elseif {2 > 1} {print yes} else {print never}",
    "func f {n} {if {$n > 0} {f [expr {$n - 1}]} else {return done}}; f 20",
    "catcher {print caught [index $args 0]}; nosuch 1 2; catcher {}; print after",
    "set w 0; watch w {print watched}; set w 5; watch w {}",
    "print [eval {set q 1}] [topeval {set r 2}] [upeval {set t 3}] [downeval {set u 4}]",
    "print [jaileval {func g {} {return inside}; g}]",
    "func h {} {local v 7; quote $v}; print [h] [unusedname tmp] [reflect has-func h]",
    "rename print say; say renamed; rename say print; print [subst {$a [set a 1]}]",
    "store f.txt {some text}; print [read f.txt]; source f.txt",
    "print [strcmp a b] [streq a a] [ltrim xxa x] [rtrim axx x] [charat abc 1]",
    "error {deliberate failure}",
    "set x [expr {1.5 * 4}]; set y [expr {7 / 2}]; print $x $y [expr {1 << 10}]",
    "print [result]; return early; print unreachable",
    "set d 0; while 1 {inc d; if {$d == 3} {return $d}}",
};

// The cases of the language test files whose output an allocation failure cannot change
// without an error: none of them catches errors ("try", a catcher) or ends early.
const char* const kScriptFiles[] = {
    "errors/unknown_function.mox", "expr/arithmetic.mox",     "stdlib/enveval.mox",
    "stdlib/eval_family.mox",      "stdlib/files.mox",        "stdlib/quote_local_unusedname.mox",
    "stdlib/set.mox",              "stdlib/watch.mox",        "stdlib/write_print.mox",
    "syntax/brackets.mox",         "syntax/commands.mox",     "syntax/comments.mox",
    "syntax/dollar.mox",           "syntax/words.mox",
};

std::vector<std::string> ScriptFileCases() {
  std::vector<std::string> cases;
  for (const char* name : kScriptFiles) {
    std::ifstream file(std::string(MOX_SCRIPT_TESTS_DIR "/") + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // "### case:" lines start cases of their own.
    std::string all = text.str(), current;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("### case:", 0) == 0) {
        if (!current.empty()) cases.push_back(current);
        current.clear();
      }
      current += line + "\n";
    }
    if (!current.empty()) cases.push_back(current);
  }
  return cases;
}

void CheckEveryFailure(const std::string& code) {
  uint64_t total = 0;
  Execute(code, 0, false, &total);  // creates what the process creates once (stdio buffers)
  const ScriptRun clean = Execute(code, 0, false, &total);
  ASSERT_EQ(clean.leakedBlocks, 0) << "the clean run leaks";
  ASSERT_TRUE(clean.created);
  ASSERT_GT(total, 0u);

  for (bool persistent : {false, true}) {
    for (uint64_t n = 1; n <= total; ++n) {
      uint64_t made = 0;
      const ScriptRun run = Execute(code, n, persistent, &made);
      SCOPED_TRACE(testing::Message() << (persistent ? "from allocation " : "allocation ") << n
                                      << " of " << total << " fails");
      ASSERT_EQ(run.leakedBlocks, 0) << "leaked";
      if (!run.created) continue;  // Create itself reported the failure
      if (run.error == "out of memory") continue;
      // Otherwise the failure was absorbed where that is harmless, and nothing shows.
      ASSERT_EQ(run.error, clean.error);
      ASSERT_EQ(run.output, clean.output);
      ASSERT_EQ(run.result, clean.result);
    }
  }
}

class AllocationFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(AllocationFailure, EveryAllocationFailsInTurnWithoutLeaksOrCrashes) {
  CheckEveryFailure(GetParam());
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  return "case" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Scripts, AllocationFailure,
                         ::testing::ValuesIn(std::vector<std::string>(std::begin(kScripts),
                                                                      std::end(kScripts))),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(TestFiles, AllocationFailure, ::testing::ValuesIn(ScriptFileCases()),
                         CaseName);

}  // namespace
