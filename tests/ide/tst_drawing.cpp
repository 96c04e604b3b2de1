// Drawing pixel for pixel on an image, and the canvas functions in MoxPad.
#include <QImage>
#include <set>

#include "drawing.h"
#include "graphics_form.h"
#include "moxpad_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Black(const QImage& image) {
  Pixels set;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(0, 0, 0)) set.insert({x, y});
  return set;
}

QImage White(int w = 40, int h = 40) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

}  // namespace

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
    QCOMPARE(line.size(), std::size_t{5});
  }

  void rectAndBoxCoverTheirColumnsAndRows() {
    QImage image = White();
    MoxDrawRect(image, 0, 0, 9, 9, 0, true);
    QCOMPARE(Black(image).size(), std::size_t{100});
    image = White();
    MoxDrawRect(image, 0, 0, 9, 9, 0, false);
    QCOMPARE(Black(image).size(), std::size_t{36});
    QVERIFY(!Black(image).count({1, 1}));
  }

  void ellipseProperties_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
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
    const int x1 = 0, y1 = 0, x2 = w - 1, y2 = h - 1;
    QImage outline = White(), filled = White();
    MoxDrawEllipse(outline, x1, y1, x2, y2, 0, false);
    MoxDrawEllipse(filled, x1, y1, x2, y2, 0, true);
    Pixels o = Black(outline), f = Black(filled);
    bool left = false, right = false, top = false, bottom = false;
    for (auto [x, y] : f) {
      QVERIFY2(x >= x1 && x <= x2 && y >= y1 && y <= y2, "inside its box");
      QVERIFY2(f.count({x2 - x, y}) && f.count({x, y2 - y}), "symmetric");
      left |= x == x1, right |= x == x2, top |= y == y1, bottom |= y == y2;
      QVERIFY2(o.count({x, y}) || (f.count({x - 1, y}) && f.count({x + 1, y}) &&
                                   f.count({x, y - 1}) && f.count({x, y + 1})),
               "the disc is the outline and its interior");
    }
    QVERIFY(left && right && top && bottom);
    for (auto p : o) QVERIFY2(f.count(p), "the outline belongs to the disc");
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
    QCOMPARE(EvalInMain("width"), std::string("0"));
    QTRY_COMPARE(EvalInMain("width"), std::string("200"));
    QCOMPARE(EvalInMain("height"), std::string("100"));
    EvalInMain("color [rgb 255 0 0]; box 10 10 20 20; line 0 0 5 0");
    QCOMPARE(CanvasBitmap->pixel(15, 15), qRgb(255, 0, 0));
    QCOMPARE(CanvasBitmap->pixel(30, 30), qRgb(255, 255, 255));
    QCOMPARE(CanvasBitmap->pixel(5, 0), qRgb(255, 0, 0));
    EvalInMain("clear [rgb 0 0 255]");
    QCOMPARE(CanvasBitmap->pixel(199, 99), qRgb(0, 0, 255));
    QCOMPARE(EvalInMain("color"), std::string());
    QCOMPARE(EvalInMain("try {box 1 2 3} {reflect error}"),
             std::string("Missing parameter from box, use like box <x1> <y1> <x2> <y2>"));
    QCOMPARE(EvalInMain("try {text 5} {reflect error}"),
             std::string("Missing parameter from text, use like text <x> <y> <text>"));
    QCOMPARE(EvalInMain("text width"), std::string("0"));
    QVERIFY(std::stoi(EvalInMain("text width Hello")) > 0);
    QCOMPARE(EvalInMain("text height"), EvalInMain("text height anything"));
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
    QSize client = Main->mdiArea->viewport()->size();
    QCOMPARE(form->pos(),
             QPoint((client.width() - form->width()) / 2, (client.height() - form->height()) / 2));
    EvalInMain("canvas 200 center");
    QCOMPARE(form->pbScr->height(), 1);
    EvalInMain("canvas maximize");
    QVERIFY(form->isMaximized());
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
    MoxFitCanvas(10, 30);
    QCOMPARE(CanvasBitmap->size(), QSize(10, 30));
    QCOMPARE(CanvasBitmap->pixel(9, 19), qRgb(0, 0, 0));
    QCOMPARE(CanvasBitmap->pixel(5, 25), qRgb(255, 255, 255));
    MoxFitCanvas(20, 20);
    QCOMPARE(CanvasBitmap->pixel(15, 5), qRgb(255, 255, 255));
    StopMoxPad();
  }

  void drawingWhileClosedShowsWhenOpened() {
    StartMoxPad();
    EvalInMain("canvas 50 50");
    QTRY_COMPARE(EvalInMain("width"), std::string("50"));
    GraphicsForm->close();
    QTRY_VERIFY(!GraphicsForm);
    EvalInMain("box 0 0 4 4");
    QCOMPARE(CanvasBitmap->pixel(2, 2), qRgb(0, 0, 0));
    EvalInMain("canvas 50 50");
    QVERIFY(GraphicsForm);
    QCOMPARE(CanvasBitmap->pixel(2, 2), qRgb(0, 0, 0));
    StopMoxPad();
    GraphicsForm = nullptr;
  }
};

QTEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
