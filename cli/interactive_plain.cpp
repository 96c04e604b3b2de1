// The interactive session without line editing, for Windows, where libedit is not at hand:
// the console edits a line as it is typed. As in interactive.cpp, a command may span lines:
// one that leaves a brace, bracket or quote open, or ends in a line continuation, asks for
// the next line (the parser decides, see MoxRuntime::IsComplete).
#include <chrono>
#include <cstdio>
#include <thread>

#include "interactive.h"

namespace {

enum class LineRead { kLine, kInterrupted, kEnd };

// Ctrl+C ends the console's read at once, but its handler runs on a thread of its own and
// may set the flag a moment later; a read that ends without it is the end of input.
bool InterruptArrives(const std::atomic<bool>& interrupted) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 200ms;
  while (!interrupted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Some consoles (Wine's on a terminal) answer Ctrl+C by clearing the line being typed and
// reading on. The lines before it go too, as when the read ends; the handler's flag is
// taken, so that it cannot make a later end of input look like Ctrl+C.
void DropIfInterrupted(std::string& command, std::size_t lineStart,
                       std::atomic<bool>& interrupted) {
  if (interrupted.exchange(false)) command.erase(0, lineStart);
}

// Appends the next line to `command`, ending it in LF. Standard input is binary, so the
// console's CR LF arrives as it is, and so does Ctrl+Z, which alone on a line ends the input.
LineRead ReadLine(std::string& command, std::atomic<bool>& interrupted) {
  if (std::feof(stdin)) return LineRead::kEnd;  // after a last line without a line break
  const std::size_t start = command.size();
  for (int c; (c = std::getc(stdin)) != EOF;) {
    if (c != '\n') {
      command.push_back(static_cast<char>(c));
      continue;
    }
    if (command.size() > start && command.back() == '\r') command.pop_back();
    if (command.compare(start, std::string::npos, "\x1a") == 0) return LineRead::kEnd;
    command.push_back('\n');
    DropIfInterrupted(command, start, interrupted);
    return LineRead::kLine;
  }
  if (InterruptArrives(interrupted)) {
    std::clearerr(stdin);
    return LineRead::kInterrupted;
  }
  if (command.size() == start || std::ferror(stdin)) return LineRead::kEnd;
  command.push_back('\n');
  return LineRead::kLine;
}

void RunCommand(MoxRuntime* runtime, MoxRunProc run, const std::string& command) {
  MoxValuePtr result;
  run(runtime, command, &result);
  // Results are echoed as the console shows them: the text, then a line break.
  const char* text = MoxValue::ToText(result.get());
  if (*text) std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

int MoxRunInteractive(MoxRuntime* runtime, const char* /*program*/, MoxRunProc run,
                      std::atomic<bool>* promptInterrupted) {
  std::string command;  // empty unless the lines so far leave a command incomplete
  for (;;) {
    *promptInterrupted = false;
    std::fputs(command.empty() ? "mox> " : "   > ", stdout);
    std::fflush(stdout);
    LineRead got = ReadLine(command, *promptInterrupted);
    if (got == LineRead::kEnd) break;
    if (got == LineRead::kInterrupted) {  // Ctrl+C: drop what was typed
      std::fputs("\n", stdout);
      command.clear();
      continue;
    }
    if (!MoxRuntime::IsComplete(runtime, command.data(), static_cast<uint32_t>(command.size())))
      continue;
    RunCommand(runtime, run, command);
    command.clear();
  }
  std::fputs("\n", stdout);
  return 0;
}
