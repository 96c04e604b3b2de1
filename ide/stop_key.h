// Stop while a script keeps MoxPad busy: the Stop key (Ctrl+Break, which many keyboards
// label Ctrl+Pause) and a click on the Stop button. A running script lets no window input
// through unless it asks ("process", a dialog), so neither can reach MoxPad's own event
// handling then; this watch hears them beside that, on a thread of its own, and leaves
// every event where it is.
//
// On X11 it is a second connection to the server that receives XInput 2 raw key and
// button events: they go to every client that asks for them, take nothing from anyone,
// and come in order, so a quick tap is seen whole. The key counts while the input focus
// is in one of MoxPad's windows; a press of the first button counts while the pointer is
// over the enabled Stop button, in MoxPad's own window and not one that covers it.
// Elsewhere there is no watch: Stop then works while a script lets events through.
#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QWidget;
class TStopButtonLink;

// The Stop button as the watch sees it: the X window it is drawn in and its place there, in
// that window's pixels; armed while a click on it stops (it is enabled, so a run is on).
struct MoxStopButton {
  bool armed = false;
  uint32_t window = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

class TStopKeyWatch {
 public:
  // Starts watching the display MoxPad shows on; null when that is no X11 display, or
  // the server has no XInput 2. `onStop` is called on the watch's thread.
  static std::unique_ptr<TStopKeyWatch> Start(void (*onStop)());
  virtual ~TStopKeyWatch();
  // MoxPad's top-level X windows: the key counts while the focus is in one of them.
  virtual void SetWindows(std::vector<uint32_t> windows) = 0;
  // Watches the Stop button from now on, until the watch ends; see TStopButtonLink.
  void WatchButton(QWidget* button);
  // What the watch knows of the Stop button; on the main thread, whenever it may change.
  virtual void SetStopButton(const MoxStopButton& button) = 0;
  // Whether the mouse press of that server time was a click the watch took as Stop.
  virtual bool TookPress(uint64_t time) const = 0;

 private:
  std::unique_ptr<TStopButtonLink> buttonLink_;
};

// Keeps the watch told where the Stop button is and whether it is armed: when it is enabled
// or disabled, shown or hidden, and when it, the toolbar or the window changes place or size.
// It also drops the presses on the button that the watch already took: they reach the
// button once the script has ended, and a click made of one must not stop a run after.
class TStopButtonLink : public QObject {
 public:
  TStopButtonLink(TStopKeyWatch* watch, QWidget* button);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  void Hand();
  TStopKeyWatch* watch_;
  QWidget* button_;
};

// Repaints the widget and sends the picture to the window system at once: a script about
// to run may keep the loop from doing so until it ends.
void MoxShowNow(QWidget* widget);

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

// Follows the raw button presses: Stop is a press of the first button (after the server's
// pointer mapping) with the pointer over the armed Stop button in the window it is drawn
// in, that window being the one under the pointer. Remembers the last presses it took, for
// TookPress. Its calls may come from the watch's thread and the main thread at once.
class MoxStopClickState {
 public:
  void SetButton(const MoxStopButton& button);
  // The server's pointer mapping: entry i is the button that physical button i + 1 sends.
  void SetButtonMap(std::vector<uint8_t> map);
  // When a raw press of that physical button could be Stop, the window to look for the
  // pointer in; else 0, and the pointer is not worth looking up.
  uint32_t WindowToAsk(uint32_t rawButton) const;
  // A raw press at server time `time`; `over` when the Stop button's window is the one
  // under the pointer, which is at (x, y) in it. True when it is Stop.
  bool Press(uint32_t rawButton, uint32_t time, bool over, int x, int y);
  bool Took(uint32_t time) const;

 private:
  bool WantsLocked(uint32_t rawButton) const;
  mutable std::mutex mutex_;
  MoxStopButton button_;
  std::vector<uint8_t> map_;
  std::deque<uint32_t> taken_;  // times of the latest presses taken, oldest first
};
