// Drawing pixel for pixel on an image, and the canvas functions in MoxPad.
#include <QImage>
#include <array>
#include <climits>
#include <cstdlib>
#include <random>
#include <set>

#include "drawing.h"
#include "graphics_form.h"
#include "moxpad_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Collects the pixels that are exactly black, which is why the shape tests draw with colour 0. A
// set leaves out the order of drawing and pixels drawn twice, so two shapes compare by coverage
// alone.
Pixels Black(const QImage& image) {
  Pixels set;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(0, 0, 0)) set.insert({x, y});
  return set;
}

QImage White(int w = 40, int h = 40) {
  // This format has no transparency, so pixel() gives full alpha and its values can be compared
  // with qRgb directly.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// Steps of a walk whose points were inside the image: the first, the last and how many.
struct Inside {
  // With last below first the range starts out empty, which is how a walk that misses the image is
  // told from one that enters it at step 0.
  int64_t first = 0, last = -1, count = 0;
};

// The line as Bresenham walks it from end to end, every point visited, off the image too.
// What the clipped walk draws must be exactly this.
Inside FullWalk(QImage& image, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  // The vertical distance is kept negative, so one error term serves both axes. From (0, 0) to (5,
  // 2) the error starts at 5 - 2 = 3 and the walk visits (1, 0), (2, 1), (3, 1), (4, 2) and (5,
  // 2).
  int64_t dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
  int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t error = dx + dy;
  Inside inside;
  for (int64_t x = x1, y = y1, k = 0;; ++k) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
      image.setPixel(static_cast<int>(x), static_cast<int>(y), qRgb(0, 0, 0));
      if (inside.count++ == 0) inside.first = k;
      inside.last = k;
    }
    // The end is tested after the point is drawn, so the last point is included and a line whose
    // ends are equal still draws one pixel.
    if (x == x2 && y == y2) break;
    // Both tests below must use this one value, taken before either changes the error. When both
    // hold, x and y move in the same step, which is a diagonal move.
    int64_t twice = 2 * error;
    if (twice >= dy) error += dy, x += sx;
    if (twice <= dx) error += dx, y += sy;
  }
  return inside;
}

struct Line {
  int32_t x1, y1, x2, y2;
};

// Gives a failing random case the ends and image size needed to repeat it alone.
QByteArray Describe(const Line& l, int w, int h) {
  return QString::asprintf("line %d %d %d %d on %dx%d", l.x1, l.y1, l.x2, l.y2, w, h).toLatin1();
}

QImage Clipped(const Line& line, int w, int h) {
  QImage image = White(w, h);
  MoxDrawLine(image, line.x1, line.y1, line.x2, line.y2, 0);
  return image;
}

// The clipped walk sets the full walk's pixels and walks just the steps of it that are
// inside, which are one run.
bool SameAsFullWalk(const Line& line, int w, int h) {
  QImage full = White(w, h);
  Inside inside = FullWalk(full, line.x1, line.y1, line.x2, line.y2);
  MoxLineSteps steps = MoxLineInside(line.x1, line.y1, line.x2, line.y2, w, h);
  // A missed image may give any range with first above last. Otherwise the count must fill the
  // range without gaps: a level line from x -2 to 3 is inside at steps 2 to 5, and 5 - 2 + 1 = 4
  // points.
  bool sameSteps = inside.count == 0 ? steps.first > steps.last
                                     : steps.first == inside.first && steps.last == inside.last &&
                                           inside.count == inside.last - inside.first + 1;
  return sameSteps && Clipped(line, w, h) == full;
}

// Both bounds are included, and a range with from above to gives an empty set.
Pixels Row(int y, int from, int to) {
  Pixels set;
  for (int x = from; x <= to; ++x) set.insert({x, y});
  return set;
}

Pixels Column(int x, int from, int to) {
  Pixels set;
  for (int y = from; y <= to; ++y) set.insert({x, y});
  return set;
}

Pixels Diagonal(int from, int to) {
  Pixels set;
  for (int k = from; k <= to; ++k) set.insert({k, k});
  return set;
}

}  // namespace

// Qt needs this declaration at global scope, so it stands after the unnamed namespace closes.
// Without it the types could not be used as columns of test data.
Q_DECLARE_METATYPE(Line)
Q_DECLARE_METATYPE(Pixels)

class TestDrawing : public QObject {
  Q_OBJECT
 private slots:
  void lineIncludesBothEnds() {
    QImage image = White();
    MoxDrawLine(image, 0, 0, 5, 0, 0);
    QCOMPARE(Black(image), Pixels({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
    image = White();
    MoxDrawLine(image, 3, 3, 3, 3, 0);
    QCOMPARE(Black(image), Pixels({{3, 3}}));
    image = White();
    MoxDrawLine(image, 5, 1, 1, 3, 0);
    Pixels line = Black(image);
    QVERIFY(line.count({5, 1}) && line.count({1, 3}));
    // The longer side sets the number of pixels: 4 columns and 2 rows apart gives 4 + 1 = 5, both
    // ends included.
    QCOMPARE(line.size(), std::size_t{5});
  }

  // Lines through and past images of many sizes, their ends up to 10^5 pixels away: the
  // clipped walk starts and stops where the full walk enters and leaves the image.
  void clippedLinesMatchTheFullWalk() {
    // The fixed seed makes each run draw the same lines, so a failure can be repeated.
    std::mt19937 random(20240611);
    auto between = [&](int64_t low, int64_t high) {
      // Both bounds can occur: between(-1, 1) takes the remainder by 3, which is 0 to 2, and adds
      // it to -1. The 64-bit arithmetic keeps the width of the range from overflowing.
      return static_cast<int32_t>(low + static_cast<int64_t>(random() % uint64_t(high - low + 1)));
    };
    int drawn = 0;
    for (int n = 0; n < 3000; ++n) {
      int w = between(1, 24), h = between(1, 16);
      // Through a point at or near the image, in a random direction, out to a random reach.
      int32_t px = between(-4, w + 3), py = between(-4, h + 3);
      int32_t ux = between(-300, 300), uy = between(-300, 300);
      // The 1 keeps the divisions below from dividing by zero when both parts of the direction are
      // 0.
      int32_t longest = std::max({std::abs(ux), std::abs(uy), 1});
      int32_t reach = std::array{3, 400, 100000}[random() % 3];
      int32_t a = between(0, reach), b = between(0, reach);
      // Dividing by the longer part makes a and b distances in pixels along the longer axis: with
      // direction (300, -150) and a = 400, the end lies (400, -200) from the point. The products
      // stay within 300 * 100000, which fits 32 bits. Moving each end by up to one pixel also
      // varies the slope a little.
      Line line{px + ux * a / longest + between(-1, 1), py + uy * a / longest + between(-1, 1),
                px - ux * b / longest + between(-1, 1), py - uy * b / longest + between(-1, 1)};
      QVERIFY2(SameAsFullWalk(line, w, h), Describe(line, w, h).constData());
      drawn += !Black(Clipped(line, w, h)).empty();
    }
    // Guards the test itself: if nearly all lines missed their images, comparing blank images
    // would prove little.
    QVERIFY2(drawn > 1000, "most lines cross their image");
  }

  void clippedLineEdgeCases_data() {
    QTest::addColumn<Line>("line");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("pixels");
    struct Case {
      const char* name;
      Line line;
      int w, h, pixels;
    };
    // The corner cases follow from x + y, which is constant on an anti-diagonal. From (-5, 5) to
    // (5, -5) it is 0, so just (0, 0) is inside; from (-5, 4) to (4, -5) it is -1, so nothing is.
    // From (24, 4) to (14, 14) it is 28, which a 20 by 10 image reaches just at (19, 9).
    for (const Case& c : std::initializer_list<Case>{
             {"point inside", {5, 5, 5, 5}, 20, 10, 1},
             {"point at the top left", {0, 0, 0, 0}, 20, 10, 1},
             {"point at the bottom right", {19, 9, 19, 9}, 20, 10, 1},
             {"point left of the image", {-1, 5, -1, 5}, 20, 10, 0},
             {"point right of the image", {20, 0, 20, 0}, 20, 10, 0},
             {"point below the image", {0, 10, 0, 10}, 20, 10, 0},
             {"horizontal, far both ways", {-100000, 3, 100000, 3}, 20, 10, 20},
             {"horizontal, reversed", {100000, 3, -100000, 3}, 20, 10, 20},
             {"horizontal, ends on the left edge", {-1000, 3, 0, 3}, 20, 10, 1},
             {"horizontal, starts on the right edge", {19, 3, 5000, 3}, 20, 10, 1},
             {"horizontal, just above", {-50, -1, 50, -1}, 20, 10, 0},
             {"horizontal, just below", {-50, 10, 50, 10}, 20, 10, 0},
             {"vertical, far both ways", {4, -100000, 4, 100000}, 20, 10, 10},
             {"vertical, reversed", {4, 100000, 4, -100000}, 20, 10, 10},
             {"vertical, just left", {-1, -50, -1, 50}, 20, 10, 0},
             {"vertical, just right", {20, -50, 20, 50}, 20, 10, 0},
             {"diagonal through two corners", {-100, -100, 100, 100}, 20, 10, 10},
             {"diagonal, reversed", {100, 100, -100, -100}, 20, 10, 10},
             {"touches the top left corner only", {-5, 5, 5, -5}, 20, 10, 1},
             {"misses the top left corner", {-5, 4, 4, -5}, 20, 10, 0},
             {"touches the bottom right corner only", {24, 4, 14, 14}, 20, 10, 1},
             {"corner to corner", {0, 0, 19, 9}, 20, 10, 20},
             {"corner to corner, rising", {0, 9, 19, 0}, 20, 10, 20},
             {"corner to corner, reversed", {19, 0, 0, 9}, 20, 10, 20},
             {"half step at the left edge", {-1, 0, 1, 1}, 20, 10, 2},
             {"half step at the left edge, reversed", {1, 1, -1, 0}, 20, 10, 2},
             {"ends just short of the image", {-100000, 5, -1, 7}, 20, 10, 0},
             {"starts just past the image", {20, 5, 100000, 7}, 20, 10, 0},
             {"far above, nearly level", {-100000, -100000, 100000, -99990}, 20, 10, 0},
             {"steep, across the image", {-3, -100000, 25, 100000}, 20, 10, 10},
             {"shallow, across the image", {-100000, -2, 100000, 13}, 20, 10, 20},
             {"one pixel image, diagonal", {-1000, -1000, 1000, 1000}, 1, 1, 1},
             {"one pixel image, anti-diagonal", {-1000, 1000, 1000, -1000}, 1, 1, 1},
             {"empty image", {-1000, 0, 1000, 0}, 0, 0, 0},
         })
      QTest::newRow(c.name) << c.line << c.w << c.h << c.pixels;
  }
  void clippedLineEdgeCases() {
    QFETCH(Line, line);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, pixels);
    // Half steps depend on the direction: (-1, 0) to (1, 1) passes (0, 1), while the reverse
    // passes (0, 0). Comparing with the full walk checks which pixel is taken, and the count below
    // checks the result against the table.
    QVERIFY2(SameAsFullWalk(line, w, h), Describe(line, w, h).constData());
    QCOMPARE(Black(Clipped(line, w, h)).size(), std::size_t(pixels));
  }

  // Ends at the far corners of the 32-bit plane: walked in full these take billions of
  // steps each, and together far longer than this test may run. Only the drawn pixels are
  // walked.
  void linesWithFarEnds_data() {
    QTest::addColumn<Line>("line");
    QTest::addColumn<Pixels>("pixels");
    const int32_t low = INT32_MIN, high = INT32_MAX;
    // The ends are 2^32 - 1 columns apart, more than 32 bits with a sign can hold. The single move
    // from row 5 to row 6 comes at the middle, between x -1 and x 0, so the whole visible part
    // lies on row 6.
    QTest::newRow("nearly level") << Line{low, 5, high, 6} << Row(6, 0, 199);
    QTest::newRow("nearly level, reversed") << Line{high, 6, low, 5} << Row(6, 0, 199);
    QTest::newRow("ends inside") << Line{low, 50, 10, 50} << Row(50, 0, 10);
    QTest::newRow("vertical") << Line{7, low, 7, high} << Column(7, 0, 119);
    QTest::newRow("nearly vertical") << Line{0, low, 1, high} << Column(1, 0, 119);
    // The image is 200 by 120, so the diagonal leaves it through the bottom after row 119.
    QTest::newRow("diagonal") << Line{low, low, high, high} << Diagonal(0, 119);
    // The two extremes add up to -1, so x + y is -1 all along this line and no point has both
    // coordinates at 0 or above.
    QTest::newRow("anti-diagonal passes outside") << Line{low, high, high, low} << Pixels();
    QTest::newRow("level below the image") << Line{low, 120, high, 120} << Pixels();
    QTest::newRow("point far away") << Line{low, high, low, high} << Pixels();
  }
  void linesWithFarEnds() {
    QFETCH(Line, line);
    QFETCH(Pixels, pixels);
    QCOMPARE(Black(Clipped(line, 200, 120)), pixels);
    MoxLineSteps steps = MoxLineInside(line.x1, line.y1, line.x2, line.y2, 200, 120);
    // An empty range may have last any distance below first, so its length is raised to 0 before
    // it is compared.
    QCOMPARE(std::max<int64_t>(0, steps.last - steps.first + 1), int64_t(pixels.size()));
  }

  // The script that froze MoxPad: it returns, and the line is on the canvas.
  void lineScriptWithFarEndsReturns() {
    // The tests that need the program start and stop it themselves, as the pixel tests work on
    // images alone and this class has no init or cleanup.
    StartMoxPad();
    EvalInMain("canvas 200 120");
    // The width is not updated as soon as canvas returns, so the script is repeated until it
    // answers 200.
    QTRY_COMPARE(EvalInMain("width"), std::string("200"));
    EvalInMain("color [rgb 255 0 0]; process; line -2147483648 5 2147483647 6");
    for (int x = 0; x < 200; ++x) {
      QCOMPARE(CanvasBitmap->pixel(x, 6), qRgb(255, 0, 0));
      QCOMPARE(CanvasBitmap->pixel(x, 5), qRgb(255, 255, 255));
    }
    // Text placed at the far ends draws nothing, the baseline's arithmetic never overflowing.
    const QImage before = *CanvasBitmap;
    EvalInMain("text 0 2147483647 Far; text -2147483648 -2147483648 Far; text 2147483647 0 Far");
    QCOMPARE(*CanvasBitmap, before);
    StopMoxPad();
    // Clears the global so that the next test begins without a graphics form.
    GraphicsForm = nullptr;
  }

  void rectAndBoxCoverTheirColumnsAndRows() {
    QImage image = White();
    MoxDrawRect(image, 0, 0, 9, 9, 0, true);
    // Columns and rows 0 to 9 are both included, so the filled shape has 10 * 10 = 100 pixels. The
    // outline has four sides of 10 less the 4 corners counted twice, which is 36.
    QCOMPARE(Black(image).size(), std::size_t{100});
    image = White();
    MoxDrawRect(image, 0, 0, 9, 9, 0, false);
    QCOMPARE(Black(image).size(), std::size_t{36});
    QVERIFY(!Black(image).count({1, 1}));
  }

  void ellipseProperties_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    // The sizes cover a single pixel, shapes one or two pixels thick, and odd and even sides,
    // since an even side has no middle pixel to mirror around.
    for (auto [w, h] : {std::pair{1, 1},
                        {1, 7},
                        {7, 1},
                        {2, 2},
                        {2, 9},
                        {3, 3},
                        {10, 4},
                        {11, 11},
                        {20, 13},
                        {30, 2},
                        {39, 39}})
      QTest::newRow(QString("%1x%2").arg(w).arg(h).toLatin1()) << w << h;
  }
  void ellipseProperties() {
    QFETCH(int, w);
    QFETCH(int, h);
    // The sizes count pixels and the corners are inclusive, so the far corner is one less than the
    // size.
    const int x1 = 0, y1 = 0, x2 = w - 1, y2 = h - 1;
    QImage outline = White(), filled = White();
    MoxDrawEllipse(outline, x1, y1, x2, y2, 0, false);
    MoxDrawEllipse(filled, x1, y1, x2, y2, 0, true);
    Pixels o = Black(outline), f = Black(filled);
    bool left = false, right = false, top = false, bottom = false;
    for (auto [x, y] : f) {
      QVERIFY2(x >= x1 && x <= x2 && y >= y1 && y <= y2, "inside its box");
      // The box starts at 0, so the mirror image of x is x2 - x: in a width of 10, column 2 pairs
      // with column 7.
      QVERIFY2(f.count({x2 - x, y}) && f.count({x, y2 - y}), "symmetric");
      left |= x == x1, right |= x == x2, top |= y == y1, bottom |= y == y2;
      // A disc pixel that is not on the outline must have its four neighbours in the disc too.
      // This catches a gap in the outline as well as a hole in the filling.
      QVERIFY2(o.count({x, y}) || (f.count({x - 1, y}) && f.count({x + 1, y}) &&
                                   f.count({x, y - 1}) && f.count({x, y + 1})),
               "the disc is the outline and its interior");
    }
    // The shape must reach all four sides of its box, so one drawn a pixel too small does not
    // pass.
    QVERIFY(left && right && top && bottom);
    for (auto p : o) QVERIFY2(f.count(p), "the outline belongs to the disc");
    // In a box one pixel thick there is no room for rounding, so each of its pixels must be drawn.
    if (w == 1 || h == 1) QCOMPARE(f.size(), std::size_t(w * h));
    if (w == 2 && h == 2) QCOMPARE(f.size(), std::size_t{4});
  }

  void canvasFunctions() {
    StartMoxPad();
    QCOMPARE(EvalInMain("width"), std::string("0"));
    EvalInMain("canvas 200 100");
    auto* form = qobject_cast<TGraphicsForm*>(GraphicsForm);
    QVERIFY(form);
    QCOMPARE(form->pbScr->size(), QSize(200, 100));
    // The control has its new size at once, but the script's width still answers 0 here. It
    // changes when events have been processed, which the repeated check below allows.
    QCOMPARE(EvalInMain("width"), std::string("0"));
    QTRY_COMPARE(EvalInMain("width"), std::string("200"));
    QCOMPARE(EvalInMain("height"), std::string("100"));
    EvalInMain("color [rgb 255 0 0]; box 10 10 20 20; line 0 0 5 0");
    QCOMPARE(CanvasBitmap->pixel(15, 15), qRgb(255, 0, 0));
    QCOMPARE(CanvasBitmap->pixel(30, 30), qRgb(255, 255, 255));
    QCOMPARE(CanvasBitmap->pixel(5, 0), qRgb(255, 0, 0));
    EvalInMain("clear [rgb 0 0 255]");
    // The last pixel of a 200 by 100 canvas is (199, 99), so this shows that clear reaches the far
    // corner.
    QCOMPARE(CanvasBitmap->pixel(199, 99), qRgb(0, 0, 255));
    QCOMPARE(EvalInMain("color"), std::string());
    QCOMPARE(EvalInMain("try {box 1 2 3} {reflect error}"),
             std::string("Missing parameter from box, use like box <x1> <y1> <x2> <y2>"));
    QCOMPARE(EvalInMain("try {text 5} {reflect error}"),
             std::string("Missing parameter from text, use like text <x> <y> <text>"));
    QCOMPARE(EvalInMain("text width"), std::string("0"));
    QVERIFY(std::stoi(EvalInMain("text width Hello")) > 0);
    // The height must be the same with and without a text.
    QCOMPARE(EvalInMain("text height"), EvalInMain("text height anything"));
    // Sizes below 1 are raised to 1, so both the zero and the negative number give a single pixel.
    EvalInMain("canvas 0 -5");
    QCOMPARE(form->pbScr->size(), QSize(1, 1));
    StopMoxPad();
    GraphicsForm = nullptr;
  }

  void missingParameters() {
    StartMoxPad();
    for (const char* name : {"line", "rect", "box", "oval", "disc"}) {
      std::string expected = std::string("Missing parameter from ") + name + ", use like " + name +
                             " <x1> <y1> <x2> <y2>";
      // The script's try hands the message to its second block, and reflect returns it as the
      // result, so the wording can be compared here.
      QCOMPARE(EvalInMain(std::string("try {") + name + " 1 2 3} {reflect error}"), expected);
    }
    QCOMPARE(EvalInMain("try {text} {reflect error}"),
             std::string("Missing parameter from text, use like text <x> <y> <text> or text "
                         "width <text> or text <height>"));
    QCOMPARE(EvalInMain("try {text 1 2} {reflect error}"),
             std::string("Missing parameter from text, use like text <x> <y> <text>"));
    StopMoxPad();
  }

  void canvasCentresAndMaximises() {
    StartMoxPad();
    Main->resize(800, 600);
    EvalInMain("canvas 200 100 center");
    auto* form = qobject_cast<TGraphicsForm*>(GraphicsForm);
    // The centre is that of the area where the windows lie, not of the main window, and the form
    // is measured with its frame.
    QSize client = Main->mdiArea->viewport()->size();
    QCOMPARE(form->pos(),
             QPoint((client.width() - form->width()) / 2, (client.height() - form->height()) / 2));
    // With a single number before "center" that number is the width, and the height falls to 1.
    EvalInMain("canvas 200 center");
    QCOMPARE(form->pbScr->height(), 1);
    EvalInMain("canvas maximize");
    QVERIFY(form->isMaximized());
    // Asking for a size must also end the maximised state, or the control could not take the 50 by
    // 40 asked for.
    EvalInMain("canvas 50 40");
    QVERIFY(!form->isMaximized());
    QCOMPARE(form->pbScr->size(), QSize(50, 40));
    QCOMPARE(Main->mdiArea->currentSubWindow(), static_cast<QMdiSubWindow*>(form));
    StopMoxPad();
    GraphicsForm = nullptr;
  }

  void paintKeepsTheContentAtTheTopLeft() {
    StartMoxPad();
    *CanvasBitmap = QImage();
    MoxFitCanvas(20, 20);
    MoxDrawRect(*CanvasBitmap, 0, 0, 19, 19, 0, true);
    // This change cuts the width and extends the height in one step. The common part, up to (9,
    // 19), keeps its black pixels, and the rows from 20 on are new and white.
    MoxFitCanvas(10, 30);
    QCOMPARE(CanvasBitmap->size(), QSize(10, 30));
    QCOMPARE(CanvasBitmap->pixel(9, 19), qRgb(0, 0, 0));
    QCOMPARE(CanvasBitmap->pixel(5, 25), qRgb(255, 255, 255));
    MoxFitCanvas(20, 20);
    // This pixel was black before the width went down to 10. What is cut off is not remembered, so
    // it comes back white.
    QCOMPARE(CanvasBitmap->pixel(15, 5), qRgb(255, 255, 255));
    StopMoxPad();
  }

  void drawingWhileClosedShowsWhenOpened() {
    StartMoxPad();
    EvalInMain("canvas 50 50");
    QTRY_COMPARE(EvalInMain("width"), std::string("50"));
    GraphicsForm->close();
    // The form goes away once events are processed, so the test waits here to be sure that the box
    // is drawn with no window open.
    QTRY_VERIFY(!GraphicsForm);
    EvalInMain("box 0 0 4 4");
    QCOMPARE(CanvasBitmap->pixel(2, 2), qRgb(0, 0, 0));
    // Opening at the same size must show the existing bitmap and not a blank one, so the box drawn
    // meanwhile is still there.
    EvalInMain("canvas 50 50");
    QVERIFY(GraphicsForm);
    QCOMPARE(CanvasBitmap->pixel(2, 2), qRgb(0, 0, 0));
    StopMoxPad();
    GraphicsForm = nullptr;
  }
};

QTEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
