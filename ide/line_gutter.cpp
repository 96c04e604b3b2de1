#include "line_gutter.h"

#include <QPainter>
#include <QTextBlock>
#include <algorithm>

// Paints the line numbers of the edit it sits beside.
class TLineGutter : public QWidget {
 public:
  explicit TLineGutter(TGutteredEdit* edit) : QWidget(edit), edit_(edit) {}
  QSize sizeHint() const override { return {edit_->GutterWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { edit_->PaintGutter(event); }

 private:
  TGutteredEdit* edit_;
};

TGutteredEdit::TGutteredEdit(QWidget* parent)
    : QPlainTextEdit(parent), gutter_(new TLineGutter(this)) {
  gutter_->setObjectName("LineNumbers");
  connect(this, &QPlainTextEdit::blockCountChanged, this, &TGutteredEdit::UpdateGutterWidth);
  connect(this, &QPlainTextEdit::updateRequest, this, &TGutteredEdit::UpdateGutter);
  UpdateGutterWidth();
}

int TGutteredEdit::GutterWidth() const {
  int digits = 1;
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void TGutteredEdit::UpdateGutterWidth() {
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

void TGutteredEdit::UpdateGutter(const QRect& rect, int dy) {
  if (dy)
    gutter_->scroll(0, dy);
  else
    gutter_->update(0, rect.y(), gutter_->width(), rect.height());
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
      painter.drawText(0, static_cast<int>(top), right, lineHeight, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top = bottom;
  }
}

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
      if (c == open) depth += forward ? 1 : -1;
      if (c == close) depth += forward ? -1 : 1;
      if (depth == 0) return block.position() + index;
    }
    block = forward ? block.next() : block.previous();
    if (block.isValid()) index = forward ? 0 : static_cast<int>(block.text().size()) - 1;
  }
  return -1;
}
