// Drawing on the canvas image, pixel for pixel. Coordinates outside the image are simply
// not drawn. Colours are ColorValues: only their low 24 bits count.
#pragma once

#include <QImage>

#include "colors.h"

// The Qt colour of a ColorValue (red in the low byte, then green, then blue).
QRgb MoxColorToRgb(ColorValue color);

void MoxSetPixel(QImage& image, int64_t x, int64_t y, ColorValue color);
// From (x1, y1) to (x2, y2), both end points included (Bresenham, in the given order). Only
// the part inside the image is walked, so the time it takes does not depend on how far the
// ends lie outside; the pixels are those of the whole walk all the same.
void MoxDrawLine(QImage& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ColorValue color);
// Steps first..last, both included (none when first > last), of a line's walk: step 0 is at
// (x1, y1), the last at (x2, y2).
struct MoxLineSteps {
  int64_t first, last;
};
// The steps of MoxDrawLine's walk whose points lie in a width x height image: they are one
// run, and the only ones it walks.
MoxLineSteps MoxLineInside(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t width,
                           int64_t height);
// Columns x1..x2 and rows y1..y2 (x1 <= x2, y1 <= y2): outline or filled.
void MoxDrawRect(QImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, ColorValue color,
                 bool filled);
// The ellipse inscribed in columns x1..x2 and rows y1..y2: it touches all four sides, is
// symmetric in both axes and never leaves the box; filled, it is the outline plus its
// interior.
void MoxDrawEllipse(QImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, ColorValue color,
                    bool filled);
