// Keys as the graphics window's "key" and "char" events report them: the Windows
// virtual-key number of a key (US layout), and the character a key types.
#pragma once

#include <QKeyEvent>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The virtual-key number of a key, 0 for a key without one. `keysym` and `keycode` are the
// X keysym and X keycode (evdev numbering) of the key, or 0 where they are not known: they
// name a few keys that Qt's key leaves ambiguous or unnamed, and place the keys of layouts
// without Latin letters, which Windows numbers as the US key in the same place.
int MoxVirtualKey(int key, Qt::KeyboardModifiers modifiers, std::uint32_t keysym = 0,
                  std::uint32_t keycode = 0);
// The virtual-key number of a key event; its native codes count on the platforms where
// they are X's (xcb and Wayland).
int MoxVirtualKey(const QKeyEvent& event);
// The keys held down, by native scan code, so that a key's release reports the number its
// press did: the keyboard's mapping may change while a key is held (a layout switched, a
// key put on a spare keycode and taken off again), and the release then translates to
// another key or to none.
class MoxHeldKeys {
 public:
  // The number to report for an event of the key `scanCode` (0: unknown, not kept) whose
  // own translation is `number`: that number for a press, remembered; for a release, the
  // number the key's press reported, then forgotten, or `number` when no press was seen.
  int Report(std::uint32_t scanCode, int number, bool pressed);

 private:
  std::vector<std::pair<std::uint32_t, int>> held_;  // few keys are held at once
};

// The bytes of the character the key event types, as Windows would send it (Backspace 8,
// Tab 9, Return 13, Escape 27, Ctrl+A..Z 1..26); empty when it types nothing.
std::string MoxTypedCharacter(const QKeyEvent& event);
