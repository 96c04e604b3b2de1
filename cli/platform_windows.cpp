// mox's platform unit for Windows (built with MinGW-w64).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

void (*interruptHandler)() = nullptr;

// The code pages the console had before mox set UTF-8; 0 where mox left it as it was.
UINT savedInputCodePage = 0;
UINT savedOutputCodePage = 0;

// The console keeps its code pages after mox ends, for the shell that started it.
void RestoreConsoleCodePages() {
  if (savedOutputCodePage) SetConsoleOutputCP(savedOutputCodePage);
  if (savedInputCodePage) SetConsoleCP(savedInputCodePage);
}

// A script's text is UTF-8 bytes, but a console shows what is written, and gives what is
// typed, in its own code page (437 and the like). Without a console both calls give 0.
void UseUtf8AtTheConsole() {
  if (UINT page = GetConsoleOutputCP(); page && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    savedOutputCodePage = page;
  if (UINT page = GetConsoleCP(); page && page != CP_UTF8 && SetConsoleCP(CP_UTF8))
    savedInputCodePage = page;
  if (savedOutputCodePage || savedInputCodePage) std::atexit(RestoreConsoleCodePages);
}

bool outputIsConsole = false;

bool IsConsole(DWORD standardHandle) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(standardHandle), &mode);
}

// Unbuffered, the C runtime writes to a console a byte at a time, and the console cannot
// put a UTF-8 character split over two writes together again. With a buffer, standard
// output is flushed at line ends, as a terminal's is on POSIX systems, and error output
// after each message.
void BufferConsoleOutput() {
  outputIsConsole = IsConsole(STD_OUTPUT_HANDLE);
  if (outputIsConsole) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
  if (IsConsole(STD_ERROR_HANDLE)) std::setvbuf(stderr, nullptr, _IOFBF, 1 << 12);
}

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
  UseUtf8AtTheConsole();
  BufferConsoleOutput();
}

void MoxCliWriteOutput(const char* text) {
  std::fputs(text, stdout);
  if (outputIsConsole && std::strchr(text, '\n')) std::fflush(stdout);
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
  RestoreConsoleCodePages();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // only should that fail
}
