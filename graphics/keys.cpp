#include "keys.h"

#include <QGuiApplication>
#include <algorithm>

#include "bytes.h"

namespace {

struct KeyNumber {
  std::uint32_t key;  // a Qt key, an X keysym or an X keycode, after the table
  int number;
};

template <std::size_t N>
int Lookup(const KeyNumber (&table)[N], std::uint32_t key) {
  if (key == 0) return 0;
  for (const KeyNumber& entry : table)
    if (entry.key == key) return entry.number;
  return 0;
}

// X keysyms of keys that Qt's key does not tell apart or does not name. xkb puts Meta on
// Shift+Alt, so Meta there is the Alt key pressed with Shift; the Windows keys are Super.
const KeyNumber kByKeysym[] = {
    {0xff6b, 3},        // Break, which Ctrl+Pause types
    {0xff60, 41},       // Select
    {0xff62, 43},       // Execute
    {0xff6a, 47},       // Help
    {0xffe7, 18},       // Meta_L
    {0xffe8, 18},       // Meta_R
    {0xffeb, 91},       // Super_L
    {0xffec, 92},       // Super_R
    {0xffbd, 146},      // KP_Equal, the keypad's own "="
    {0x1008ff33, 182},  // XF86MyComputer, the first application key
    {0x1008ff1d, 183},  // XF86Calculator, the second
};

// X keycodes of keys that Windows numbers by their place whatever they type: the key
// between the left Shift and Z, and its Japanese twin left of the right Shift.
const KeyNumber kByPlace[] = {{94, 226}, {97, 226}};

// Keys whose number does not follow from their character. Shifted punctuation is the key
// that types it on a US layout, so Shift+1 ("!") is still the key 49. Both Shift, Ctrl and
// Alt keys are the one key each that Windows reports to a window.
const KeyNumber kByQtKey[] = {
    {Qt::Key_Cancel, 3},
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},  // also the keypad's 5 without Num Lock
    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Kana_Lock, 21},
    {Qt::Key_Kana_Shift, 21},
    {Qt::Key_Hangul, 21},
    {Qt::Key_Hangul_Jeonja, 23},
    {Qt::Key_Hangul_Hanja, 25},
    {Qt::Key_Kanji, 25},
    {Qt::Key_Escape, 27},
    {Qt::Key_Henkan, 28},
    {Qt::Key_Muhenkan, 29},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},
    {Qt::Key_Select, 41},
    {Qt::Key_Printer, 42},
    {Qt::Key_Execute, 43},
    {Qt::Key_Print, 44},
    {Qt::Key_SysReq, 44},  // Alt+Print Screen
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},
    {Qt::Key_ParenRight, 48},
    {Qt::Key_Exclam, 49},
    {Qt::Key_At, 50},
    {Qt::Key_NumberSign, 51},
    {Qt::Key_Dollar, 52},
    {Qt::Key_Percent, 53},
    {Qt::Key_AsciiCircum, 54},
    {Qt::Key_Ampersand, 55},
    {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},
    {Qt::Key_Meta, 91},  // Qt's name for the Windows keys
    {Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},
    {Qt::Key_Sleep, 95},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    {Qt::Key_Back, 166},
    {Qt::Key_Forward, 167},
    {Qt::Key_Refresh, 168},
    {Qt::Key_Reload, 168},
    {Qt::Key_Stop, 169},
    {Qt::Key_Search, 170},
    {Qt::Key_Favorites, 171},
    {Qt::Key_HomePage, 172},
    {Qt::Key_VolumeMute, 173},
    {Qt::Key_VolumeDown, 174},
    {Qt::Key_VolumeUp, 175},
    {Qt::Key_MediaNext, 176},
    {Qt::Key_MediaPrevious, 177},
    {Qt::Key_MediaStop, 178},
    {Qt::Key_MediaPlay, 179},
    {Qt::Key_MediaPause, 179},
    {Qt::Key_MediaTogglePlayPause, 179},
    {Qt::Key_LaunchMail, 180},
    {Qt::Key_LaunchMedia, 181},
    {Qt::Key_Explorer, 182},
    {Qt::Key_Calculator, 183},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    {Qt::Key_Eisu_toggle, 240},
    {Qt::Key_Katakana, 241},
    {Qt::Key_Hiragana, 242},
    {Qt::Key_Hiragana_Katakana, 242},
    {Qt::Key_Hankaku, 243},
    {Qt::Key_Zenkaku_Hankaku, 243},
    {Qt::Key_Zenkaku, 244},
    {Qt::Key_Play, 250},
    {Qt::Key_Zoom, 251},
};

// X keycodes of the main block and the US key in each place: the number of a key whose
// character Qt's key does not name, in a Cyrillic or Greek layout, or a dead key.
// In rows: 1 to 0, -, =; Q to P, [, ]; A to L, ;, ', `; \ and its Japanese twin beside
// Backspace; Z to M, ",", ., /.
const KeyNumber kByUsPlace[] = {
    {10, 49}, {11, 50},  {12, 51},  {13, 52},  {14, 53},  {15, 54},   {16, 55},  {17, 56},
    {18, 57}, {19, 48},  {20, 189}, {21, 187}, {24, 81},  {25, 87},   {26, 69},  {27, 82},
    {28, 84}, {29, 89},  {30, 85},  {31, 73},  {32, 79},  {33, 80},   {34, 219}, {35, 221},
    {38, 65}, {39, 83},  {40, 68},  {41, 70},  {42, 71},  {43, 72},   {44, 74},  {45, 75},
    {46, 76}, {47, 186}, {48, 222}, {49, 192}, {51, 220}, {132, 220}, {52, 90},  {53, 88},
    {54, 67}, {55, 86},  {56, 66},  {57, 78},  {58, 77},  {59, 188},  {60, 190}, {61, 191}};

int KeypadNumber(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk:
      return 106;
    case Qt::Key_Plus:
      return 107;
    case Qt::Key_Minus:
      return 109;
    case Qt::Key_Period:
    case Qt::Key_Comma:  // the decimal key of layouts that write a decimal comma
      return 110;
    case Qt::Key_Slash:
      return 111;
    default:
      return 0;  // Enter, and the keys that the keypad types without Num Lock
  }
}

}  // namespace

int MoxVirtualKey(int key, Qt::KeyboardModifiers modifiers, std::uint32_t keysym,
                  std::uint32_t keycode) {
  if (int number = Lookup(kByKeysym, keysym)) return number;
  if (int number = Lookup(kByPlace, keycode)) return number;
  if (modifiers & Qt::KeypadModifier)
    if (int number = KeypadNumber(key)) return number;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 65..90
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;  // 48..57
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  if (int number = Lookup(kByQtKey, static_cast<std::uint32_t>(key))) return number;
  return Lookup(kByUsPlace, keycode);
}

int MoxHeldKeys::Report(std::uint32_t scanCode, int number, bool pressed) {
  if (scanCode == 0) return number;
  auto held = std::find_if(held_.begin(), held_.end(),
                           [scanCode](const auto& key) { return key.first == scanCode; });
  if (pressed) {
    if (held != held_.end())
      held->second = number;  // a repeat, or a press whose release never came
    else
      held_.emplace_back(scanCode, number);
    return number;
  }
  if (held == held_.end()) return number;
  const int reported = held->second;
  held_.erase(held);
  return reported;
}

int MoxVirtualKey(const QKeyEvent& event) {
  QString platform = QGuiApplication::platformName();
  bool x = platform == "xcb" || platform.startsWith("wayland");
  return MoxVirtualKey(event.key(), event.modifiers(), x ? event.nativeVirtualKey() : 0,
                       x ? event.nativeScanCode() : 0);
}

std::string MoxTypedCharacter(const QKeyEvent& event) {
  int key = event.key();
  switch (key) {
    case Qt::Key_Backspace:
      return "\b";
    case Qt::Key_Tab:
      return "\t";
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "\r";
    case Qt::Key_Escape:
      return "\x1b";
    case Qt::Key_Delete:
      return "";
    default:
      break;
  }
  if ((event.modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return std::string(1, static_cast<char>(key - Qt::Key_A + 1));
  QString text = event.text();
  if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127) return "";
  return MoxTextToBytes(text);
}
