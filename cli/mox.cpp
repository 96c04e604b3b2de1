// mox: runs a MOX script from a file, the command line or standard input.
#include "mox.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: mox FILE [ARG...]     run a script file\n"
    "       mox -e CODE [ARG...]  run CODE\n"
    "       mox - [ARG...]        run standard input\n"
    "       mox --help | --version\n"
    "Extra ARGs are put in the global variable argv as a list.\n";

int gExitStatus = 0;

// Deeply nested scripts recurse in the evaluator, so mox wants a larger main-thread stack
// than the usual 8 MiB: 64 MiB carries about 290,000 nested calls (65,000 in the sanitizer
// build), and a runaway recursion still ends within a second. The stack limit applies
// from the next exec on: raise it and start again, once.
constexpr rlim_t kWantedStack = rlim_t{64} << 20;

void EnsureLargeStack(char** argv) {
  if (std::getenv("MOX_STACK_RAISED")) {
    unsetenv("MOX_STACK_RAISED");
    return;
  }
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWantedStack) return;
  rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kWantedStack ? kWantedStack
                                                                                   : limit.rlim_max;
  if (wanted <= limit.rlim_cur) return;
  rlim_t original = limit.rlim_cur;
  limit.rlim_cur = wanted;
  if (setrlimit(RLIMIT_STACK, &limit) != 0) return;
  setenv("MOX_STACK_RAISED", "1", 1);
  execv("/proc/self/exe", argv);
  // Could not start again: go on with the stack there is.
  limit.rlim_cur = original;
  setrlimit(RLIMIT_STACK, &limit);
}

void ReportError(MoxRuntime*, uint32_t, const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "MOX Error: %s\n", message);
  gExitStatus = 1;
}

void ExitScript(MoxRuntime*, const MoxValue* status) {
  // std::exit flushes standard output; the runtime is left to the operating system, since
  // the evaluation that called "exit" is still on the stack.
  std::exit(static_cast<int>(MoxValue::ToInteger(status) & 255));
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

int RunScript(const std::string& script, int argc, char** argv) {
  if (script.size() > 0xFFFFFFFEu) {
    std::fprintf(stderr, "mox: the script is larger than 4 GiB\n");
    return 2;
  }
  MoxRuntimePtr runtime = MoxRuntime::Create();
  if (!runtime) {
    std::fprintf(stderr, "mox: out of memory\n");
    return 2;
  }
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_ERROR_REPORT, ReportError);
  MoxRuntime::InstallCallback(runtime.get(), MOX_CALLBACK_EXIT, ExitScript);
  SetArgv(runtime.get(), argc, argv);
  if (!script.empty())
    MoxRuntime::Evaluate(runtime.get(), script.data(), static_cast<uint32_t>(script.size()), 1);
  std::fflush(stdout);
  return gExitStatus;
}

int Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "mox: %s%s\n%s", what, detail, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  EnsureLargeStack(argv);
  std::string script;
  if (argc < 2) {
    if (isatty(STDIN_FILENO)) return Fail("no script given", "");
    if (!ReadStream(stdin, script))
      return Fail("cannot read standard input: ", std::strerror(errno));
    return RunScript(script, 0, nullptr);
  }
  std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("mox %s\n", MOX_VERSION_STRING);
    return 0;
  }
  if (first == "-e") {
    if (argc < 3) return Fail("-e needs the code to run", "");
    return RunScript(argv[2], argc - 3, argv + 3);
  }
  if (first == "-") {
    if (!ReadStream(stdin, script))
      return Fail("cannot read standard input: ", std::strerror(errno));
    return RunScript(script, argc - 2, argv + 2);
  }
  if (first.size() > 1 && first[0] == '-') return Fail("unknown option ", argv[1]);
  if (!ReadFile(argv[1], script)) {
    std::fprintf(stderr, "mox: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  return RunScript(script, argc - 2, argv + 2);
}
