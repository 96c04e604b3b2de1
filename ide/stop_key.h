// The Stop key (Ctrl+Break, which many keyboards label Ctrl+Pause) while a script keeps
// MoxPad busy. A running script lets no window input through unless it asks ("process",
// a dialog), so the key cannot reach MoxPad's own event handling then; this watch hears it
// beside that, on a thread of its own, and leaves every event where it is.
//
// On X11 it is a second connection to the server that receives XInput 2 raw key events:
// they go to every client that asks for them, take nothing from anyone, and come in
// order, so a quick tap is seen whole. The key counts while the input focus is in one of
// MoxPad's windows. Elsewhere there is no watch: Stop then works while a script lets
// events through.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TStopKeyWatch {
 public:
  // Starts watching the display MoxPad shows on; null when that is no X11 display, or
  // the server has no XInput 2. `onStop` is called on the watch's thread.
  static std::unique_ptr<TStopKeyWatch> Start(void (*onStop)());
  virtual ~TStopKeyWatch() = default;
  // MoxPad's top-level X windows: the key counts while the focus is in one of them.
  virtual void SetWindows(std::vector<uint32_t> windows) = 0;
};

// The key codes of a keyboard mapping (`perKeycode` key symbols for each code from
// `firstKeycode` on) that the Stop key and the Control keys send.
struct MoxStopKeys {
  std::vector<uint8_t> stop;     // Pause, Break
  std::vector<uint8_t> control;  // Control_L, Control_R
};
MoxStopKeys MoxFindStopKeys(const uint32_t* keysyms, int perKeycode, uint8_t firstKeycode,
                            int keycodes);

// Follows the raw key events: Stop is a press of a stop key while a Control key is down.
class MoxStopKeyState {
 public:
  explicit MoxStopKeyState(MoxStopKeys keys) : keys_(std::move(keys)) {}
  void SetKeys(MoxStopKeys keys) { keys_ = std::move(keys); }
  // The Control keys down when the watch starts.
  void SetControlDown(int count) { controlDown_ = count; }
  // One raw event; true when it is the Stop key.
  bool Press(uint8_t keycode);
  void Release(uint8_t keycode);

 private:
  static bool Holds(const std::vector<uint8_t>& codes, uint8_t keycode);
  MoxStopKeys keys_;
  int controlDown_ = 0;
};
