// Keys as the graphics window's "key" and "char" events report them: the Windows
// virtual-key number of the physical key (US layout), and the character a key types.
#pragma once

#include <QKeyEvent>
#include <string>

// The virtual-key number of a Qt key, whatever the modifiers; 0 for a key without one.
int MoxVirtualKey(int key, Qt::KeyboardModifiers modifiers);
// The bytes of the character the key event types, as Windows would send it (Backspace 8,
// Tab 9, Return 13, Escape 27, Ctrl+A..Z 1..26); empty when it types nothing.
std::string MoxTypedCharacter(const QKeyEvent& event);
