// Limits a host sets: the interrupt hook, interrupt requests, budgets and the largest
// value, and how their errors travel.
#include "harness.h"

namespace {

// The largest value length is set without naming a runtime, so it outlives the fixture's runtime.
// Resetting it to 2^30 after each test keeps a limit of 1000 or 4096 bytes from reaching tests
// that run later.
class LimitsTest : public RuntimeTest {
 protected:
  void TearDown() override { MoxRuntime::SetMaxValueLength(uint64_t{1} << 30); }
};

// The hook is a plain function that gets only the runtime, so its count lives in a global. A test
// that installs it must set the count back to zero first, or the interrupt comes too early.
int polls = 0;
bool InterruptAfterTenPolls(MoxRuntime*) {
  // Counts before comparing: polls one to ten answer false, the eleventh and later ones answer
  // true.
  return ++polls > 10;
}

TEST_F(LimitsTest, AHookEndsTheWholeEvaluationOnce) {
  polls = 0;
  MoxRuntime::SetInterruptHook(rt(), InterruptAfterTenPolls);
  // The loop never ends by itself. The interrupt passes through the try without running its
  // handler and also skips the command after it, so the result is empty and nothing is printed.
  EXPECT_EQ(Eval("try {while 1 {}} {print caught}; print after"), "");
  EXPECT_EQ(captured.output, "") << "try cannot catch an interrupt";
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "interrupted");
  // The flag outlives the interrupted evaluation, so a host can still read it afterwards; the next
  // evaluation clears it.
  EXPECT_TRUE(rt()->interrupted);
  MoxRuntime::SetInterruptHook(rt(), nullptr);
  EXPECT_EQ(Eval("set x 1"), "1") << "the next evaluation starts afresh";
  EXPECT_FALSE(rt()->interrupted);
}

TEST_F(LimitsTest, EveryLoopPollsTheHook) {
  // The lists have twelve items, so one poll for each item is enough to reach the eleventh poll
  // before the loop runs out. The last case has no loop at all: f calls itself, and the hook must
  // stop it before the recursion ends some other way.
  for (const char* code :
       {"while 1 {}", "for {} 1 {} {}", "foreach x {1 2 3 4 5 6 7 8 9 10 11 12} {}",
        "filter x {1 2 3 4 5 6 7 8 9 10 11 12} {1}", "func f {} {f}; f"}) {
    polls = 0;
    // Drops the previous case's report, so the count of one below belongs to this case alone.
    captured = {};
    MoxRuntime::SetInterruptHook(rt(), InterruptAfterTenPolls);
    Eval(code);
    MoxRuntime::SetInterruptHook(rt(), nullptr);
    ASSERT_EQ(captured.errors.size(), 1u) << code;
    EXPECT_EQ(captured.errors[0].second, "interrupted") << code;
  }
}

// Brackets nested a million deep and never closed: only a few commands run, but finding
// where each part ends walks megabytes, and that walk hears the interrupt too.
TEST_F(LimitsTest, WalkingLongBracketsPollsTheHook) {
  for (const char* nest : {"[expr {", "[", "{"}) {
    std::string code = "expr {";
    for (int i = 0; i < 1000000; ++i) code += nest;
    polls = 0;
    captured = {};
    MoxRuntime::SetInterruptHook(rt(), InterruptAfterTenPolls);
    Eval(code);
    MoxRuntime::SetInterruptHook(rt(), nullptr);
    ASSERT_EQ(captured.errors.size(), 1u) << nest;
    EXPECT_EQ(captured.errors[0].second, "interrupted") << nest;
  }
}

// A single word, run of blanks or comment megabytes long: one command or list item, but
// walking its bytes takes long enough that the walk itself must hear the interrupt. So
// does a word of a million parts (a list item's escaped braces make such words).
TEST_F(LimitsTest, WalkingLongWordsPollsTheHook) {
  // Each run is 8 * 1048576 = 8388608 bytes long.
  const std::string many(8 << 20, 'y'), blanks(8 << 20, ' '), lines(8 << 20, '\n');
  std::string parts;
  for (int i = 0; i < 1000000; ++i) parts += "{a}\"b\"";
  MoxValuePtr list = MoxValue::FromBytes(parts.data(), parts.size());  // no braces to walk
  // Stored as a global so that the script itself stays short: in "index $long 0" the long walk is
  // over the variable's value, not over the code.
  MoxRuntime::AssignVariable(rt(), "long", list.get(), MoxAssignMode::Global);
  for (const std::string& code :
       {"count {" + many + "}", "count {" + blanks + "x}", "count {" + lines + "x}",
        "set x " + many, "set x 1" + blanks + "; set x", "#" + many, "## " + many,
        std::string("index $long 0"), "set x " + parts}) {
    polls = 0;
    captured = {};
    MoxRuntime::SetInterruptHook(rt(), InterruptAfterTenPolls);
    Eval(code);
    MoxRuntime::SetInterruptHook(rt(), nullptr);
    // Only the first twelve characters are shown, since the code is megabytes long.
    ASSERT_EQ(captured.errors.size(), 1u) << code.substr(0, 12) << " polls " << polls;
    EXPECT_EQ(captured.errors[0].second, "interrupted") << code.substr(0, 12);
  }
}

TEST_F(LimitsTest, ARequestMadeBeforeARunStopsItAtOnce) {
  // No evaluation is running yet, so the request waits and stops the next one before its first
  // command.
  MoxRuntime::RequestInterrupt(rt());
  Eval("print never");
  EXPECT_EQ(captured.output, "");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "interrupted");
  Eval("print now");
  EXPECT_EQ(captured.output, "now\n") << "a request is used up by the interrupt";
  MoxRuntime::RequestInterrupt(rt());
  MoxRuntime::ClearInterrupt(rt());
  Eval("print cleared");
  EXPECT_EQ(captured.output, "now\ncleared\n");
}

TEST_F(LimitsTest, AVariableThatCannotGrowFurtherKeepsItsText) {
  // The ten bytes of x fit exactly one hundred times into 1000. The 101st append fails before "inc
  // n" runs, so n stays at 100 and s keeps its full 1000 bytes, the last ten of them still intact.
  MoxRuntime::SetMaxValueLength(1000);
  EXPECT_EQ(Eval("set x 0123456789; set s {}; set n 0\n"
                 "try {while 1 {set s $s${x}; inc n}} {set e [reflect error]}\n"
                 "list $e $n [length $s] [substr $s 990 1000]"),
            "{out of memory} 100 1000 0123456789");
}

TEST_F(LimitsTest, ACommandBudgetCountsPerOutermostEvaluation) {
  // The second argument limits seconds, the third commands, and zero switches a limit off. A
  // hundred rounds fit into 1000 commands; an endless loop does not.
  MoxRuntime::SetBudget(rt(), 0, 1000);
  Eval("set i 0; while {$i < 100} {inc i}");
  EXPECT_TRUE(captured.errors.empty());
  Eval("while 1 {}");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "interrupted");
  // Unlike an ordinary error in a jail, running out of budget there ends the host's evaluation
  // too, so "print after" never runs.
  Eval("jaileval {while 1 {}}; print after");
  EXPECT_EQ(captured.errors.size(), 2u) << "the jail spends the budget of its host";
  EXPECT_EQ(captured.output, "");
  MoxRuntime::SetBudget(rt(), 0, 0);
  EXPECT_EQ(Eval("set i 0; while {$i < 5000} {inc i}"), "5000");
}

TEST_F(LimitsTest, ATimeBudgetEndsEndlessLoops) {
  MoxRuntime::SetBudget(rt(), 0.05, 0);
  Eval("while 1 {}");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "interrupted");
}

TEST_F(LimitsTest, ValuesBeyondTheMaximumAreOutOfMemory) {
  MoxRuntime::SetMaxValueLength(4096);
  EXPECT_EQ(MoxRuntime::MaxValueLength(), 4096u);
  // s doubles from 1 byte to 4096, which is still allowed; the step to 8192 is refused and leaves
  // s as it was. The limit itself is thus a permitted length.
  EXPECT_EQ(Eval("set s x; try {while 1 {set s $s$s}} {set e [reflect error]}"), "out of memory");
  EXPECT_EQ(Eval("length $s"), "4096");
  EXPECT_EQ(Eval("try {set l {}; while 1 {append l abcdefgh}} {reflect error}"), "out of memory");
  // "ab" occurs just once in the text, so a single pass would add one byte. Replacement goes on
  // into its own output: each b that moves to the front doubles the a's behind it, which soon
  // passes 4096 bytes.
  EXPECT_EQ(Eval("try {repstr abbbbbbbbbbbbbbbbbbb ab baa} {reflect error}"), "out of memory");
  EXPECT_EQ(Eval("set ok fine"), "fine") << "nothing is left over for the next command";
  // A request for 2^40 is cut down to 4294967294, one less than the largest 32-bit number.
  MoxRuntime::SetMaxValueLength(uint64_t{1} << 40);
  EXPECT_EQ(MoxRuntime::MaxValueLength(), 0xFFFFFFFEu) << "values have a 32-bit length";
}

}  // namespace
