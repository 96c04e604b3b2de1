// The pictures of the toolbar buttons and of the windows, drawn by the program itself (no
// icon theme needed).
#pragma once

#include <QIcon>

enum class MoxToolbarPicture { New, Open, Save, Run, Console, Graphics, Documentation, Stop };

// The picture at 20 x 20 pixels; Qt derives the greyed image for disabled buttons.
QIcon MoxToolbarIcon(MoxToolbarPicture picture);
// MoxPad's application icon; the console shows it too.
QIcon MoxApplicationIcon();

// The child windows that have a picture of their own in their title bar.
enum class MoxWindowPicture { Editor, Documentation, Graphics, Variables };

// A title-bar icon, drawn on a grid of 16 x 16 at whatever size is asked for: at a whole
// number of pixels a unit, centred, so that its edges stay sharp.
QIcon MoxWindowIcon(MoxWindowPicture picture);
