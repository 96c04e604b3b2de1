#include "drawing.h"

#include <algorithm>
#include <cmath>

namespace {

void Span(QImage& image, int64_t y, int64_t from, int64_t to, QRgb rgb) {
  if (y < 0 || y >= image.height() || from > to) return;
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, image.width() - 1);
  auto* row = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
  for (int64_t x = from; x <= to; ++x) row[x] = rgb;
}

// The ellipse's pixels are those whose centres lie within the ellipse through the box's
// outer edges, completed so that every row and every column of the box has at least its
// middle pixel(s): row by row the inset from both sides is the same (symmetry), the
// smaller of what the row itself reaches and what the columns reach down into it.
class Ellipse {
 public:
  Ellipse(int64_t width, int64_t height)
      : a_((static_cast<double>(width) - 1) / 2),
        b_((static_cast<double>(height) - 1) / 2),
        maxRowInset_((width - 1) / 2),
        maxColumnInset_((height - 1) / 2) {}

  // Inset from the left and the right of the row `k` rows from the nearer edge.
  int64_t Inset(int64_t k) const {
    int64_t rowInset = RowInset(k);
    // The first column (from the side) that reaches row k.
    int64_t low = 0, high = maxRowInset_;
    while (low < high) {
      int64_t mid = (low + high) / 2;
      if (ColumnInset(mid) <= k)
        high = mid;
      else
        low = mid + 1;
    }
    return std::min(rowInset, low);
  }

 private:
  // How far in from its ends a line of pixels (a row of half-length `radius`) starts, when
  // it lies `offset` from the centre across an axis of half-length `otherRadius`.
  static int64_t Needed(double radius, double otherRadius, double offset, int64_t limit) {
    double t = offset / (otherRadius + 0.5);
    double reach = (radius + 0.5) * std::sqrt(std::max(0.0, 1.0 - t * t));
    double inset = std::ceil(radius - reach - 1e-9);
    return std::clamp<int64_t>(static_cast<int64_t>(std::max(0.0, inset)), 0, limit);
  }
  int64_t RowInset(int64_t k) const {
    return Needed(a_, b_, b_ - static_cast<double>(k), maxRowInset_);
  }
  int64_t ColumnInset(int64_t i) const {
    return Needed(b_, a_, a_ - static_cast<double>(i), maxColumnInset_);
  }
  double a_, b_;
  int64_t maxRowInset_, maxColumnInset_;
};

}  // namespace

QRgb MoxColorToRgb(ColorValue color) {
  uint32_t c = static_cast<uint32_t>(color);
  return qRgb(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255),
              static_cast<int>((c >> 16) & 255));
}

void MoxSetPixel(QImage& image, int64_t x, int64_t y, ColorValue color) {
  Span(image, y, x, x, MoxColorToRgb(color));
}

void MoxDrawLine(QImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, ColorValue color) {
  QRgb rgb = MoxColorToRgb(color);
  int64_t dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
  int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t error = dx + dy;
  for (int64_t x = x1, y = y1;;) {
    Span(image, y, x, x, rgb);
    if (x == x2 && y == y2) break;
    int64_t twice = 2 * error;
    if (twice >= dy) error += dy, x += sx;
    if (twice <= dx) error += dx, y += sy;
  }
}

void MoxDrawRect(QImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, ColorValue color,
                 bool filled) {
  QRgb rgb = MoxColorToRgb(color);
  int64_t top = std::max<int64_t>(y1, 0), bottom = std::min<int64_t>(y2, image.height() - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    if (filled || y == y1 || y == y2) {
      Span(image, y, x1, x2, rgb);
    } else {
      Span(image, y, x1, x1, rgb);
      Span(image, y, x2, x2, rgb);
    }
  }
}

void MoxDrawEllipse(QImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2, ColorValue color,
                    bool filled) {
  QRgb rgb = MoxColorToRgb(color);
  Ellipse ellipse(x2 - x1 + 1, y2 - y1 + 1);
  auto inset = [&](int64_t y) { return ellipse.Inset(std::min(y - y1, y2 - y)); };
  int64_t top = std::max<int64_t>(y1, 0), bottom = std::min<int64_t>(y2, image.height() - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    int64_t left = x1 + inset(y), right = x2 - inset(y);
    if (filled || y == y1 || y == y2) {
      Span(image, y, left, right, rgb);
      continue;
    }
    // The outline: the pixels of this row with a neighbour above or below outside.
    int64_t inner = std::max(inset(y - 1), inset(y + 1));
    int64_t innerLeft = x1 + inner, innerRight = x2 - inner;
    if (innerLeft > innerRight) {
      Span(image, y, left, right, rgb);
    } else {
      Span(image, y, left, std::max(left, innerLeft - 1), rgb);
      Span(image, y, std::min(right, innerRight + 1), right, rgb);
    }
  }
}
