// Variables: the four assignment modes, name resolution, watch code and the two
// global-variable callbacks.
#include "harness.h"

namespace {

// Each test assigns through the runtime API or evaluated script, then checks which environment
// owns the variable, what a lookup returns and what the callbacks were told. Assign and Read let
// tests work in plain text; Read goes through the full lookup, so it also reaches an installed
// fetch callback. Tests move between environments with PushEnv and PopEnv, and must pop before
// they check what a finished call left in the root. The hooks are plain functions, so they record
// into namespace-level state that both callback tests reset first.
class VariablesTest : public RuntimeTest {
 protected:
  MoxVar* Assign(std::string_view name, std::string_view value, MoxAssignMode mode) {
    MoxValuePtr v = Text(value);
    return MoxRuntime::AssignVariable(rt(), name, v.get(), mode);
  }
  std::string Read(std::string_view name) { return Bytes(MoxRuntime::LookupVariable(rt(), name)); }
  std::vector<std::string> Names(const MoxEnv* env) {
    std::vector<std::string> names;
    for (const auto& var : env->vars) names.push_back(var->name);
    return names;
  }
};

TEST_F(VariablesTest, AtRootEveryModeAssignsInTheRoot) {
  for (auto mode : {MoxAssignMode::Global, MoxAssignMode::Visible, MoxAssignMode::NewLocal,
                    MoxAssignMode::LocalOnly}) {
    // The mode's number becomes part of the name, so each pass has to create a variable instead of
    // finding the one from the pass before.
    MoxVar* var = Assign("v" + std::to_string(static_cast<int>(mode)), "1", mode);
    ASSERT_TRUE(var);
    EXPECT_EQ(var->env, rt()->rootEnv);
  }
  EXPECT_EQ(Assign("", "x", MoxAssignMode::Visible), nullptr);
}

TEST_F(VariablesTest, InsideACallTheModesChooseTheirScope) {
  Assign("g", "global", MoxAssignMode::Global);
  MoxRuntime::PushEnv(rt());
  EXPECT_EQ(Assign("g", "changed", MoxAssignMode::Visible)->env, rt()->rootEnv);
  // Visible changed the root's g because it found one; "new" exists nowhere, so it is created in
  // the current environment.
  EXPECT_EQ(Assign("new", "1", MoxAssignMode::Visible)->env, rt()->env);
  MoxVar* shadow = Assign("g", "local", MoxAssignMode::LocalOnly);
  EXPECT_EQ(shadow->env, rt()->env);
  EXPECT_EQ(Read("g"), "local");
  EXPECT_EQ(Assign("g", "again", MoxAssignMode::LocalOnly), shadow)
      << "an existing local is reused";
  EXPECT_EQ(Assign("made", "1", MoxAssignMode::Global)->env, rt()->rootEnv);
  MoxRuntime::PopEnv(rt());
  // "local" and "again" went to the shadowing variable, so the root's g still holds what the
  // Visible assignment wrote.
  EXPECT_EQ(Read("g"), "changed");
  EXPECT_EQ(Read("new"), "") << "the local died with its environment";
  EXPECT_EQ(Read("made"), "1");
}

TEST_F(VariablesTest, CalledFunctionsSeeOnlyTheirOwnAndGlobalVariables) {
  MoxRuntime::PushEnv(rt());
  Assign("y", "caller's", MoxAssignMode::NewLocal);
  MoxRuntime::PushEnv(rt());
  // Lookup tries the current environment and then the root, skipping those between, so the
  // caller's y reads as empty here.
  EXPECT_EQ(Read("y"), "");
  MoxRuntime::PopEnv(rt());
  EXPECT_EQ(Read("y"), "caller's");
  MoxRuntime::PopEnv(rt());
  MoxRuntime::PopEnv(rt());  // the root is never popped
  EXPECT_EQ(rt()->env, rt()->rootEnv);
}

TEST_F(VariablesTest, NewLocalTwiceLeavesTwoVariables) {
  Assign("x", "first", MoxAssignMode::NewLocal);
  Assign("x", "second", MoxAssignMode::NewLocal);
  EXPECT_EQ(Names(rt()->rootEnv), (std::vector<std::string>{"x", "x"}));
  // NewLocal adds a variable without searching for the name, so lookup has to prefer the newer of
  // the two.
  EXPECT_EQ(Read("x"), "second");
}

TEST_F(VariablesTest, HostNamesEndAtTheirFirstZeroByte) {
  // The explicit length keeps the zero byte and "cd" in the view; a view made from the bare
  // literal would already end at "ab".
  MoxVar* var = Assign(std::string_view("ab\0cd", 5), "1", MoxAssignMode::Visible);
  ASSERT_TRUE(var);
  EXPECT_EQ(var->name, "ab");
  EXPECT_EQ(Read("ab"), "1");
  EXPECT_EQ(Read(std::string_view("ab\0zz", 5)), "1");
  // Cutting at a leading zero byte leaves an empty name, which is refused with null.
  EXPECT_EQ(Assign(std::string_view("\0x", 2), "1", MoxAssignMode::Visible), nullptr);
  MoxRuntime::DefineNative(rt(), std::string_view("p\0q", 3),
                           MoxRuntime::FindFunction(rt(), "print")->proc);
  EXPECT_EQ(rt()->functions.back()->name, "p");
  EXPECT_EQ(Eval("p zero"), "");
  EXPECT_EQ(captured.output, "zero\n");
}

TEST_F(VariablesTest, LookupFallsBackToTheGivenDefault) {
  MoxValuePtr fallback = Text("none");
  EXPECT_EQ(MoxRuntime::LookupVariable(rt(), "missing", fallback.get()), fallback.get());
  EXPECT_EQ(MoxRuntime::LookupVariable(rt(), "missing"), rt()->emptyValue.get());
  MoxRuntime::AssignVariable(rt(), "absent", nullptr, MoxAssignMode::Visible);
  // No default was given, yet the result is null and not emptyValue: a variable found without a
  // value differs from one not found, and callers must expect null.
  EXPECT_EQ(MoxRuntime::LookupVariable(rt(), "absent"), nullptr)
      << "a variable may hold an absent value";
}

TEST_F(VariablesTest, WatchCodeRunsOnEveryAssignmentInTheOwningEnvironment) {
  MoxVar* g = Assign("g", "1", MoxAssignMode::Global);
  g->watch = Text("set z [set g]; print watched");
  Assign("g", "1", MoxAssignMode::Visible);  // the same value again still runs it
  EXPECT_EQ(captured.output, "watched\n");
  MoxRuntime::PushEnv(rt());
  // g lives in the root, so its watch runs there even though the assignment comes from a pushed
  // environment. It runs after the new value is stored, which is why z becomes 2.
  Assign("g", "2", MoxAssignMode::Visible);
  EXPECT_EQ(MoxRuntime::FindLocalVariable(rt()->env, "z"), nullptr) << "z went to the root";
  MoxRuntime::PopEnv(rt());
  EXPECT_EQ(Read("z"), "2");
  MoxVar* fresh = Assign("w", "1", MoxAssignMode::NewLocal);
  fresh->watch = Text("print not on creation");
  Assign("w2", "1", MoxAssignMode::Visible);
  // w had no watch while it was created, and creating w2 does not run w's watch, so only g's two
  // lines appear.
  EXPECT_EQ(captured.output, "watched\nwatched\n");
}

struct AssignLog {
  std::vector<std::string> names;
  int answer = 0;
};
AssignLog assignLog;

int AssignHook(MoxRuntime*, const char* name, MoxValue** value) {
  assignLog.names.push_back(name);
  // release() gives up the hook's own hold, so the new value outlives this function and the
  // receiver has to free it.
  if (assignLog.answer > 0) *value = MoxValue::FromText("from host").release();
  return assignLog.answer;
}

TEST_F(VariablesTest, AssignCallbackSeesGlobalAssignmentsAndMayRefuseOrReplace) {
  assignLog = {};
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_VAR_ASSIGN, AssignHook);
  Assign("a", "1", MoxAssignMode::Visible);
  EXPECT_EQ(Read("a"), "1");
  assignLog.answer = -1;
  EXPECT_EQ(Assign("a", "2", MoxAssignMode::Visible), nullptr);
  EXPECT_EQ(Read("a"), "1");
  EXPECT_EQ(Eval("set a 3"), "") << "set returns empty for a refused assignment";
  assignLog.answer = 1;
  Assign("b", "ignored", MoxAssignMode::Global);
  EXPECT_EQ(Read("b"), "from host");
  assignLog.answer = 0;
  MoxRuntime::PushEnv(rt());
  Assign("local", "1", MoxAssignMode::Visible);
  Assign("args", "1", MoxAssignMode::NewLocal);
  MoxRuntime::PopEnv(rt());
  // The refused assignment and the one from script are logged too, which makes three entries for
  // a; the two locals never reach the hook.
  EXPECT_EQ(assignLog.names, (std::vector<std::string>{"a", "a", "a", "b"}));
}

std::vector<std::string> fetched;
MoxValuePtr fetchedValue;

// The hook only lends its pointer, so fetchedValue must stay alive while the runtime may read it.
// Returning 0 leaves the name to the normal lookup.
int FetchHook(MoxRuntime*, const char* name, const MoxValue** value) {
  fetched.push_back(name);
  if (std::string_view(name) != "host") return 0;
  *value = fetchedValue.get();
  return 1;
}

TEST_F(VariablesTest, FetchCallbackIsAskedForGlobalAndUnknownNamesOnly) {
  fetched.clear();
  fetchedValue = Text("supplied");
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_VAR_FETCH, FetchHook);
  Assign("g", "1", MoxAssignMode::Global);
  EXPECT_EQ(Eval("set host"), "supplied");
  MoxRuntime::PushEnv(rt());
  Assign("mine", "2", MoxAssignMode::NewLocal);
  EXPECT_EQ(Read("mine"), "2");
  EXPECT_EQ(Read("g"), "1");
  EXPECT_EQ(Read("unknown"), "");
  MoxRuntime::PopEnv(rt());
  // "mine" is found locally before the hook is asked, while g is asked about although it exists.
  EXPECT_EQ(fetched, (std::vector<std::string>{"host", "g", "unknown"}));
  // Frees the value now and not during static destruction at exit.
  fetchedValue.reset();
}

}  // namespace
