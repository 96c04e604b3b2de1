// mox: runs a MOX script from a file, the command line or standard input, or an
// interactive session on a terminal.
#include "mox.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "interactive.h"
#include "large_stack.h"
#include "platform.h"

namespace {

const char kUsage[] =
    "usage: mox [OPTION...] FILE [ARG...]     run a script file\n"
    "       mox [OPTION...] -e CODE [ARG...]  run CODE\n"
    "       mox [OPTION...] - [ARG...]        run standard input\n"
    "       mox [OPTION...]                   interactive session on a terminal,\n"
    "                                         else run standard input\n"
    "       mox --help | --version\n"
    "Extra ARGs are put in the global variable argv as a list.\n"
    "Options:\n"
    "  --max-time SECONDS   end each run with \"interrupted\" after SECONDS\n"
    "  --max-value BYTES    largest value a script may build (default 1G; K, M and G\n"
    "                       suffixes), beyond which it ends with \"out of memory\"\n"
    "  --plain              no caches and fast paths: read every text afresh each time\n"
    "                       it runs (also with the environment variable MOX_PLAIN=1)\n";

int exitStatus = 0;

// The interrupt handler runs in a signal handler (POSIX) or on a thread of its own
// (Windows), so what it shares with the evaluation is lock-free atomics.
using Clock = std::chrono::steady_clock;
std::atomic<bool> scriptRunning{false};
std::atomic<bool> interruptsSeen{false};
std::atomic<bool> promptInterrupted{false};
std::atomic<Clock::rep> firstInterrupt{0};
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<Clock::rep>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

// The runtime Ctrl+C interrupts. On Windows the handler's thread might still hold it as the
// evaluation ends, so it is let go only once no handler uses it.
class InterruptTarget {
 public:
  void Set(MoxRuntime* runtime) { runtime_ = runtime; }
  void Clear() {
    runtime_ = nullptr;
    while (users_ != 0) std::this_thread::yield();
  }
  void Interrupt() {
    ++users_;
    if (MoxRuntime* runtime = runtime_) MoxRuntime::RequestInterrupt(runtime);
    --users_;
  }

 private:
  std::atomic<MoxRuntime*> runtime_{nullptr};
  std::atomic<int> users_{0};
};
static_assert(std::atomic<MoxRuntime*>::is_always_lock_free);
InterruptTarget interruptTarget;

// Makes a runtime the one Ctrl+C interrupts for as long as it lives; made after the runtime,
// it goes before it.
class InterruptScope {
 public:
  explicit InterruptScope(MoxRuntime* runtime) { interruptTarget.Set(runtime); }
  ~InterruptScope() { interruptTarget.Clear(); }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

void ReportError(MoxRuntime*, uint32_t, const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "MOX Error: %s\n", message);
  std::fflush(stderr);
  exitStatus = 1;
}

void WriteOutput(MoxRuntime*, const char* text) {
  MoxCliWriteOutput(text);
}

void ExitScript(MoxRuntime*, const MoxValue* status) {
  // std::exit flushes standard output; the runtime is left to the operating system, since
  // the evaluation that called "exit" is still on the stack. This runs on the evaluating
  // thread while the main thread only waits for it, so the static destructors that
  // std::exit runs race with nothing.
  std::exit(static_cast<int>(MoxValue::ToInteger(status) & 255));
}

// Ctrl+C: at the prompt it discards the line being typed; while a script runs it asks
// the script to stop, and a second one within a second ends mox at once, with the status of
// a command ended by Ctrl+C on POSIX shells (128 + SIGINT), on Windows too, so scripts that
// call mox see one status everywhere.
void OnInterrupt() {
  if (!scriptRunning) {
    promptInterrupted = true;
    return;
  }
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (interruptsSeen && Clock::duration(now - firstInterrupt) < std::chrono::seconds(1))
    MoxCliExitNow(130);
  firstInterrupt = now;
  interruptsSeen = true;
  interruptTarget.Interrupt();
}

bool ReadStream(std::FILE* stream, std::string& out) {
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, stream)) > 0) out.append(block, got);
  return !std::ferror(stream);
}

bool ReadFile(const char* path, std::string& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  bool ok = ReadStream(file, out);
  int saved = errno;
  std::fclose(file);
  errno = saved;
  return ok;
}

void SetArgv(MoxRuntime* runtime, int count, char** args) {
  if (count <= 0) return;
  MoxListPtr list = MoxList::Create();
  for (int i = 0; i < count; ++i) MoxList::Append(list.get(), MoxValue::FromText(args[i]));
  MoxValuePtr text = MoxList::ToText(list.get(), true);
  MoxRuntime::AssignVariable(runtime, "argv", text.get(), MoxAssignMode::Global);
}

struct Options {
  double maxTime = 0;
  uint64_t maxValue = 0;
};

MoxRuntimePtr NewRuntime(const Options& options) {
  MoxRuntimePtr runtime = MoxRuntime::Create();
  if (!runtime) return nullptr;
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_ERROR_REPORT, ReportError);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_EXIT, ExitScript);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_WRITE, WriteOutput);
  MoxRuntime::SetBudget(runtime.get(), options.maxTime, 0);
  return runtime;
}

// Runs one text at function level; true when it was interrupted.
bool Run(MoxRuntime* runtime, const std::string& code, MoxValuePtr* result) {
  interruptsSeen = false;
  MoxRuntime::ClearInterrupt(runtime);
  scriptRunning = true;
  MoxValuePtr value = code.empty() ? nullptr
                                   : MoxRuntime::Evaluate(runtime, code.data(),
                                                          static_cast<uint32_t>(code.size()), 1);
  scriptRunning = false;
  std::fflush(stdout);
  if (result) *result = std::move(value);
  return runtime->interrupted;
}

int RunScript(const Options& options, const std::string& script, int argc, char** argv) {
  if (script.size() > 0xFFFFFFFEu) {
    std::fprintf(stderr, "mox: the script is larger than 4 GiB\n");
    return 2;
  }
  MoxRuntimePtr runtime = NewRuntime(options);
  if (!runtime) {
    std::fprintf(stderr, "mox: out of memory\n");
    return 2;
  }
  InterruptScope scope(runtime.get());
  SetArgv(runtime.get(), argc, argv);
  bool interrupted = Run(runtime.get(), script, nullptr);
  // Ctrl+C ends with the status of an interrupted command; a spent budget is an error.
  return interrupted && interruptsSeen ? 130 : exitStatus;
}

int Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "mox: %s%s\n%s", what, detail, kUsage);
  return 2;
}

// "1048576", "64K", "10M", "1G".
bool ParseSize(const char* text, uint64_t& bytes) {
  char* end = nullptr;
  errno = 0;
  unsigned long long number = std::strtoull(text, &end, 10);
  if (errno || end == text || *text == '-') return false;
  int shift = 0;
  if (*end == 'K' || *end == 'k')
    shift = 10, ++end;
  else if (*end == 'M' || *end == 'm')
    shift = 20, ++end;
  else if (*end == 'G' || *end == 'g')
    shift = 30, ++end;
  if (*end || number > (~0ull >> shift)) return false;
  bytes = number << shift;
  return true;
}

bool ParseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  errno = 0;
  seconds = std::strtod(text, &end);
  return !errno && end != text && !*end && seconds > 0;
}

struct CommandLine {
  int argc;
  char** argv;
};

int RunInteractive(const Options& options, const char* program) {
  MoxRuntimePtr runtime = NewRuntime(options);
  if (!runtime) return 2;
  InterruptScope scope(runtime.get());
  return MoxRunInteractive(runtime.get(), program, Run, &promptInterrupted);
}

int RunCommandLine(int argc, char** argv) {
  MoxCliInstallInterruptHandler(OnInterrupt);
  Options options;
  int next = 1;
  for (; next < argc; ++next) {
    std::string option = argv[next];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--version") {
      std::printf("mox %s\n", MOX_VERSION_STRING);
      return 0;
    }
    if (option == "--plain") {
      MoxRuntime::SetPlainMode(true);
      continue;
    }
    if (option == "--max-time" || option == "--max-value") {
      if (next + 1 >= argc) return Fail(argv[next], " needs a value");
      const char* value = argv[++next];
      bool ok = option == "--max-time" ? ParseSeconds(value, options.maxTime)
                                       : ParseSize(value, options.maxValue);
      if (!ok) return Fail("not a valid value for ", option.c_str());
      continue;
    }
    break;
  }
  if (options.maxValue) MoxRuntime::SetMaxValueLength(options.maxValue);

  std::string script;
  if (next >= argc) {
    if (MoxCliInputIsTerminal()) return RunInteractive(options, argv[0]);
    if (!ReadStream(stdin, script))
      return Fail("cannot read standard input: ", std::strerror(errno));
    return RunScript(options, script, 0, nullptr);
  }
  std::string first = argv[next];
  if (first == "-e") {
    if (next + 1 >= argc) return Fail("-e needs the code to run", "");
    return RunScript(options, argv[next + 1], argc - next - 2, argv + next + 2);
  }
  if (first == "-") {
    if (!ReadStream(stdin, script))
      return Fail("cannot read standard input: ", std::strerror(errno));
    return RunScript(options, script, argc - next - 1, argv + next + 1);
  }
  if (first.size() > 1 && first[0] == '-') return Fail("unknown option ", first.c_str());
  if (!ReadFile(first.c_str(), script)) {
    std::fprintf(stderr, "mox: cannot read %s: %s\n", first.c_str(), std::strerror(errno));
    return 2;
  }
  return RunScript(options, script, argc - next - 1, argv + next + 1);
}

// Deeply nested scripts recurse on the stack, so everything runs on a thread with a large
// one; the main thread waits for it.
int RunCommandLineOnThread(void* context) {
  const CommandLine* line = static_cast<const CommandLine*>(context);
  return RunCommandLine(line->argc, line->argv);
}

}  // namespace

int main(int argc, char** argv) {
  MoxCliPrepareStandardStreams();
  CommandLine line{argc, argv};
  return MoxRunOnLargeStack(RunCommandLineOnThread, &line);
}
