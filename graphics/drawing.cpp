#include "drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

void Span(QImage& image, int64_t y, int64_t from, int64_t to, QRgb rgb) {
  if (y < 0 || y >= image.height() || from > to) return;
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, image.width() - 1);
  auto* row = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
  for (int64_t x = from; x <= to; ++x) row[x] = rgb;
}

// Exact for the products below: 33-bit distances times 33-bit step counts.
using Wide = __int128;

// a / b rounded down, for b > 0.
Wide FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  return q * b > a ? q - 1 : q;
}

// Also serves for ranges of offsets along an axis.
using Steps = MoxLineSteps;

// The offsets, counted in the direction `step` (+1 or -1) from `start`, that stay within
// 0..size-1.
Steps Within(int64_t start, int64_t step, int64_t size) {
  return step > 0 ? Steps{-start, size - 1 - start} : Steps{start - (size - 1), start};
}

// The Bresenham walk from (x1, y1) to (x2, y2) in closed form. It takes `major` steps, one
// pixel each along the longer axis; its error term puts the point of step k at
// floor((2 * minor * k + major) / (2 * major)) along the shorter one (halves rounding away
// from the start). So the steps that fall inside the image are found without walking, and
// the walk starts at the first of them with the error term it would have had there: a line
// from -2^31 to 2^31 walks only the pixels it draws.
class LineWalk {
 public:
  LineWalk(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
      : x1_(x1),
        y1_(y1),
        dx_(std::abs(int64_t{x2} - x1)),
        dy_(std::abs(int64_t{y2} - y1)),
        sx_(x1 < x2 ? 1 : -1),
        sy_(y1 < y2 ? 1 : -1),
        xMajor_(dx_ >= dy_),
        major_(std::max(dx_, dy_)),
        minor_(std::min(dx_, dy_)) {}

  // The steps whose points lie in a width x height image.
  Steps Inside(int64_t width, int64_t height) const {
    Steps x = Within(x1_, sx_, width), y = Within(y1_, sy_, height);
    Steps along = xMajor_ ? x : y, across = Reaching(xMajor_ ? y : x);
    return {std::max({int64_t{0}, along.first, across.first}),
            std::min({major_, along.last, across.last})};
  }

  void Draw(QImage& image, Steps steps, QRgb rgb) const {
    if (steps.first > steps.last) return;
    int64_t across = AcrossAt(steps.first);
    int64_t i = xMajor_ ? steps.first : across, j = xMajor_ ? across : steps.first;
    int64_t x = x1_ + sx_ * i, y = y1_ + sy_ * j;
    // The full walk's error term after i steps in x and j in y. It stays below twice the
    // line's distances, but the products it is made of do not fit 64 bits.
    auto error = static_cast<int64_t>(Wide{dx_} * (j + 1) - Wide{dy_} * (i + 1));
    for (int64_t k = steps.first;; ++k) {
      // Every step walked is inside; Span's check costs little and keeps a slip in the
      // arithmetic above from writing past the image.
      Span(image, y, x, x, rgb);
      if (k == steps.last) break;
      int64_t twice = 2 * error;
      if (twice >= -dy_) error -= dy_, x += sx_;
      if (twice <= dx_) error += dx_, y += sy_;
    }
  }

 private:
  // How far step k has moved along the shorter axis.
  int64_t AcrossAt(int64_t k) const {
    if (minor_ == 0) return 0;
    return static_cast<int64_t>(FloorDiv(Wide{2} * minor_ * k + major_, Wide{2} * major_));
  }

  // The steps whose offset along the shorter axis lies in `range`: that offset never
  // decreases, so they are one run.
  Steps Reaching(Steps range) const {
    if (minor_ == 0) return range.first <= 0 && range.last >= 0 ? Steps{0, major_} : Steps{0, -1};
    Wide twiceMinor = Wide{2} * minor_, twiceMajor = Wide{2} * major_;
    // AcrossAt(k) >= a  <=>  2 * minor * k >= 2 * major * a - major
    Wide first = -FloorDiv(major_ - twiceMajor * range.first, twiceMinor);
    // AcrossAt(k) <= b  <=>  2 * minor * k <= 2 * major * b + major - 1
    Wide last = FloorDiv(twiceMajor * range.last + major_ - 1, twiceMinor);
    return {Bounded(first), Bounded(last)};
  }

  // A step count clamped to just outside the walk, where it fits 64 bits and still means
  // "before the first step" or "after the last".
  int64_t Bounded(Wide k) const {
    return static_cast<int64_t>(std::clamp<Wide>(k, -1, major_ + 1));
  }

  int64_t x1_, y1_;
  int64_t dx_, dy_;  // distances, both >= 0
  int64_t sx_, sy_;  // directions, +1 or -1
  bool xMajor_;
  int64_t major_, minor_;
};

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

MoxLineSteps MoxLineInside(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t width,
                           int64_t height) {
  return LineWalk(x1, y1, x2, y2).Inside(width, height);
}

void MoxDrawLine(QImage& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ColorValue color) {
  LineWalk walk(x1, y1, x2, y2);
  walk.Draw(image, walk.Inside(image.width(), image.height()), MoxColorToRgb(color));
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
