// The interactive session, on libedit. A command may span lines: a line that leaves a
// brace, bracket or quote open, or ends in a line continuation, asks for the next one
// (the parser decides, see MoxRuntime::IsComplete).
#include "interactive.h"

#include <histedit.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

bool continuing = false;
std::atomic<bool>* interruptFlag = nullptr;

const char* Prompt(EditLine*) {
  return continuing ? "   > " : "mox> ";
}

// Reads one character for libedit. A Ctrl+C at the prompt interrupts the read and makes
// libedit give up the line; other interrupted reads are retried.
int ReadCharacter(EditLine*, wchar_t* out) {
  static std::mbstate_t state{};
  for (;;) {
    char byte;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR && !(interruptFlag && *interruptFlag)) continue;
      return -1;
    }
    std::size_t used = std::mbrtowc(out, &byte, 1, &state);
    if (used == static_cast<std::size_t>(-2)) continue;  // more bytes of this character
    if (used == static_cast<std::size_t>(-1)) {
      state = std::mbstate_t{};
      *out = static_cast<unsigned char>(byte);  // not valid here: pass the byte on
    }
    return 1;
  }
}

std::string HistoryPath() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.mox_history" : std::string();
}

}  // namespace

int MoxRunInteractive(MoxRuntime* runtime, const char* program, MoxRunProc run,
                      std::atomic<bool>* promptInterrupted) {
  std::setlocale(LC_CTYPE, "");
  interruptFlag = promptInterrupted;
  EditLine* editor = el_init(program, stdin, stdout, stderr);
  History* hist = history_init();
  if (!editor || !hist) {
    std::fprintf(stderr, "mox: cannot start line editing\n");
    return 2;
  }
  HistEvent event;
  history(hist, &event, H_SETSIZE, 1000);
  history(hist, &event, H_SETUNIQUE, 1);
  std::string historyPath = HistoryPath();
  if (!historyPath.empty()) history(hist, &event, H_LOAD, historyPath.c_str());
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_HIST, history, hist);
  el_set(editor, EL_PROMPT, Prompt);
  el_set(editor, EL_GETCFN, ReadCharacter);

  std::string command;
  for (;;) {
    *promptInterrupted = false;
    // libedit writes the prompt before it leaves line mode; entering its mode first keeps a
    // Ctrl+D typed as soon as the prompt shows from becoming a plain byte in that gap.
    el_set(editor, EL_PREP_TERM, 1);
    int count = 0;
    const char* line = el_gets(editor, &count);
    if (!line) {
      if (count < 0 && *promptInterrupted) {  // Ctrl+C: drop what was typed
        std::fputs("\n", stdout);
        command.clear();
        continuing = false;
        el_reset(editor);
        continue;
      }
      break;  // Ctrl+D or end of input
    }
    command.append(line, static_cast<std::size_t>(count));
    if (command.empty() || command.back() != '\n') command.push_back('\n');
    continuing =
        !MoxRuntime::IsComplete(runtime, command.data(), static_cast<uint32_t>(command.size()));
    if (continuing) continue;
    std::string entry = command.substr(0, command.size() - 1);
    if (entry.find_first_not_of(" \t\r\n") != std::string::npos) {
      history(hist, &event, H_ENTER, entry.c_str());
      if (!historyPath.empty()) history(hist, &event, H_SAVE, historyPath.c_str());
    }
    MoxValuePtr result;
    run(runtime, command, &result);
    command.clear();
    // Results are echoed as the console shows them: the text, then a line break.
    const char* text = MoxValue::ToText(result.get());
    if (*text) std::printf("%s\n", text);
    std::fflush(stdout);
  }
  std::fputs("\n", stdout);
  history_end(hist);
  el_end(editor);
  return 0;
}
