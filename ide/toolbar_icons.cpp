#include "toolbar_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace {

const QColor kInk(40, 40, 40);

void DrawPage(QPainter& p) {
  QPainterPath page;
  page.moveTo(4, 1);
  page.lineTo(12, 1);
  page.lineTo(16, 5);
  page.lineTo(16, 19);
  page.lineTo(4, 19);
  page.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.drawLine(12, 1, 12, 5);
  p.drawLine(12, 5, 16, 5);
}

void DrawOpen(QPainter& p) {
  p.setBrush(QColor(230, 190, 80));
  p.drawRect(1, 5, 17, 13);
  p.drawRect(1, 3, 7, 2);
  p.setBrush(QColor(250, 215, 110));
  QPolygon flap({QPoint(4, 9), QPoint(19, 9), QPoint(17, 18), QPoint(1, 18)});
  p.drawPolygon(flap);
}

void DrawSave(QPainter& p) {
  p.setBrush(QColor(60, 90, 170));
  p.drawRect(2, 2, 16, 16);
  p.setBrush(Qt::white);
  p.drawRect(5, 2, 10, 6);
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(5, 12, 10, 6);
}

void DrawRun(QPainter& p) {
  p.setBrush(QColor(40, 160, 60));
  p.drawPolygon(QPolygon({QPoint(5, 2), QPoint(17, 10), QPoint(5, 18)}));
}

void DrawConsole(QPainter& p) {
  p.setBrush(QColor(30, 30, 30));
  p.drawRect(1, 3, 18, 14);
  p.setPen(QPen(QColor(230, 230, 230), 1.5));
  p.drawLine(4, 7, 7, 10);
  p.drawLine(7, 10, 4, 13);
  p.drawLine(9, 13, 14, 13);
}

void DrawGraphics(QPainter& p) {
  p.setBrush(Qt::white);
  p.drawRect(1, 2, 18, 16);
  p.setBrush(QColor(220, 60, 60));
  p.drawEllipse(3, 5, 8, 8);
  p.setBrush(QColor(60, 120, 220));
  p.drawRect(10, 9, 7, 7);
}

void DrawDocumentation(QPainter& p) {
  p.setBrush(QColor(150, 40, 40));
  p.drawRect(3, 1, 14, 18);
  p.setBrush(Qt::white);
  p.drawRect(5, 3, 10, 12);
  QFont font = p.font();
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(5, 3, 10, 12), Qt::AlignCenter, "?");
}

// A red octagon with a white bar: stop the running script.
void DrawStop(QPainter& p) {
  p.setBrush(QColor(200, 40, 40));
  p.drawPolygon(
      QPolygonF({QPointF(6.5, 1.5), QPointF(13.5, 1.5), QPointF(18.5, 6.5), QPointF(18.5, 13.5),
                 QPointF(13.5, 18.5), QPointF(6.5, 18.5), QPointF(1.5, 13.5), QPointF(1.5, 6.5)}));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(5, 9, 10, 3);
}

// The title-bar pictures are drawn on a 16-unit grid out of whole units, without
// antialiasing where edges are straight: at 16 pixels every edge falls on a pixel.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& fill) {
  p.fillRect(x, y, w, h, kInk);
  p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

// A page of source text: lines of code, indented and coloured as the editor shows them.
void DrawEditorWindow(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPolygon(
      QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(14, 4), QPoint(14, 16), QPoint(2, 16)}));
  p.setBrush(Qt::white);
  p.drawPolygon(
      QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 15), QPoint(3, 15)}));
  p.setBrush(QColor(200, 200, 200));  // the folded corner
  p.drawPolygon(QPolygon({QPoint(10, 1), QPoint(13, 4), QPoint(10, 4)}));
  p.fillRect(9, 1, 1, 4, kInk);
  p.fillRect(9, 4, 4, 1, kInk);
  const QColor keyword(30, 80, 200), word(90, 90, 90), text(170, 40, 40);
  const struct {
    int x, y, w;
    QColor color;
  } runs[] = {{4, 3, 3, keyword},  {4, 6, 3, keyword}, {8, 6, 4, word}, {6, 8, 5, text},
              {6, 10, 3, keyword}, {10, 10, 2, word},  {4, 12, 2, word}};
  for (const auto& run : runs) p.fillRect(run.x, run.y, run.w, 1, run.color);
}

// A closed book with a question mark on its cover and its pages showing at the bottom.
void DrawDocumentationWindow(QPainter& p) {
  Box(p, 2, 0, 13, 14, QColor(160, 40, 40));
  p.fillRect(3, 1, 2, 12, QColor(110, 25, 25));
  Box(p, 3, 13, 12, 3, Qt::white);
  static const char* const kMark[] = {".###.", "#...#", "....#", "..##.",
                                      "..#..", ".....", "..#.."};
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 5; ++column)
      if (kMark[row][column] == '#') p.fillRect(7 + column, 3 + row, 1, 1, Qt::white);
}

// A framed canvas with a disc and a square drawn on it.
void DrawGraphicsWindow(QPainter& p) {
  Box(p, 0, 1, 16, 14, Qt::white);
  p.fillRect(8, 7, 6, 6, QColor(50, 110, 220));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 50, 50));
  p.drawEllipse(QRectF(2, 3, 8, 8));
}

// A table of names and values under a heading row, one value marked as changed.
void DrawVariablesWindow(QPainter& p) {
  Box(p, 0, 1, 16, 14, Qt::white);
  p.fillRect(1, 2, 14, 3, QColor(60, 100, 170));
  p.fillRect(6, 5, 1, 9, QColor(170, 170, 170));
  p.fillRect(7, 9, 8, 2, QColor(250, 225, 110));
  for (int y : {6, 9, 12}) {
    p.fillRect(2, y, 3, 1, QColor(90, 90, 90));
    p.fillRect(8, y, y == 9 ? 6 : 4, 1, QColor(30, 80, 200));
  }
}

void DrawWindowPicture(QPainter& p, MoxWindowPicture picture) {
  switch (picture) {
    case MoxWindowPicture::Editor:
      DrawEditorWindow(p);
      break;
    case MoxWindowPicture::Documentation:
      DrawDocumentationWindow(p);
      break;
    case MoxWindowPicture::Graphics:
      DrawGraphicsWindow(p);
      break;
    case MoxWindowPicture::Variables:
      DrawVariablesWindow(p);
      break;
  }
}

// A title bar asks for an icon of a size of its own (18 pixels, say), and the grid's edges
// blur when scaled to that: the picture is drawn at the largest whole number of pixels a
// unit that fits, centred on whole pixels.
class TWindowIconEngine : public QIconEngine {
 public:
  explicit TWindowIconEngine(MoxWindowPicture picture) : picture_(picture) {}

  QIconEngine* clone() const override { return new TWindowIconEngine(picture_); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int width = qRound(rect.width() * ratio), height = qRound(rect.height() * ratio);
    const int side = std::min(width, height);
    if (side <= 0) return;
    // Below the grid's size the picture is scaled down: some blur cannot be helped there.
    const qreal unit = side >= kGrid ? side / kGrid : static_cast<qreal>(side) / kGrid;
    const int drawn = static_cast<int>(unit * kGrid);
    painter->save();
    painter->translate(rect.x() + ((width - drawn) / 2) / ratio,
                       rect.y() + ((height - drawn) / 2) / ratio);
    painter->scale(unit / ratio, unit / ratio);
    DrawWindowPicture(*painter, picture_);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(), size), mode, state);
    return pixmap;
  }

 private:
  static constexpr int kGrid = 16;
  MoxWindowPicture picture_;
};

}  // namespace

QIcon MoxWindowIcon(MoxWindowPicture picture) {
  return QIcon(new TWindowIconEngine(picture));
}

QIcon MoxToolbarIcon(MoxToolbarPicture picture) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 1));
  switch (picture) {
    case MoxToolbarPicture::New:
      DrawPage(p);
      break;
    case MoxToolbarPicture::Open:
      DrawOpen(p);
      break;
    case MoxToolbarPicture::Save:
      DrawSave(p);
      break;
    case MoxToolbarPicture::Run:
      DrawRun(p);
      break;
    case MoxToolbarPicture::Console:
      DrawConsole(p);
      break;
    case MoxToolbarPicture::Graphics:
      DrawGraphics(p);
      break;
    case MoxToolbarPicture::Documentation:
      DrawDocumentation(p);
      break;
    case MoxToolbarPicture::Stop:
      DrawStop(p);
      break;
  }
  return QIcon(pixmap);
}

QIcon MoxApplicationIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1e, 0x2a, 0x3a));
  p.drawRoundedRect(4, 6, 56, 52, 6, 6);
  p.setBrush(QColor(0x3d, 0x6d, 0xb5));
  p.drawRoundedRect(4, 6, 56, 10, 4, 4);
  p.setPen(QPen(QColor(0xe8, 0xe8, 0xe8), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawPolyline(QPolygon({QPoint(14, 28), QPoint(24, 36), QPoint(14, 44)}));
  p.drawLine(30, 44, 48, 44);
  return QIcon(pixmap);
}
