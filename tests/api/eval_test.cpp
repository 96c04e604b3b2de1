// The evaluator seen from a host: error positions and reports, list mode, calling
// functions, argument binding and collecting a function's return value.
#include <algorithm>
#include <pthread.h>

#include <cstring>

#include "harness.h"

namespace {

using EvalTest = RuntimeTest;

// fail MESSAGE: raises without a position, like a standard native.
MoxValuePtr Fail(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  MoxRuntime::RaiseError(runtime, argc ? MoxValue::ToText(argv[0]) : "failed");
  return nullptr;
}

// run CODE: evaluates its argument, as "eval" will.
MoxValuePtr RunNative(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  return argc ? MoxRuntime::EvaluateValue(runtime, argv[0], 0) : nullptr;
}

// ret VALUE: stores the current function's result and stops it, as "return" will.
MoxValuePtr Ret(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  runtime->env->returnValue = argc ? MoxValue::Clone(argv[0]) : nullptr;
  runtime->env->returnSet = true;
  runtime->env->breakRun = true;
  return nullptr;
}

// Defines a script function directly in the table (the "func" native arrives later).
void DefineScript(MoxRuntime* runtime, std::string_view name,
                  std::initializer_list<std::string_view> args, std::string_view body) {
  MoxFunc* function = MoxRuntime::AddFunction(runtime, name);
  function->argNames = MoxList::Create();
  for (std::string_view arg : args) MoxList::Append(function->argNames.get(), Text(arg));
  function->code = Text(body);
}

class EvalNativesTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    MoxRuntime::DefineNative(rt(), "fail", Fail);
    MoxRuntime::DefineNative(rt(), "run", RunNative);
    MoxRuntime::DefineNative(rt(), "ret", Ret);
  }
};

TEST_F(EvalNativesTest, ErrorsArePositionedAfterTheCommandsLastWord) {
  const struct {
    const char* code;
    uint32_t position;
    const char* message;
  } cases[] = {
      {"nosuch 1 2", 10, "unknown function nosuch"},
      {"print a\nnosuch 1  \nprint b", 18, "unknown function nosuch"},
      {"print a; fail boom; print b", 18, "boom"},
      {"fail {x y}   # comment", 22, "x y"},
      // Inside a bracket or a nested evaluation the position is within that text.
      {"print [nosuch]", 6, "unknown function nosuch"},
      {"run {fail inner}", 10, "inner"},
  };
  for (const auto& c : cases) {
    captured = {};
    Eval(c.code);
    ASSERT_EQ(captured.errors.size(), 1u) << c.code;
    EXPECT_EQ(captured.errors[0].second, c.message) << c.code;
    EXPECT_EQ(captured.errors[0].first, c.position) << c.code;
  }
}

// The outermost command that was running when an error ended the evaluation, as an offset
// into the text the host handed over; "|" marks where each case expects it.
TEST_F(EvalNativesTest, TheFailedOutermostCommandIsFoundInTheHostsText) {
  static uint32_t seenByReport;
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_ERROR_REPORT,
                              +[](MoxRuntime* reporting, uint32_t, const char*) {
                                seenByReport = MoxRuntime::ErrorCommandOffset(reporting);
                              });
  const char* cases[] = {
      "print a\nprint b\n|nosuch 1\nprint c",
      "print a; |fail boom; print b",
      "func f {} {\n  print x\n  nosuch\n}\nprint a\n|f\nprint b",
      "set a 1\n|print [nosuch]\n",
      "set a 1\n|run {\n  print x\n  fail inner\n}",
      "|for {set i 0} {$i < 3} {inc i} {\n  if {$i == 2} {fail late}\n}",
      "  # a comment first\n\n|fail first",
      "set a 1\n|set x [nosuch]\nprint b",
  };
  for (const char* marked : cases) {
    std::string code = marked;
    const std::size_t mark = code.find('|');
    code.erase(mark, 1);
    // The second run of the same value takes its recorded form.
    MoxValuePtr value = Text(code);
    for (int run = 0; run < 2; ++run) {
      seenByReport = 0;
      MoxRuntime::EvaluateValue(rt(), value.get(), 1);
      EXPECT_EQ(MoxRuntime::ErrorCommandOffset(rt()), mark) << code << " run " << run;
      EXPECT_EQ(seenByReport, mark) << code << " run " << run;
    }
  }
}

TEST_F(EvalNativesTest, AnInterruptIsFoundAtTheCommandItStopped) {
  MoxRuntime::SetBudget(rt(), 0, 50);
  const std::string code = "print a\nset n 0\nwhile 1 {inc n}\nprint never";
  Eval(code);
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "interrupted");
  EXPECT_EQ(MoxRuntime::ErrorCommandOffset(rt()), code.find("while"));
}

TEST_F(EvalNativesTest, AnErrorStopsEverythingAndIsReportedOnce) {
  Eval("print a; run {run {print b; fail deep; print c}; print d}; print e");
  EXPECT_EQ(captured.output, "a\nb\n");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "deep");
  EXPECT_EQ(rt()->env, rt()->rootEnv);
  EXPECT_EQ(rt()->evalDepth, 0);
  EXPECT_EQ(rt()->code, nullptr) << "the parser state is restored";
}

TEST_F(EvalNativesTest, TheRemainingWordsOfAFailedCommandAreNotSubstituted) {
  Eval("print [fail first] [print second]");
  EXPECT_EQ(captured.output, "");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "first");
}

TEST_F(EvalNativesTest, AnOutermostEvaluationStartsWithoutError) {
  MoxRuntime::RaiseError(rt(), "left over");
  EXPECT_EQ(Eval("set x 1"), "1");
  EXPECT_TRUE(captured.errors.empty());
  const char* message;
  uint32_t position;
  Eval("fail later");
  ASSERT_TRUE(MoxRuntime::TakeError(rt(), &message, &position));
  EXPECT_STREQ(message, "later");
  EXPECT_EQ(position, 10u);
}

TEST_F(EvalNativesTest, ListModeIsInheritedThroughDollarButNotBrackets) {
  // In list mode the code "set x;print hi" built for the dollar reference is one command,
  // so x becomes "print"; a bracket switches list mode off, so its two commands run.
  MoxValuePtr list = Text("${x;print hi} [set y 1;print there]");
  MoxListPtr items = MoxRuntime::SubstituteToList(rt(), list.get());
  EXPECT_EQ(captured.output, "there\n");
  EXPECT_EQ(Bytes(MoxRuntime::LookupVariable(rt(), "x")), "print");
  EXPECT_EQ(Bytes(MoxRuntime::LookupVariable(rt(), "y")), "1");
  EXPECT_EQ(MoxList::Count(items.get()), 2u);
  EXPECT_FALSE(rt()->ignoreEol);
}

TEST_F(EvalNativesTest, ListsSplitAtBlanksNewlinesAndSemicolons) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a\nb;c", {"a", "b", "c"}},
      {"a ] b", {}},
      {"  {x y}  'q\\tz' # note\n last", {"x y", "q\tz", "last"}},
      {"", {}},
      {"a}", {}},
      {"{a b", {"a b"}},
      {"'x y", {"x y"}},
      {"[set q 1", {"1"}},
  };
  for (const auto& [text, expected] : cases) {
    MoxValuePtr value = Text(text);
    MoxListPtr list = MoxRuntime::SubstituteToList(rt(), value.get());
    std::vector<std::string> items;
    for (uint32_t i = 0; i < MoxList::Count(list.get()); ++i)
      items.push_back(Bytes(MoxList::At(list.get(), i)));
    EXPECT_EQ(items, expected) << text;
  }
  MoxValuePtr value = Text("a {b c} d");
  EXPECT_EQ(Bytes(MoxRuntime::SubstituteToText(rt(), value.get()).get()), "a b c d");
}

TEST_F(EvalNativesTest, AListReadWhileAnErrorIsSetIsEmpty) {
  MoxRuntime::RaiseError(rt(), "pending");
  MoxValuePtr value = Text("a b c");
  EXPECT_EQ(MoxList::Count(MoxRuntime::SubstituteToList(rt(), value.get()).get()), 0u);
}

TEST_F(EvalNativesTest, ScriptFunctionsBindArgumentsAsLocals) {
  DefineScript(rt(), "pair", {"a", "b"}, "print <${a}> <${b}>");
  DefineScript(rt(), "all", {"args"}, "print $args");
  Eval("pair 1; pair 1 2 3; all a {b c} {}; set a global; pair x; print $a");
  EXPECT_EQ(captured.output, "<1> <>\n<1> <2>\nall a {b c} {}\n<x> <>\nglobal\n");
  EXPECT_TRUE(captured.errors.empty());
}

TEST_F(EvalNativesTest, AFunctionLevelEvaluationCollectsTheReturnValue) {
  DefineScript(rt(), "early", {}, "print a; ret 5; print b");
  EXPECT_EQ(Eval("early"), "5");
  EXPECT_EQ(captured.output, "a\n");
  captured = {};
  EXPECT_EQ(Eval("set x 1; ret 6; set x 3"), "6") << "at root level too";
  EXPECT_EQ(Bytes(MoxRuntime::LookupVariable(rt(), "x")), "1");
  EXPECT_FALSE(rt()->rootEnv->returnSet);
  EXPECT_FALSE(rt()->rootEnv->breakRun);
  // Not at function level, the flag stays for the enclosing function to collect.
  DefineScript(rt(), "outer", {}, "run {ret inner; print no}; print no");
  EXPECT_EQ(Eval("outer"), "inner");
  EXPECT_EQ(captured.output, "");
}

TEST_F(EvalNativesTest, CallFunctionCallsByName) {
  EXPECT_EQ(MoxRuntime::CallFunction(rt(), "nosuch", 0, nullptr), nullptr);
  EXPECT_TRUE(captured.errors.empty());
  MoxValuePtr args[] = {Text("a b"), Text("c")};
  const MoxValue* values[] = {args[0].get(), args[1].get()};
  MoxValuePtr result = MoxRuntime::CallFunction(rt(), "set", 2, values);
  ASSERT_TRUE(result);
  EXPECT_EQ(Bytes(result.get()), "c");
  EXPECT_EQ(Bytes(MoxRuntime::LookupVariable(rt(), "a b")), "c");
  ASSERT_TRUE(MoxRuntime::CallFunction(rt(), "print", 0, nullptr))
      << "an empty result is not absent";

  DefineScript(rt(), "all", {"args"}, "ret $args");
  EXPECT_EQ(Bytes(MoxRuntime::CallFunction(rt(), "all", 2, values).get()), "a b c")
      << "without the name and without quoting";
  DefineScript(rt(), "two", {"p", "q"}, "ret <${p}|${q}>");
  EXPECT_EQ(Bytes(MoxRuntime::CallFunction(rt(), "two", 1, values).get()), "<a b|>");
}

TEST_F(EvalNativesTest, NestedEvaluationsRestoreTheParserState) {
  EXPECT_EQ(Eval("print [run {set a 1\nset b 2}][set c 3]; set d 4"), "4");
  EXPECT_EQ(captured.output, "23\n");
}

TEST_F(EvalNativesTest, AFunctionMayRedefineItselfWhileItsBodyRuns) {
  DefineScript(rt(), "f", {}, "redefine; print still reading the old body");
  MoxRuntime::DefineNative(rt(), "redefine",
                           [](MoxRuntime* inner, uint32_t, const MoxValue* const*) {
                             DefineScript(inner, "f", {}, "print new");
                             return MoxValuePtr();
                           });
  Eval("f; f");
  EXPECT_EQ(captured.output, "still reading the old body\nnew\n");
}

TEST_F(EvalNativesTest, AnUnbalancedCloserAbandonsTheRestSilently) {
  EXPECT_EQ(Eval("set x 1; print a}; print b"), "");
  EXPECT_EQ(captured.output, "");
  EXPECT_TRUE(captured.errors.empty());
  EXPECT_EQ(Bytes(MoxRuntime::LookupVariable(rt(), "x")), "1");
}

TEST_F(EvalNativesTest, ExplicitLengthsAndZeroBytesInCode) {
  MoxValuePtr result = MoxRuntime::Evaluate(rt(), "set x abc; set y 2", 9, 1);
  EXPECT_EQ(Bytes(result.get()), "abc");
  EXPECT_EQ(Bytes(MoxRuntime::LookupVariable(rt(), "y")), "");
  // A zero byte inside code is an ordinary byte of a bare word.
  std::string code("set z a\0b", 9);
  EXPECT_EQ(Eval(code), std::string("a\0b", 3));
}

}  // namespace

namespace {

struct ThreadRun {
  std::string code;
  std::string result;
};

void* EvaluateOnThisThread(void* out) {
  auto* run = static_cast<ThreadRun*>(out);
  MoxRuntimePtr runtime = MoxRuntime::Create();
  MoxValuePtr result = MoxRuntime::Evaluate(runtime.get(), run->code.data(),
                                            static_cast<uint32_t>(run->code.size()), 1);
  run->result = Bytes(result.get());
  return nullptr;
}

std::string RunOnStack(std::size_t stackSize, const std::string& code) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize);
  ThreadRun run{code, {}};
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attr, EvaluateOnThisThread, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return run.result;
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The depth limit follows the stack the thread really has: on a small one too, every kind
// of runaway nesting ends with an error that "try" catches, and the next command runs.
TEST(StackLimitTest, RunawayNestingEndsWithAnErrorOnAnyStack) {
  const std::string deepBrackets = Repeat("[", 100000) + "set x 1" + Repeat("]", 100000);
  const std::string deepEval = Repeat("eval {", 100000) + "set x 1" + Repeat("}", 100000);
  const std::string deepParens = Repeat("(", 1000000) + "1" + Repeat(")", 1000000);
  const std::string cases[] = {
      "func f {} {f}; f",
      "watch v {set v x}; set v 1",
      deepBrackets,
      deepEval,
      "expr {" + deepParens + "}",
      "expr {" + Repeat("-", 1000000) + "1}",
      "set x 5; eval " + Repeat("$", 1000000) + "x",
  };
  for (std::size_t stackSize : {std::size_t{256} << 10, std::size_t{1} << 20}) {
    for (const std::string& code : cases) {
      std::string wrapped = "set r [try {" + code + "} {reflect error}]; set r \"${r}, then on\"";
      EXPECT_EQ(RunOnStack(stackSize, wrapped), "too many nested evaluations, then on")
          << code.substr(0, 40) << " on " << stackSize;
    }
  }
}

}  // namespace

namespace {

TEST_F(EvalNativesTest, IsCompleteFollowsTheParser) {
  const std::pair<const char*, bool> cases[] = {
      {"print a\n", true},
      {"", true},
      {"print {a\n", false},
      {"print {a}\n", true},
      {"print [set x\n", false},
      {"print \"a\n", false},
      {"print 'a\n", false},
      {"print \"a\\\"\n", false},
      {"print a \\\n", false},
      {"print a\\\n", true},  // a backslash inside a bare word is an ordinary byte
      {"print 'a'\\\n", false},
      {"## block\n", false},
      {"## block ##\n", true},
      {"# {unbalanced in a comment\n", true},
      {"print \"[set x {]\"\n", true},   // a bracket ends at "]" whatever is inside it
      {"print \"[set x {\"]\n", false},  // ... so this quote was never closed
      {"print ${a\n", false},
      {"print a}\n{", true},  // evaluation abandons the text at the stray brace
      {"print \"a $b\" {c\n}\n", true},
  };
  auto expectTable = [&](const char* after) {
    for (auto [code, complete] : cases)
      EXPECT_EQ(MoxRuntime::IsComplete(rt(), code, static_cast<uint32_t>(std::strlen(code))),
                complete)
          << code << " after " << after;
  };
  MoxRuntime::RaiseError(rt(), "an earlier error does not matter");
  expectTable("an error");
  EXPECT_EQ(captured.output, "") << "nothing runs";
  EXPECT_EQ(rt()->errorState, MoxErrorState::Pending);

  // Nor does the interrupt that ended the last run (a prompt asks right after Ctrl+C).
  MoxRuntime::RequestInterrupt(rt());
  MoxRuntime::Evaluate(rt(), "while 1 {}", 0, 1);
  ASSERT_TRUE(rt()->interrupted);
  expectTable("an interrupted run");
  EXPECT_TRUE(rt()->interrupted) << "the run's outcome stays for its host to read";
}

}  // namespace

namespace {

int hostCalls = 0;

MoxValuePtr CountingNative(MoxRuntime*, uint32_t, const MoxValue* const*) {
  ++hostCalls;
  return nullptr;
}

// The evaluator runs the standard natives the registration table tags in ways of its own;
// a host's native under one of those names is an ordinary native, called every time, also
// once the code has a recorded form. Renamed, a standard native keeps its own ways.
TEST(StandardNatives, AHostNativeUnderAStandardNameIsAlwaysCalled) {
  const std::pair<const char*, const char*> cases[] = {
      {"set", "foreach k {1 2 3} {set x [expr {1 + 2}]}"},
      {"inc", "foreach k {1 2 3} {inc n}"},
      {"dec", "set n 5; foreach k {1 2 3} {dec n}; foreach k {1 2 3} {list [dec n 2]}"},
      {"expr", "foreach k {1 2 3} {expr {1 + 2}}; foreach k {1 2 3} {list [expr {$k < 2}]}"},
      {"append", "foreach k {1 2 3} {append l x}"},
      {"return", "func f {} {return 5}; foreach k {1 2 3} {f}"},
      {"list", "foreach k {1 2 3} {list}"},
      {"if", "foreach k {1 2 3} {if 1 {}}"},
  };
  for (auto [name, code] : cases) {
    MoxRuntimePtr runtime = MoxRuntime::Create();
    ASSERT_TRUE(MoxRuntime::DefineNative(runtime.get(), name, CountingNative));
    hostCalls = 0;
    MoxRuntime::Evaluate(runtime.get(), code, 0, 1);
    const std::string_view twice[] = {"expr", "dec"};  // the cases that call it six times
    const bool six = std::find(std::begin(twice), std::end(twice), name) != std::end(twice);
    EXPECT_EQ(hostCalls, six ? 6 : 3) << name;
  }
  MoxRuntimePtr runtime = MoxRuntime::Create();
  MoxValuePtr result = MoxRuntime::Evaluate(
      runtime.get(), "rename inc grow; set n 0; foreach k {1 2 3} {grow n}; set n", 0, 1);
  EXPECT_EQ(Bytes(result.get()), "3");
}

}  // namespace
