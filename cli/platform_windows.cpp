// mox's platform unit for Windows (built with MinGW-w64).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform.h"

namespace {

void (*interruptHandler)() = nullptr;

// Windows calls this on a thread of its own. Ctrl+C and Ctrl+Break are ours; closing the
// console, logging off and shutting down keep the system's handling.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (interruptHandler) interruptHandler();
  return TRUE;
}

}  // namespace

// In text mode the C runtime would write every LF as CR LF, and read CR LF as LF and
// Ctrl+Z as the end of a script piped in.
void MoxCliPrepareStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// _isatty holds for every character device, the NUL device too; only a console takes
// typed lines.
bool MoxCliInputIsTerminal() {
  DWORD mode = 0;
  return _isatty(_fileno(stdin)) && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}

void MoxCliInstallInterruptHandler(void (*onInterrupt)()) {
  interruptHandler = onInterrupt;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// The handler's thread may call this while the evaluating thread holds a lock of the C
// runtime; ExitProcess would detach the runtime and could wait on it forever, so the
// process ends without any of that.
void MoxCliExitNow(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // only should that fail
}
