// Recorded code forms seen from a host: the same scripts run plain, with forms recorded on
// a text's second use and on its first must give the host the same calls of its
// callbacks, the same output and the same errors.
#include <string>
#include <vector>

#include "forms.h"
#include "harness.h"

namespace {

struct Traffic {
  std::string log;  // output, callback calls and errors in the order they came
};

Traffic& TrafficOf(MoxRuntime* runtime) {
  return *static_cast<Traffic*>(MoxRuntime::GetHostData(runtime));
}

void Write(MoxRuntime* runtime, const char* text) {
  TrafficOf(runtime).log += std::string("out:") + text + "|";
}

void ReportError(MoxRuntime* runtime, uint32_t position, const char* message) {
  TrafficOf(runtime).log += "error@" + std::to_string(position) + ":" + message + "|";
}

// Slot 6: refuses "locked", turns "doubled" into twice its text, lets the rest pass.
int Assign(MoxRuntime* runtime, const char* name, MoxValue** value) {
  TrafficOf(runtime).log += std::string("assign:") + name + "|";
  if (std::string(name) == "locked") return -1;
  if (std::string(name) != "doubled") return 0;
  MoxValuePtr twice = MoxValue::Clone(*value);
  MoxValue::AppendValue(twice.get(), *value);
  *value = twice.release();
  return 1;
}

// Slot 7: supplies "host" with a counter that grows with every read.
MoxValuePtr supplied;
int Fetch(MoxRuntime* runtime, const char* name, const MoxValue** value) {
  Traffic& traffic = TrafficOf(runtime);
  traffic.log += std::string("fetch:") + name + "|";
  if (std::string(name) != "host") return 0;
  supplied = MoxValue::FromInteger(static_cast<int64_t>(traffic.log.size() % 97));
  *value = supplied.get();
  return 1;
}

// The host's own "count": the words it was given, joined.
MoxValuePtr HostCount(MoxRuntime*, uint32_t argc, const MoxValue* const* argv) {
  MoxValuePtr text = MoxValue::FromText("host");
  for (uint32_t i = 0; i < argc; ++i) MoxValue::AppendValue(text.get(), argv[i]);
  return text;
}

// hook fetch|assign|none|count: installs slot 7 or slot 6, empties both, or defines the
// host's "count", while code runs.
MoxValuePtr Hook(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  const std::string which = argc ? Bytes(argv[0]) : "";
  if (which == "count") MoxRuntime::DefineNative(runtime, "count", HostCount);
  if (which == "fetch") MoxRuntime::InstallCallback(runtime, MOX_CALLBACK_VAR_FETCH, Fetch);
  if (which == "assign") MoxRuntime::InstallCallback(runtime, MOX_CALLBACK_VAR_ASSIGN, Assign);
  if (which == "none") {
    MoxRuntime::InstallCallback(runtime, MOX_CALLBACK_VAR_FETCH, nullptr);
    MoxRuntime::InstallCallback(runtime, MOX_CALLBACK_VAR_ASSIGN, nullptr);
  }
  return nullptr;
}

// The log of a run in one mode, with slots 6 and 7 installed from the start or, when
// `hooked`, only as the script's "hook" installs them.
std::string RunInMode(const std::string& code, bool plain, uint8_t recordOnUse,
                      bool hooked = false) {
  MoxRuntime::SetPlainMode(plain);
  MoxSetRecordOnUse(recordOnUse);
  Traffic traffic;
  {
    MoxRuntimePtr runtime = MoxRuntime::Create();
    MoxRuntime::SetHostData(runtime.get(), &traffic);
    MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_WRITE, Write);
    MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_ERROR_REPORT, ReportError);
    MoxRuntime::DefineNative(runtime.get(), "hook", Hook);
    if (!hooked) {
      MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_VAR_ASSIGN, Assign);
      MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_VAR_FETCH, Fetch);
    }
    MoxValuePtr result =
        MoxRuntime::Evaluate(runtime.get(), code.data(), static_cast<uint32_t>(code.size()), 1);
    traffic.log += "result:" + Bytes(result.get());
  }
  supplied.reset();
  MoxRuntime::SetPlainMode(false);
  MoxSetRecordOnUse(2);
  return traffic.log;
}

TEST(RecordedForms, HostsSeeTheSameCallbacksOutputAndErrorsInEveryMode) {
  const std::vector<std::string> scripts = {
      "set i 0; while {$i < 5} {inc i; set doubled $i; print $doubled $host}",
      "foreach n {1 2 3} {set locked $n; print <$locked>}; set locked",
      "func f {x} {return [expr {$x * $host}]}; for {set i 0} {$i < 4} {inc i} {print [f $i]}",
      "set k 0; while 1 {inc k; if {$k > 3} {error \"stop at $k\"}; print \"k=$k\"}",
      "func g {} {print \"[set host]/$missing\"}; g; g; g",
      "set l {}; foreach w {a b c} {append l $w$host}; print [count $l] [index $l 2]",
      "set t 0; set seen {}; for {set i 0} {$i < 4} {inc i} "
      "{set b $i; inc t $b; append seen $b; set host [expr {$b * 2}]; set doubled $host}; "
      "print $t $seen $host $doubled",
      "set x st; for {set i 0} {$i < 3} {inc i} {print [set ho$x] [expr {[set host] * 2}]}",
  };
  for (const std::string& code : scripts) {
    std::string plain = RunInMode(code, true, 2);
    EXPECT_EQ(RunInMode(code, false, 2), plain) << code;
    EXPECT_EQ(RunInMode(code, false, 1), plain) << code;
  }
}

// Callbacks installed or removed while recorded code runs are heard from the next command
// on, as the plain evaluator hears them.
TEST(RecordedForms, CallbacksInstalledWhileCodeRunsAreHeardAtOnce) {
  const std::vector<std::string> scripts = {
      "set host 5; for {set i 0} {$i < 6} {inc i} {if {$i == 3} {hook fetch}; print $i $host}",
      "for {set i 0} {$i < 6} {inc i} {if {$i == 2} {hook assign}; set doubled $i; "
      "inc locked; print $doubled [expr {$i + 1}]}",
      "hook fetch; hook assign; set s {}; foreach i {1 2 3 4 5} "
      "{if {$i == 3} {hook none}; set doubled $i; append s $host; print $doubled $s}",
      "func f {x} {return [expr {$x + [count $host]}]}; set host {a b}; "
      "for {set i 0} {$i < 5} {inc i} {print [f $i]; if {$i == 1} {hook fetch}}",
      "set host 5; set x st; for {set i 0} {$i < 6} {inc i} {if {$i == 2} {hook fetch}; "
      "if {$i == 4} {hook none}; print [set host] [expr {[set ho$x] + 1}] [length [set host]]}",
  };
  for (const std::string& code : scripts) {
    std::string plain = RunInMode(code, true, 2, true);
    EXPECT_EQ(RunInMode(code, false, 2, true), plain) << code;
    EXPECT_EQ(RunInMode(code, false, 1, true), plain) << code;
  }
}

class KeptForms : public RuntimeTest {
 protected:
  const MoxValue* Variable(const char* name) { return MoxRuntime::LookupVariable(rt(), name); }
};

// An expression run twice is compiled; it then reads its operands as numbers only while
// they are single numbers and otherwise reads the substituted text.
TEST_F(KeptForms, AnExpressionRunAgainIsCompiledAndReadsOtherOperandsAsText) {
  MoxValuePtr expression = Text("$a * 2 + 1");
  struct Case {
    const char* a;
    const char* result;
  } cases[] = {{"3", "7"}, {"-3", "-5"}, {"1.5", "4.000000"}, {"1 + 1", "4"}, {"", "1"}};
  for (const Case& c : cases) {
    MoxValuePtr a = Text(c.a);
    MoxRuntime::AssignVariable(rt(), "a", a.get(), MoxAssignMode::Global);
    for (int run = 0; run < 2; ++run) {
      MoxValuePtr result = MoxRuntime::EvaluateExpression(rt(), expression.get());
      EXPECT_EQ(Bytes(result.get()), c.result) << "a = " << c.a;
    }
  }
  MoxValueForms* forms = MoxFormsOf(expression.get());
  ASSERT_TRUE(forms);
  EXPECT_TRUE(forms->expr);
}

TEST_F(KeptForms, AppendKeepsTheItemsOfTheListItWrites) {
  Eval("set l {}; for {set i 0} {$i < 50} {inc i} {append l $i {x y}}");
  const MoxValue* l = Variable("l");
  MoxValueForms* forms = MoxFormsOf(l);
  ASSERT_TRUE(forms && forms->items);
  EXPECT_TRUE(forms->items->canonical);
  ASSERT_EQ(forms->items->Count(), 100u);
  EXPECT_EQ(forms->items->Bytes(l, 99), "x y");
  // What the kept items say is what reading the text says.
  MoxListPtr read = MoxReadList(rt(), l);
  ASSERT_EQ(MoxList::Count(read.get()), 100u);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(Bytes(read->items[i]), forms->items->Bytes(l, i)) << i;
  EXPECT_EQ(Eval("list [count $l] [index $l 98]"), "100 49");
}

// The rows of a table read by index again and again are kept, even short ones, and then
// keep what they learned of themselves; so are the numbers of a list summed again. A list
// walked once keeps none of its items.
TEST_F(KeptForms, ItemsReadAgainAreKeptAndAListWalkedOnceKeepsNone) {
  Eval("set t {}; for {set i 0} {$i < 4} {inc i} {append t [list $i 10 20 30]}; "
       "set w {}; for {set i 0} {$i < 4} {inc i} {append w [list a$i b c d]}");
  EXPECT_EQ(Eval("foreach r $w {list}; set s 0; foreach k {1 2 3 4 5 6} "
                 "{for {set i 0} {$i < 4} {inc i} {inc s [index [index $t $i] 0]}}; set s"),
            "36");
  MoxValueForms* table = MoxFormsOf(Variable("t"));
  ASSERT_TRUE(table && table->items && table->items->made);
  MoxValuePtr first = MoxItemValue(*table->items, Variable("t"), 2);
  MoxValuePtr again = MoxItemValue(*table->items, Variable("t"), 2);
  EXPECT_EQ(MoxValue::Data(first.get()), MoxValue::Data(again.get())) << "one kept row";
  EXPECT_EQ(Bytes(first.get()), "2 10 20 30");
  EXPECT_EQ(Eval("set n {}; for {set i 0} {$i < 5} {inc i} {append n $i}; set s 0; "
                 "foreach k {1 2 3} {foreach v $n {inc s $v}}; set s"),
            "30");
  MoxValueForms* numbers = MoxFormsOf(Variable("n"));
  ASSERT_TRUE(numbers && numbers->items);
  MoxValuePtr number = MoxItemValue(*numbers->items, Variable("n"), 3);
  EXPECT_EQ(MoxValue::Data(number.get()),
            MoxValue::Data(MoxItemValue(*numbers->items, Variable("n"), 3).get()));
  EXPECT_TRUE(number->buffer->numbers & MOX_KNOWN_DOUBLE) << "read as a number when kept";
  MoxValueForms* walked = MoxFormsOf(Variable("w"));
  ASSERT_TRUE(walked && walked->items);
  EXPECT_FALSE(walked->items->made) << "walked once";
}

// Reading a list without substituting gives what the parser's own reading gives, item by
// item and byte for byte, or declines a text whose reading would substitute.
TEST_F(KeptForms, CompactReadingIsTheParsersReading) {
  const std::string texts[] = {
      "a b c", "  a\n b ;c\r\n", "{a b} {} {{x}}", "a{b}c", "{x}#c\nfoo bar", "#c\nx #d",
      "\"q\\tq\" 'r s' \"\"", "{[no]} {$no} x", "a ] b", "a } b", "{open", "\"open", "x\\\ny",
      "a\\ b \\{", "x;y", std::string("a\0b c", 5), "{a}{b} {a}\"b\"c", "'", "{}x a#b", "{a\nb}",
      "\\", "x\\", "{x} }", "a\tb\vc\fd", "##block##x y", "x ##a##", "{{}", "\"a\\\"b\" c"};
  for (const std::string& text : texts) {
    MoxValuePtr value = MoxValue::FromBytes(text.data(), text.size());
    MoxItems items;
    ASSERT_TRUE(MoxReadItems(rt(), value.get(), items)) << text;
    MoxListPtr read = MoxReadList(rt(), value.get());
    ASSERT_EQ(items.Count(), MoxList::Count(read.get())) << text;
    for (uint32_t i = 0; i < items.Count(); ++i)
      EXPECT_EQ(items.Bytes(value.get(), i), Bytes(read->items[i])) << text << " item " << i;
  }
  for (const char* text : {"a $x", "[list a] b", "{a} \"$x\"", "'[x]'", "a$x"}) {
    MoxValuePtr value = MoxValue::FromText(text);
    MoxItems items;
    EXPECT_FALSE(MoxReadItems(rt(), value.get(), items)) << text;
  }
}

TEST_F(KeptForms, AListThatSubstitutesKeepsNoItems) {
  Eval("set x 1; set l {a $x}; count $l; count $l; count $l");
  MoxValueForms* forms = MoxFormsOf(Variable("l"));
  ASSERT_TRUE(forms);
  EXPECT_FALSE(forms->items);
  EXPECT_EQ(Eval("set x 2; index $l 1"), "2");
}

}  // namespace

namespace {

// Brackets of natives that only read their words, run again and again, fail and change
// meaning where the plain evaluator's do: a result beyond the value limit, a host native
// defined under the name while the loop runs.
TEST(RecordedForms, BracketsOfReadingNativesFailAndChangeAsThePlainOnesDo) {
  const std::vector<std::string> scripts = {
      "set s x; for {set i 0} {$i < 11} {inc i} {set s $s$s}\n"
      "for {set i 0} {$i < 4} {inc i} {print [try {count [concat $s $s]} {reflect error}]}\n"
      "for {set i 0} {$i < 4} {inc i} {print [count [index [list $s $s$s] $i]]}",
      "for {set i 0} {$i < 5} {inc i} {print [count [list a $i]] [index {x y} [count $i]]; "
      "if {$i == 2} {hook count}}",
  };
  MoxRuntime::SetMaxValueLength(3000);
  for (const std::string& code : scripts) {
    std::string plain = RunInMode(code, true, 2, true);
    EXPECT_EQ(RunInMode(code, false, 2, true), plain) << code;
    EXPECT_EQ(RunInMode(code, false, 1, true), plain) << code;
  }
  MoxRuntime::SetMaxValueLength(uint64_t{1} << 30);
}

}  // namespace
