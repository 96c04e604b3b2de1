// MoxPad's fonts.
#pragma once

#include <QFont>

// The fixed-pitch font of the console, the editors and the documentation: the system's
// fixed font at 12 pixels.
QFont MoxFixedFont();
