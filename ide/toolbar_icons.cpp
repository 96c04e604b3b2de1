#include "toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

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
  p.drawPolygon(QPolygonF({QPointF(6.5, 1.5), QPointF(13.5, 1.5), QPointF(18.5, 6.5),
                           QPointF(18.5, 13.5), QPointF(13.5, 18.5), QPointF(6.5, 18.5),
                           QPointF(1.5, 13.5), QPointF(1.5, 6.5)}));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(5, 9, 10, 3);
}

}  // namespace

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
