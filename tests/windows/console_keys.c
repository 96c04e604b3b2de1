/* Types keys at the console, as a user would, for a program it starts on that console:
 *   console_keys.exe KEYS COMMAND-LINE
 * KEYS go into the console's input buffer as key presses before the program starts;
 * "\r" is Enter and a control character is Ctrl with its letter (^Z is Ctrl+Z). Wine's
 * console on a terminal reads some control keys as terminal sequences; key presses reach
 * the console's own line editing exactly as on Windows. Exits with the program's status. */
#include <windows.h>

#include <stdio.h>

static void Press(HANDLE input, WCHAR ch) {
  WORD key;
  DWORD state = 0;
  if (ch == '\r') {
    key = VK_RETURN;
  } else if (ch < 0x20) {
    key = (WORD)('A' + ch - 1);
    state = LEFT_CTRL_PRESSED;
  } else {
    SHORT scan = VkKeyScanW(ch);
    key = (WORD)(scan & 0xff);
    if (scan & 0x100) state = SHIFT_PRESSED;
  }
  INPUT_RECORD records[2];
  ZeroMemory(records, sizeof records);
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualKeyCode = key;
    records[i].Event.KeyEvent.uChar.UnicodeChar = ch;
    records[i].Event.KeyEvent.dwControlKeyState = state;
  }
  DWORD written;
  WriteConsoleInputW(input, records, 2, &written);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: console_keys KEYS COMMAND-LINE\n");
    return 2;
  }
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) {
    fprintf(stderr, "console_keys: standard input is not a console\n");
    return 2;
  }
  for (const char* key = argv[1]; *key; ++key) Press(input, (unsigned char)*key);

  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(NULL, argv[2], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "console_keys: cannot start %s (%lu)\n", argv[2], GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(process.hProcess, &status);
  return (int)status;
}
