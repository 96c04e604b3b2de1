// The pictures of the toolbar buttons, drawn by the program itself (no icon theme needed).
#pragma once

#include <QIcon>

enum class MoxToolbarPicture { New, Open, Save, Run, Console, Graphics, Documentation, Stop };

// The picture at 20 x 20 pixels; Qt derives the greyed image for disabled buttons.
QIcon MoxToolbarIcon(MoxToolbarPicture picture);
// MoxPad's application icon.
QIcon MoxApplicationIcon();
