// MoxRuntime: the function table, callback slots, the error state, fresh names, host data
// and embedded code.
#include <cstdlib>
#include <cstring>

#include "harness.h"

namespace {

// Differs from ReturnsTwo only in its text, so a test can tell from a call's result which
// registration is in force.
MoxValuePtr ReturnsOne(MoxRuntime*, uint32_t, const MoxValue* const*) {
  return MoxValue::FromText("one");
}
MoxValuePtr ReturnsTwo(MoxRuntime*, uint32_t, const MoxValue* const*) {
  return MoxValue::FromText("two");
}

// Reads the table itself rather than the name map, so the names come in table order and deleted
// functions do not appear.
std::vector<std::string> FunctionNames(const MoxRuntime* runtime) {
  std::vector<std::string> names;
  for (const auto& function : runtime->functions) names.push_back(function->name);
  return names;
}

using RuntimeTableTest = RuntimeTest;

// Every standard native in its registration order.
const std::vector<std::string> kStandardOrder = {
    "reflect", "func",    "rename",  "unusedname", "quote",    "set",     "local",    "write",
    "print",   "eval",    "topeval", "upeval",     "downeval", "enveval", "jaileval", "count",
    "index",   "indexof", "filter",  "list",       "append",   "slice",   "subst",    "concat",
    "foreach", "return",  "result",  "expr",       "inc",      "dec",     "read",     "store",
    "if",      "while",   "for",     "char",       "charat",   "codeat",  "substr",   "strpos",
    "length",  "trim",    "ltrim",   "rtrim",      "strcmp",   "streq",   "repstr",   "split",
    "try",     "error",   "exit",    "source",     "lmap",     "rand",    "catcher",  "watch",
};

// Pins both the order and the number of natives, seven rows of eight. Adding, removing or moving a
// standard native means changing kStandardOrder and the two counts with it.
TEST_F(RuntimeTableTest, FreshRuntimeRegistersTheStandardLibraryInOrder) {
  EXPECT_EQ(FunctionNames(rt()), kStandardOrder);
  EXPECT_EQ(rt()->standardFunctionCount, 56u);
  EXPECT_EQ(MoxRuntime::FunctionCount(rt()), 56u);
  EXPECT_EQ(rt()->dollarPrefix, "set ");
  // With no evaluation running, the current environment is the root one.
  EXPECT_EQ(rt()->env, rt()->rootEnv);
}

TEST_F(RuntimeTableTest, DefiningAnExistingNameReplacesItInPlace) {
  MoxRuntime::DefineNative(rt(), "f", ReturnsOne);
  MoxRuntime::DefineNative(rt(), "g", ReturnsOne);
  // Turns f by hand into what a script function looks like, with a body and argument names but no
  // native procedure, so that redefining it has something to clear.
  MoxFunc* f = MoxRuntime::FindFunction(rt(), "f");
  f->code = Text("body");
  f->argNames = MoxList::Create();
  f->proc = nullptr;
  ASSERT_TRUE(MoxRuntime::DefineNative(rt(), "f", ReturnsTwo));
  // The record is reused, so a pointer to a function stays good when the function is redefined.
  EXPECT_EQ(MoxRuntime::FindFunction(rt(), "f"), f);
  // Body and argument names must go, or the record would describe a script function and a native
  // at once.
  EXPECT_EQ(f->code, nullptr);
  EXPECT_EQ(f->argNames, nullptr);
  EXPECT_EQ(FunctionNames(rt()).back(), "g") << "f kept its place";
  EXPECT_EQ(Eval("f"), "two");
}

TEST_F(RuntimeTableTest, DeletedFunctionsAreHiddenAndComeBackAtTheEnd) {
  MoxRuntime::DefineNative(rt(), "f", ReturnsOne);
  MoxRuntime::DefineNative(rt(), "g", ReturnsOne);
  MoxRuntime::DeleteFunction(rt(), MoxRuntime::FindFunction(rt(), "f"));
  EXPECT_EQ(MoxRuntime::FindFunction(rt(), "f"), nullptr);
  // Deleting stores null under the name in the map: the entry remains, but lookups find nothing.
  EXPECT_TRUE(MoxHashMap::Contains(&rt()->functionMap, "f"));
  Eval("f");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "unknown function f");
  // The old record has left the table, so this definition appends a new one behind g. Redefining a
  // live function would have kept its place.
  MoxRuntime::DefineNative(rt(), "f", ReturnsTwo);
  EXPECT_EQ(FunctionNames(rt()).back(), "f");
  int outsider;
  // The pointer leads to a plain int, so DeleteFunction may only compare it with the table's
  // entries and must not read a record through it.
  MoxRuntime::DeleteFunction(rt(), reinterpret_cast<MoxFunc*>(&outsider));  // not in the table
  EXPECT_EQ(FunctionNames(rt()).back(), "f");
}

// A native that deletes the function it is running in, then reads that function's record
// through its environment, as "reflect name" will.
MoxValuePtr DeleteRunningFunction(MoxRuntime* runtime, uint32_t, const MoxValue* const*) {
  // The native sees the environment of the script function that called it, so `running` is
  // "selfish" and not "vanish".
  MoxFunc* running = runtime->env->func;
  MoxRuntime::DeleteFunction(runtime, running);
  // Reads the record after its deletion. That works only because a deleted function is kept among
  // the retired ones until the outermost evaluation has ended.
  return MoxValue::FromText(std::string_view(runtime->env->func->name));
}

TEST_F(RuntimeTableTest, AFunctionCanDeleteItselfWhileItRuns) {
  MoxRuntime::DefineNative(rt(), "vanish", DeleteRunningFunction);
  // Builds a script function without running "func": the added record gets an empty argument list
  // and a body that calls the native.
  MoxFunc* f = MoxRuntime::AddFunction(rt(), "selfish");
  f->argNames = MoxList::Create();
  f->code = Text("vanish");
  EXPECT_EQ(Eval("selfish"), "selfish");
  EXPECT_EQ(MoxRuntime::FindFunction(rt(), "selfish"), nullptr);
  EXPECT_TRUE(rt()->retiredFunctions.empty()) << "freed once no evaluation runs";
}

TEST_F(RuntimeTableTest, CallbacksInstallOnlyIntoTheirOwnSlots) {
  // A null callback suits a slot of any type, so this call and the next can fail only because of
  // the slot number.
  EXPECT_FALSE(MoxRuntime::InstallCallback(rt(), 8, nullptr));
  EXPECT_FALSE(MoxRuntime::InstallCallback(rt(), -1, nullptr));
  EXPECT_FALSE(MoxRuntime::InstallCallback(rt(), 9, CaptureWrite));
  // The slot exists, but it takes a function of another type; accepting CaptureWrite would have it
  // called with the wrong arguments.
  EXPECT_FALSE(MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_EXIT, CaptureWrite));
  EXPECT_EQ(rt()->callbacks.write, CaptureWrite);
  Eval("print still here");
  EXPECT_EQ(captured.output, "still here\n");
  // Null is accepted for a valid slot and empties it.
  EXPECT_TRUE(MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_WRITE, nullptr));
  EXPECT_EQ(rt()->callbacks.write, nullptr);
}

TEST_F(RuntimeTableTest, WriteHandsTextToSlotOne) {
  MoxRuntime::Write(rt(), "a");
  // Null must be dropped before it reaches CaptureWrite, which appends its text to a std::string
  // and cannot take a null pointer.
  MoxRuntime::Write(rt(), nullptr);
  MoxRuntime::Write(rt(), "b");
  EXPECT_EQ(captured.output, "ab");
}

TEST_F(RuntimeTableTest, TheFirstErrorWinsAndIsTakenOnce) {
  MoxRuntime::RaiseError(rt(), "first");
  // An error is already pending, so both this message and its position 7 are ignored.
  MoxRuntime::RaiseErrorAt(rt(), 7, "second");
  EXPECT_EQ(rt()->errorState, MoxErrorState::Pending);
  const char* message = nullptr;
  // Starts at a value no error here uses, so the zero checked below shows that TakeError wrote the
  // position. An error raised without one reports 0.
  uint32_t position = 99;
  ASSERT_TRUE(MoxRuntime::TakeError(rt(), &message, &position));
  EXPECT_STREQ(message, "first");
  EXPECT_EQ(position, 0u);
  EXPECT_FALSE(MoxRuntime::TakeError(rt(), &message, &position));
  EXPECT_EQ(rt()->errorMessage, "first") << "the message stays after the error is cleared";

  // Once the first error has been taken, a new one can be raised; a null message becomes empty
  // text.
  MoxRuntime::RaiseErrorAt(rt(), 7, nullptr);
  ASSERT_TRUE(MoxRuntime::TakeError(rt(), &message, &position));
  EXPECT_STREQ(message, "");
  EXPECT_EQ(position, 7u);
}

// The result holds the given prefix and a nine-digit counter, which starts at zero for each call
// and rises until the name is free. Nothing is reserved: a name counts as used only once a
// variable or function bears it.
TEST_F(RuntimeTableTest, UnusedNameSkipsNamesInUse) {
  EXPECT_EQ(Bytes(MoxRuntime::UnusedName(rt(), "unusedname").get()),
            "!!un!unusedname!000000000!nu!!");
  Eval("set !!un!unusedname!000000000!nu!! taken");
  EXPECT_EQ(Bytes(MoxRuntime::UnusedName(rt(), "unusedname").get()),
            "!!un!unusedname!000000001!nu!!");
  // A function blocks a name just as a variable does, so the counter moves on to 1.
  MoxRuntime::DefineNative(rt(), "!!un!p!000000000!nu!!", ReturnsOne);
  EXPECT_EQ(Bytes(MoxRuntime::UnusedName(rt(), "p").get()), "!!un!p!000000001!nu!!");
  EXPECT_EQ(Bytes(MoxRuntime::UnusedName(rt(), nullptr).get()), "!!un!!000000000!nu!!");
}

TEST_F(RuntimeTableTest, HostDataIsTheHosts) {
  EXPECT_EQ(MoxRuntime::GetHostData(rt()), &captured);
  int other;
  MoxRuntime::SetHostData(rt(), &other);
  EXPECT_EQ(MoxRuntime::GetHostData(rt()), &other);
  // Captured casts whatever the host data points to into a CapturedRun, so the pointer is put back
  // before any callback could misread `other`.
  MoxRuntime::SetHostData(rt(), &captured);
  MoxRuntime::Destroy(nullptr);
}

// The caller owns the returned text and must give it to FreeText, so it is copied into a string
// first. A null result becomes "<null>" and so fails a comparison visibly.
std::string Embedded(MoxRuntime* runtime, const char* text) {
  char* out = MoxRuntime::EvaluateEmbedded(runtime, text);
  std::string result = out ? out : "<null>";
  MoxRuntime::FreeText(out);
  return result;
}

// Text outside the marks is copied as it stands: "{$v}" is not substituted and braces need not
// balance. Code with no closing mark runs to the end of the text, and "<?mo" is too short to open
// code. Output from write and print lands in the result at the place of its code.
TEST_F(RuntimeTableTest, EmbeddedCodeWritesTheTextAroundIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"a{b", "a{b"},
      {"x<?mox write 1 ?>y", "x1y"},
      {"", ""},
      {"<?mox print [set v 5]?>{$v}<?mox write $v", "5\n{$v}5"},
      {"}<?mox?>{", "}{"},
      {"<?mo", "<?mo"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(Embedded(rt(), text), expected) << text;
  EXPECT_EQ(captured.output, "") << "embedded output does not reach slot 1";
  EXPECT_EQ(rt()->callbacks.write, CaptureWrite) << "slot 1 is restored";
  Eval("print after");
  EXPECT_EQ(captured.output, "after\n");
}

TEST_F(RuntimeTableTest, RootCodeIsTheRuntimesOwnCopy) {
  char* buffer = static_cast<char*>(std::malloc(32));
  std::strcpy(buffer, "set x 1");
  // A length of zero makes Evaluate take the text up to its zero byte.
  MoxRuntime::Evaluate(rt(), buffer, 0, 1);
  // Overwritten and then freed, so the check below can pass only if the runtime kept bytes of its
  // own.
  std::memset(buffer, 'Z', 7);
  std::free(buffer);
  EXPECT_EQ(Bytes(rt()->rootCode.get()), "set x 1");
}

}  // namespace
