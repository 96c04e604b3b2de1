// The canvas and drawing functions: "clear", "width", "height", "canvas", "line", "rect",
// "box", "oval", "disc" and "text". They draw into CanvasBitmap, whether or not the
// graphics window is open, and only ask for a repaint.
#include <QFontMetrics>
#include <QMdiArea>
#include <QPainter>
#include <algorithm>
#include <string>

#include "bytes.h"
#include "drawing.h"
#include "graphics_form.h"
#include "ide_natives.h"
#include "main_window.h"
#include "scripting.h"

namespace {

// One font for "text" everywhere, so that sizes do not depend on the machine's defaults.
QFont CanvasFont() {
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

struct Box {
  int64_t x1, y1, x2, y2;
};

// The four coordinates in order x1 <= x2, y1 <= y2, or false after the error.
bool ReadBox(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv, const char* name,
             Box& box) {
  if (argc < 4) {
    std::string usage = std::string(name) + ", use like " + name + " <x1> <y1> <x2> <y2>";
    MoxIdeMissing(runtime, usage.c_str());
    return false;
  }
  box = {MoxIdeInt32(argv[0]), MoxIdeInt32(argv[1]), MoxIdeInt32(argv[2]), MoxIdeInt32(argv[3])};
  if (box.x2 < box.x1) std::swap(box.x1, box.x2);
  if (box.y1 > box.y2) std::swap(box.y1, box.y2);
  return true;
}

template <typename Draw>
MoxValuePtr Figure(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv,
                   const char* name, Draw draw) {
  Box box;
  if (!ReadBox(runtime, argc, argv, name, box)) return nullptr;
  if (box.x1 == box.x2 && box.y1 == box.y2)
    MoxSetPixel(*CanvasBitmap, box.x1, box.y1, DrawColor);
  else
    draw(box);
  InvalidateCanvas();
  return nullptr;
}

}  // namespace

// clear: empties the console. clear COLOR: fills the canvas, DrawColor unchanged.
MOX_IDE_NATIVE(MoxIdeClear) {
  (void)runtime;
  if (argc == 0) {
    ConsoleClear();
    return nullptr;
  }
  MoxDrawRect(*CanvasBitmap, 0, 0, CanvasBitmap->width() - 1, CanvasBitmap->height() - 1,
              MoxIdeInt32(argv[0]), true);
  InvalidateCanvas();
  return nullptr;
}

// width / height: the canvas's size at the window's last paint.
MOX_IDE_NATIVE(MoxIdeWidth) {
  (void)runtime, (void)argc, (void)argv;
  return MoxValue::FromInteger(CanvasBitmap->width());
}
MOX_IDE_NATIVE(MoxIdeHeight) {
  (void)runtime, (void)argc, (void)argv;
  return MoxValue::FromInteger(CanvasBitmap->height());
}

// canvas [W H [center]] | canvas center | canvas maximize: shows the graphics window,
// sizes its paint box to W x H, centres or maximises it, and brings it to the front.
MOX_IDE_NATIVE(MoxIdeCanvas) {
  (void)runtime;
  TGraphicsForm* form = ShowGraphicsForm();
  if (!form) return nullptr;
  if (argc >= 2)
    form->SizeCanvas(std::max(1, MoxIdeInt32(argv[0])), std::max(1, MoxIdeInt32(argv[1])));
  bool center = (argc == 1 && MoxValue::TextView(argv[0]) == "center") ||
                (argc >= 3 && MoxValue::TextView(argv[2]) == "center");
  if (center) {
    QSize client = Main->mdiArea->viewport()->size();
    form->move((client.width() - form->width()) / 2, (client.height() - form->height()) / 2);
  }
  if (argc == 1 && MoxValue::TextView(argv[0]) == "maximize") form->showMaximized();
  Main->mdiArea->setActiveSubWindow(form);
  form->raise();
  return nullptr;
}

// line X1 Y1 X2 Y2: both end points drawn.
MOX_IDE_NATIVE(MoxIdeLine) {
  if (argc < 4) return MoxIdeMissing(runtime, "line, use like line <x1> <y1> <x2> <y2>");
  MoxDrawLine(*CanvasBitmap, MoxIdeInt32(argv[0]), MoxIdeInt32(argv[1]), MoxIdeInt32(argv[2]),
              MoxIdeInt32(argv[3]), DrawColor);
  InvalidateCanvas();
  return nullptr;
}

MOX_IDE_NATIVE(MoxIdeRect) {
  return Figure(runtime, argc, argv, "rect", [](const Box& b) {
    MoxDrawRect(*CanvasBitmap, b.x1, b.y1, b.x2, b.y2, DrawColor, false);
  });
}

MOX_IDE_NATIVE(MoxIdeBox) {
  return Figure(runtime, argc, argv, "box", [](const Box& b) {
    MoxDrawRect(*CanvasBitmap, b.x1, b.y1, b.x2, b.y2, DrawColor, true);
  });
}

MOX_IDE_NATIVE(MoxIdeOval) {
  return Figure(runtime, argc, argv, "oval", [](const Box& b) {
    MoxDrawEllipse(*CanvasBitmap, b.x1, b.y1, b.x2, b.y2, DrawColor, false);
  });
}

MOX_IDE_NATIVE(MoxIdeDisc) {
  return Figure(runtime, argc, argv, "disc", [](const Box& b) {
    MoxDrawEllipse(*CanvasBitmap, b.x1, b.y1, b.x2, b.y2, DrawColor, true);
  });
}

// text X Y TEXT | text width TEXT | text height: draws one line with its top-left corner
// at (X, Y), or measures.
MOX_IDE_NATIVE(MoxIdeText) {
  if (argc == 0)
    return MoxIdeMissing(runtime,
                         "text, use like text <x> <y> <text> or text width <text> or text "
                         "<height>");
  QFontMetrics metrics(CanvasFont());
  std::string_view first = MoxValue::TextView(argv[0]);
  if (first == "width") {
    if (argc < 2) return MoxValue::FromInteger(0);
    return MoxValue::FromInteger(
        metrics.horizontalAdvance(MoxBytesToText(MoxValue::TextView(argv[1]))));
  }
  if (first == "height") return MoxValue::FromInteger(metrics.height());
  if (argc < 3) return MoxIdeMissing(runtime, "text, use like text <x> <y> <text>");
  if (!CanvasBitmap->isNull()) {
    QPainter painter(CanvasBitmap);
    painter.setFont(CanvasFont());
    painter.setPen(QColor(MoxColorToRgb(DrawColor)));
    // In floating point: y + ascent goes past INT_MAX at the bottom of the range.
    const QPointF baseline(MoxIdeInt32(argv[0]), double(MoxIdeInt32(argv[1])) + metrics.ascent());
    painter.drawText(baseline, MoxBytesToText(MoxValue::TextView(argv[2])));
  }
  InvalidateCanvas();
  return nullptr;
}
