// mox's platform unit for POSIX systems.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform.h"

namespace {

void (*interruptHandler)() = nullptr;

void OnSignal(int) {
  if (interruptHandler) interruptHandler();
}

}  // namespace

// Bytes already pass unchanged.
void MoxCliPrepareStandardStreams() {}

// Standard output is line-buffered at a terminal already.
void MoxCliWriteOutput(const char* text) {
  std::fputs(text, stdout);
}

bool MoxCliInputIsTerminal() {
  return isatty(STDIN_FILENO);
}

void MoxCliInstallInterruptHandler(void (*onInterrupt)()) {
  interruptHandler = onInterrupt;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read at the prompt returns, to drop the line
  sigaction(SIGINT, &action, nullptr);
}

void MoxCliExitNow(int status) {
  _exit(status);
}
