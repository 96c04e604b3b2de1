// The debug hook as a host sees it: which commands it hears of and where they come from
// (origins kept by codes cut from a text, lost when their bytes change), the running
// evaluations, evaluation in a held-back command's environment, and a stop asked for from
// the hook.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

constexpr uint32_t kSource = 7;

struct Heard {
  uint32_t source;
  uint32_t offset;
  uint32_t frames;
};

class DebugTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    current = this;
    MoxRuntime::SetDebugHook(rt(), Hook);
  }
  void TearDown() override {
    MoxRuntime::SetDebugHook(rt(), nullptr);
    current = nullptr;
  }

  // Runs the script as a host text with an origin, at function level; the result's text.
  std::string Debug(const std::string& script) {
    text = script;
    MoxValuePtr code = Text(script);
    MoxRuntime::SetOrigin(code.get(), {kSource, 0});
    MoxValuePtr result = MoxRuntime::EvaluateValue(rt(), code.get(), 1);
    return Bytes(result.get());
  }

  // Where each of the pieces, each found once in the script, starts.
  std::vector<uint32_t> OffsetsOf(const std::vector<std::string>& pieces) const {
    std::vector<uint32_t> offsets;
    for (const std::string& piece : pieces) {
      const std::size_t at = text.find(piece);
      EXPECT_NE(at, std::string::npos) << piece;
      EXPECT_EQ(text.find(piece, at + 1), std::string::npos) << piece << " is not unique";
      offsets.push_back(static_cast<uint32_t>(at));
    }
    return offsets;
  }

  // The offsets of the commands heard with the script's origin, in order.
  std::vector<uint32_t> HeardInScript() const {
    std::vector<uint32_t> offsets;
    for (const Heard& one : heard)
      if (one.source == kSource) offsets.push_back(one.offset);
    return offsets;
  }

  static void Hook(MoxRuntime* runtime, MoxOrigin command) {
    current->heard.push_back({command.source, command.offset, MoxRuntime::DebugFrameCount(runtime)});
    if (current->onCommand) current->onCommand(runtime, command);
  }

  static DebugTest* current;
  std::string text;
  std::vector<Heard> heard;
  std::function<void(MoxRuntime*, MoxOrigin)> onCommand;
};

DebugTest* DebugTest::current = nullptr;

TEST_F(DebugTest, HearsEveryCommandOfTheTextAndOfTheCodesCutFromIt) {
  const std::string script =
      "func f {x} {\n"
      "  set y [inc x]\n"
      "  return $y\n"
      "}\n"
      "set a [f 1]\n"
      "foreach i {1 2} {set b $i}\n"
      "if 1 {set c 3}\n"
      "catcher {set d 4}\n"
      "nothere\n"
      "watch w {set e 5}\n"
      "set w 1\n"
      "eval {set g 7}\n"
      "for {set i 0} {$i < 1} {inc i} {set h 8}\n";
  Debug(script);
  EXPECT_TRUE(captured.errors.empty());
  EXPECT_EQ(HeardInScript(),
            OffsetsOf({"func f", "set a [f 1]", "f 1]", "set y [inc x]", "inc x]", "return $y",
                       "foreach i", "set b $i", "set b $i", "if 1", "set c 3", "catcher", "nothere",
                       "set d 4", "watch w", "set w 1", "set e 5", "eval {", "set g 7",
                       "for {", "set i 0", "set h 8", "inc i}"}));
}

TEST_F(DebugTest, CodeMadeByOperationsHasNoOrigin) {
  Debug("set built {set p 1}\n"
        "set built \"$built; set q 2\"\n"
        "eval $built\n"
        "eval \"set r 3\"\n");
  // A code joined from pieces, and a quoted word, are no code cut from the text: their
  // commands are heard without an origin, as is the "set built" each "$built" runs.
  EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const Heard& one) { return !one.source; }),
            5);
  EXPECT_EQ(HeardInScript(), OffsetsOf({"set built {", "set built \"", "eval $built", "eval \""}));
}

TEST_F(DebugTest, FramesNestWithTheCallsAndShowTheirCommands) {
  const std::string script =
      "func inner {} {set deep 1}\n"
      "func outer {} {inner}\n"
      "outer\n";
  std::vector<std::pair<uint32_t, std::string>> seen;  // command, function running it
  onCommand = [&](MoxRuntime* paused, MoxOrigin command) {
    if (command.offset != text.find("set deep")) return;
    for (uint32_t i = 0; i < MoxRuntime::DebugFrameCount(paused); ++i) {
      const MoxDebugFrame& frame = MoxRuntime::DebugFrameAt(paused, i);
      seen.emplace_back(frame.command.offset, frame.env == paused->rootEnv ? "top"
                                              : frame.env->func     ? frame.env->func->name
                                                                    : "?");
    }
  };
  Debug(script);
  using Seen = std::vector<std::pair<uint32_t, std::string>>;
  EXPECT_EQ(seen, (Seen{{text.find("outer\n", text.find("func outer") + 10), "top"},
                        {text.find("inner}"), "outer"},
                        {text.find("set deep"), "inner"}}));
}

TEST_F(DebugTest, CodeRunWhilePausedSeesAndSetsTheFramesLocals) {
  const std::string script =
      "func f {} {\n"
      "  set local 1\n"
      "  print at-$local\n"
      "  return done-$local\n"
      "}\n"
      "print [f]\n";
  struct Asked {
    std::string code, result, error;
  };
  std::vector<Asked> asked = {{"set local", "", ""},       {"set local 42", "", ""},
                              {"nosuch 1", "", ""},        {"return early", "", ""},
                              {"error {own error}", "", ""},  {"", "", ""}};
  onCommand = [&](MoxRuntime* paused, MoxOrigin command) {
    if (command.offset != text.find("print at")) return;
    for (Asked& one : asked) {
      MoxValuePtr result = MoxRuntime::EvaluateWhilePaused(
          paused, one.code.data(), static_cast<uint32_t>(one.code.size()), &one.error);
      one.result = result ? Bytes(result.get()) : "<none>";
    }
  };
  Debug(script);
  EXPECT_EQ(asked[0].result, "1");
  EXPECT_EQ(asked[1].result, "42");
  EXPECT_EQ(asked[2].result, "<none>");
  EXPECT_EQ(asked[2].error, "unknown function nosuch");
  EXPECT_EQ(asked[3].error, "");
  EXPECT_EQ(asked[4].error, "own error");
  EXPECT_EQ(asked[5].result, "");  // nothing to run: an empty result, no error
  EXPECT_EQ(asked[5].error, "");
  // The run went on as if nothing had been asked, with the assigned value.
  EXPECT_EQ(captured.output, "at-42\ndone-42\n");
  EXPECT_TRUE(captured.errors.empty());
  // The hook heard none of the asked code's commands.
  EXPECT_EQ(HeardInScript(),
            OffsetsOf({"func f", "print [f]", "f]", "set local 1", "print at", "return done"}));
}

TEST_F(DebugTest, AnInterruptAskedForInTheHookEndsTheRun) {
  onCommand = [&](MoxRuntime* paused, MoxOrigin command) {
    if (command.offset == text.find("print two")) MoxRuntime::RequestInterrupt(paused);
  };
  Debug("print one\nprint two\nprint three\n");
  MoxRuntime::ClearInterrupt(rt());
  EXPECT_EQ(captured.output, "one\n");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "interrupted");
}

TEST_F(DebugTest, RecordedCodeIsReadAfreshWhileTheHookIsInstalled) {
  const std::string script =
      "func count3 {} {set n 0; while {$n < 3} {inc n}; return $n}\n"
      "count3\n";
  // Runs without the hook first, so that the body and the loop's codes are recorded.
  MoxRuntime::SetDebugHook(rt(), nullptr);
  Debug(script);
  Debug(script);
  MoxRuntime::SetDebugHook(rt(), Hook);
  heard.clear();
  EXPECT_EQ(Debug(script), "3");
  // The loop's code "inc n" is heard on each of its three passes.
  std::vector<uint32_t> at = HeardInScript();
  EXPECT_EQ(std::count(at.begin(), at.end(), OffsetsOf({"inc n"})[0]), 3);
}

TEST_F(DebugTest, OriginsAreKeptInPlainModeToo) {
  MoxRuntime::SetPlainMode(true);
  Debug("func f {} {set inside 1}\nf\n");
  MoxRuntime::SetPlainMode(false);
  EXPECT_EQ(HeardInScript(), OffsetsOf({"func f", "f\n", "set inside"}));
}

}  // namespace
