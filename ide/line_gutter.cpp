/*
 * Draws a strip of line numbers and marks at the left of a text edit, and finds the bracket that
 * pairs with a given one. The gutter widget holds no state: its painting and clicks go back to the
 * edit, which works out lines from its own block geometry. Signals from the edit keep the strip's
 * width, scrolling and repainting in step with the text. This works because gutter and viewport
 * start at the same height, so a y in one is a y in the other.
 */
#include "line_gutter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <algorithm>

namespace {

// The strip at the gutter's left where a line's marks are drawn.
constexpr int kMarkWidth = 14;

}  // namespace

// Paints the line numbers of the edit it sits beside.
class TLineGutter : public QWidget {
 public:
  // The edit is also the Qt parent, so it deletes the gutter and edit_ stays valid for the
  // gutter's life.
  explicit TLineGutter(TGutteredEdit* edit) : QWidget(edit), edit_(edit) {}
  QSize sizeHint() const override { return {edit_->GutterWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { edit_->PaintGutter(event); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int line = edit_->LineAtGutter(event->position().toPoint().y());
    if (line >= 0) emit edit_->gutterPressed(line);
  }

 private:
  TGutteredEdit* edit_;
};

TGutteredEdit::TGutteredEdit(QWidget* parent)
    : QPlainTextEdit(parent), gutter_(new TLineGutter(this)) {
  gutter_->setObjectName("LineNumbers");
  connect(this, &QPlainTextEdit::blockCountChanged, this, &TGutteredEdit::UpdateGutterWidth);
  connect(this, &QPlainTextEdit::updateRequest, this, &TGutteredEdit::UpdateGutter);
  // The signals report later changes only, so the first margin is set here.
  UpdateGutterWidth();
}

int TGutteredEdit::GutterWidth() const {
  int digits = 1;
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
  return kMarkWidth + 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void TGutteredEdit::UpdateGutterMarks() {
  gutter_->update();
}

int TGutteredEdit::LineAtGutter(int y) const {
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    if (box.top() > y) break;
    // Hidden blocks are passed over, so a press is never credited to a line that is not shown.
    if (block.isVisible() && y < box.bottom()) return block.blockNumber();
  }
  return -1;
}

void TGutteredEdit::UpdateGutterWidth() {
  // The top margin must stay 0, or the gutter's heights would no longer match the viewport's.
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

void TGutteredEdit::UpdateGutter(const QRect& rect, int dy) {
  if (dy)
    gutter_->scroll(0, dy);
  else
    gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  // The width depends on the font too, which blockCountChanged does not report, so a full repaint
  // measures it again.
  if (rect.contains(viewport()->rect())) UpdateGutterWidth();
}

void TGutteredEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void TGutteredEdit::PaintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), QColor(0xf0, 0xf0, 0xf0));
  // The same font as GutterWidth measures with, so the digits fit the width reserved.
  painter.setFont(font());
  const int current = textCursor().blockNumber();
  QTextBlock block = firstVisibleBlock();
  qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
  const int right = gutter_->width() - 5;
  const int lineHeight = fontMetrics().height();
  // Only the blocks in view: the count of lines above costs nothing (block numbers).
  while (block.isValid() && top <= event->rect().bottom()) {
    const qreal bottom = top + blockBoundingRect(block).height();
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.setPen(block.blockNumber() == current ? QColor(0x20, 0x20, 0x20)
                                                    : QColor(0x90, 0x90, 0x90));
      // The box is one text row high, so a wrapped block has its number beside its first row.
      painter.drawText(0, static_cast<int>(top), right, lineHeight, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
      if (const int marks = LineMarks(block.blockNumber())) PaintMarks(painter, marks, top, lineHeight);
    }
    block = block.next();
    top = bottom;
  }
}

void TGutteredEdit::PaintMarks(QPainter& painter, int marks, qreal top, int lineHeight) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // With a line height of 16, size is min(10, 14) = 10 and the box starts 3 below the line's top.
  const qreal size = std::min(kMarkWidth - 4, lineHeight - 2);
  const QRectF box(2, top + (lineHeight - size) / 2, size, size);
  if (marks & kBreakpoint) {
    painter.setPen(QColor(0x90, 0x10, 0x10));
    painter.setBrush(QColor(0xd8, 0x20, 0x20));
    painter.drawEllipse(box);
  }
  // Drawn after the dot, so on a line with both marks the arrow lies on top.
  if (marks & kPaused) {
    QPainterPath arrow;
    arrow.moveTo(box.left(), box.top() + box.height() * 0.25);
    arrow.lineTo(box.left() + box.width() * 0.5, box.top() + box.height() * 0.25);
    arrow.lineTo(box.left() + box.width() * 0.5, box.top());
    arrow.lineTo(box.right(), box.center().y());
    arrow.lineTo(box.left() + box.width() * 0.5, box.bottom());
    arrow.lineTo(box.left() + box.width() * 0.5, box.top() + box.height() * 0.75);
    arrow.lineTo(box.left(), box.top() + box.height() * 0.75);
    arrow.closeSubpath();
    painter.setPen(QColor(0x80, 0x60, 0x00));
    painter.setBrush(QColor(0xf0, 0xc0, 0x20));
    painter.drawPath(arrow);
  }
  painter.restore();
}

// Walks from the bracket towards its partner, forward from an opening one and backward from a
// closing one, until the depth returns to 0. In "{a[}" position 0 gives 3, as the "[" is not
// counted.
int MoxMatchingBracket(const QTextDocument* document, int position, int limit) {
  const QChar at = document->characterAt(position);
  char16_t open, close;
  if (at == '{' || at == '}') {
    open = '{', close = '}';
  } else if (at == '[' || at == ']') {
    open = '[', close = ']';
  } else {
    return -1;
  }
  const bool forward = at == open;
  QTextBlock block = document->findBlock(position);
  int index = position - block.position();
  int depth = 0;
  for (int seen = 0; block.isValid() && seen < limit;) {
    const QString text = block.text();
    for (; index >= 0 && index < text.size() && seen < limit; index += forward ? 1 : -1, ++seen) {
      const char16_t c = text[index].unicode();
      // The starting bracket is itself read first and makes the depth 1, so 0 can only mean the
      // match. For "{a{b}c}" from 0 the depth goes 1, 2, 1, 0 at positions 0, 2, 4, 6.
      if (c == open) depth += forward ? 1 : -1;
      if (c == close) depth += forward ? -1 : 1;
      if (depth == 0) return block.position() + index;
    }
    block = forward ? block.next() : block.previous();
    // An empty block read backward gives index -1, which skips the inner loop and moves on to the
    // block before.
    if (block.isValid()) index = forward ? 0 : static_cast<int>(block.text().size()) - 1;
  }
  return -1;
}
