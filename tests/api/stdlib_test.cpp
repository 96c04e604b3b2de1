// Standard natives as a host sees them: the callback slots they use, "jaileval" and the
// host's natives, and results a script cannot observe.
#include <cstdlib>
#include <cstring>

#include "harness.h"

namespace {

using StdlibTest = RuntimeTest;

// Callbacks are plain functions, so they record what they were asked in one global. The order of
// the log matters, and a test that reads it starts by emptying it.
struct Calls {
  std::vector<std::string> log;
  std::string stored;
};
Calls calls;

// Made with malloc because a callback that returns it keeps no pointer to it; ownership passes to
// the runtime with the return value.
char* HeapText(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

void OnExit(MoxRuntime*, const MoxValue* status) {
  // A bare "exit" passes a null status, which the log keeps distinct from an empty one.
  calls.log.push_back("exit " + std::string(status ? MoxValue::ToText(status) : "<absent>"));
}
char* OnRead(MoxRuntime*, const char* name) {
  calls.log.push_back(std::string("read ") + name);
  // Null says that there is no such file; "read" and "source" then both return empty text.
  return std::string_view(name) == "missing" ? nullptr : HeapText("print from-read");
}
char* OnSource(MoxRuntime*, const char* name) {
  calls.log.push_back(std::string("source ") + name);
  return HeapText("set sourced 1");
}
void OnStore(MoxRuntime*, const char* name, const char* text) {
  calls.log.push_back(std::string("store ") + name);
  calls.stored = text;
}

TEST_F(StdlibTest, ExitCallsSlotZeroWithItsArgument) {
  calls = {};
  Eval("exit 3; print goes on");
  EXPECT_EQ(captured.output, "goes on\n") << "without a callback nothing happens";
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_EXIT, OnExit);
  // The callback decides what exiting means. If it returns, the script simply goes on, so the
  // second "exit" is logged as well.
  Eval("exit 4; exit");
  EXPECT_EQ(calls.log, (std::vector<std::string>{"exit 4", "exit <absent>"}));
}

TEST_F(StdlibTest, FileNativesUseTheirSlots) {
  calls = {};
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_READ, OnRead);
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_STORE, OnStore);
  // Read only returns the text. The same text given to "source" below is run, and that is where
  // the "from-read" in the output comes from.
  EXPECT_EQ(Eval("read some.txt"), "print from-read");
  EXPECT_EQ(Eval("read missing"), "");
  EXPECT_EQ(Eval("source lib.mox"), "") << "slot 2 serves source when slot 4 is empty";
  EXPECT_EQ(captured.output, "from-read\n");
  EXPECT_EQ(Eval("source missing"), "");
  // Once slot 4 is filled, "source" uses it and no longer falls back to the read callback.
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_SOURCE, OnSource);
  Eval("source other.mox");
  EXPECT_EQ(Eval("set sourced"), "1");
  EXPECT_EQ(Eval("store out.txt {a b}"), "a b");
  EXPECT_EQ(calls.stored, "a b");
  EXPECT_EQ(calls.log,
            (std::vector<std::string>{"read some.txt", "read missing", "read lib.mox",
                                      "read missing", "source other.mox", "store out.txt"}));
}

// No read callback is installed here, so the native opens the file itself. Five bytes are written,
// but only the two before the zero byte come back.
TEST_F(StdlibTest, ReadStopsAtAZeroByte) {
  char path[] = "/tmp/mox-read-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "ab\0cd", 5), 5);
  close(fd);
  EXPECT_EQ(Eval(std::string("read ") + path), "ab");
  unlink(path);
}

// A negative answer refuses the assignment; zero lets it go ahead.
int Refuse(MoxRuntime*, const char* name, MoxValue**) {
  return std::string_view(name) == "locked" ? -1 : 0;
}

TEST_F(StdlibTest, ARefusingAssignCallbackMakesSetReturnEmpty) {
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_VAR_ASSIGN, Refuse);
  EXPECT_EQ(Eval("set locked 1"), "");
  // Not even an empty variable is left behind by the refused assignment.
  EXPECT_EQ(Eval("reflect has-global locked"), "");
  EXPECT_EQ(Eval("set open 1"), "1");
  EXPECT_EQ(Eval("func f {} {set locked 2; return [reflect has-var locked]}; f"), "1")
      << "a local is no global assignment";
}

// Fetch hands out this pointer without owning the value, so the test must keep the value alive for
// as long as the callback may be asked.
const MoxValue* fetchedValue;
int Fetch(MoxRuntime*, const char* name, const MoxValue** value) {
  // Zero leaves the lookup to the runtime; one says that `value` has been filled in.
  if (std::string_view(name) != "host") return 0;
  *value = fetchedValue;
  return 1;
}

TEST_F(StdlibTest, FetchCallbackSuppliesDollarReads) {
  MoxValuePtr supplied = Text("from host");
  fetchedValue = supplied.get();
  MoxRuntime::InstallCallback(rt(), MOX_CALLBACK_VAR_FETCH, Fetch);
  // Reads $host both at root level and inside a function, where no variable of that name exists.
  EXPECT_EQ(Eval("print $host; func f {} {return $host}; f"), "from host");
  EXPECT_EQ(captured.output, "from host\n");
}

MoxValuePtr HostNative(MoxRuntime*, uint32_t, const MoxValue* const*) {
  return MoxValue::FromText("host");
}

// Covers each way a host native can change before the jail is made: left alone, renamed, placed
// under a standard name, or replaced by a script function. Only those that are still native are
// copied, under the name they have now.
TEST_F(StdlibTest, JailevalCopiesTheHostsNativesUnderTheirCurrentNames) {
  MoxRuntime::DefineNative(rt(), "hostfn", HostNative);
  MoxRuntime::DefineNative(rt(), "renamed", HostNative);
  MoxRuntime::DefineNative(rt(), "quote", HostNative);  // a host native under a standard name
  MoxRuntime::DefineNative(rt(), "scripted", HostNative);
  // Renaming "set" to an empty name deletes it, which leaves the host with fewer standard
  // functions than it began with. Finding the host's natives must not depend on the standard ones
  // all being there.
  Eval("rename renamed moved; rename set {}; func scripted {} {}");
  EXPECT_EQ(Eval("jaileval {hostfn}"), "host") << "still there after a standard function went";
  EXPECT_EQ(Eval("jaileval {moved}"), "host");
  EXPECT_EQ(Eval("jaileval {quote x}"), "host");
  EXPECT_EQ(Eval("jaileval {reflect has-func scripted}"), "") << "now a script function";
  EXPECT_EQ(Eval("jaileval {reflect has-func renamed}"), "");
  // The word "clean" makes a jail without the host's natives.
  EXPECT_EQ(Eval("jaileval clean {reflect has-func hostfn}"), "");
  // A fresh runtime is made just to read its count. The jail has the whole standard library,
  // including the "set" its host deleted. The host's "quote" replaces the standard one and so adds
  // nothing, which leaves hostfn and moved as the two extra functions.
  const uint32_t standard = MoxRuntime::Create()->standardFunctionCount;
  EXPECT_EQ(Eval("jaileval {reflect func-count}"), std::to_string(standard + 2))
      << "the standard ones, hostfn and moved";
  EXPECT_TRUE(captured.errors.empty());
}

TEST_F(StdlibTest, JailedErrorsAreNotReported) {
  // The error ends only the jail, whose result is empty. The host's script goes on, and the host's
  // own error message is left untouched.
  EXPECT_EQ(Eval("jaileval {error inside}; print after"), "");
  EXPECT_EQ(captured.output, "after\n");
  EXPECT_TRUE(captured.errors.empty());
  EXPECT_EQ(rt()->errorMessage, "");
}

TEST_F(StdlibTest, CaughtErrorsAreNeverReported) {
  EXPECT_EQ(Eval("try {eval {nosuch}} {reflect error}"), "unknown function nosuch");
  EXPECT_TRUE(captured.errors.empty());
  // The handler runs outside the protection of its try, so the error raised there is reported
  // while the caught "a" is not.
  Eval("try {error a} {error b}");
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].second, "b");
}

TEST_F(StdlibTest, ReflectThisAtRootIsTheWholeText) {
  const std::string code = "set x 1\nreflect this ;# the end";
  EXPECT_EQ(Eval(code), code);
  // Inside eval, "this" is still the whole root text and not just the piece being evaluated.
  EXPECT_EQ(Eval("eval {reflect this}"), "eval {reflect this}");
}

TEST_F(StdlibTest, CallFunctionRunsScriptFunctions) {
  Eval("func join2 {a b} {return ${a}-$b}; func all args {return $args}");
  MoxValuePtr a = Text("x y"), b = Text("z");
  // Values reach the function as they are, without being read as script: "x y" stays one argument
  // in spite of its blank.
  const MoxValue* values[] = {a.get(), b.get()};
  EXPECT_EQ(Bytes(MoxRuntime::CallFunction(rt(), "join2", 2, values).get()), "x y-z");
  // A parameter list of just "args" gathers every argument. The result is joined without braces,
  // so the blank inside "x y" can no longer be told from the separator.
  EXPECT_EQ(Bytes(MoxRuntime::CallFunction(rt(), "all", 2, values).get()), "x y z");
  // Arguments that are not supplied read as empty, which leaves only the dash.
  EXPECT_EQ(Bytes(MoxRuntime::CallFunction(rt(), "join2", 0, nullptr).get()), "-");
}

}  // namespace
