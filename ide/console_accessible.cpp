/*
 * Presents the console's text to screen readers and other assistive tools through Qt's
 * accessibility interfaces. The factory at the end makes one adapter for a console widget; the
 * adapter keeps no copy of the text and asks the widget on each call. Offsets are positions in the
 * widget's document, and CursorOver turns them into cursors for reading, selecting and editing.
 * Questions about the word or line near an offset go through Around, which cuts out a few lines as
 * a TextPiece, lets Qt's default rules work on that, and moves the result back to document
 * offsets.
 */
#include "console_accessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <utility>

#include "console_form.h"

namespace {

// Selected text has Unicode separators where lines break. Each is replaced by exactly one
// character, so offsets into the result still agree with document positions.
QString WithNewlines(QString text) {
  for (QChar& c : text)
    if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = '\n';
  return text;
}

// A piece of the text, so that the interface's own rules for lines, words and sentences
// run over the lines around an offset rather than over the whole console.
class TextPiece : public QAccessibleTextInterface {
 public:
  explicit TextPiece(QString text) : text_(std::move(text)) {}
  QString text(int start, int end) const override { return text_.mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(text_.size()); }
  // The boundary rules read nothing but the text.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = *end = 0;
    return {};
  }

 private:
  QString text_;
};

// Joins the widget's general accessibility with the text and editing interfaces, which clients
// obtain through interface_cast.
class TConsoleAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit TConsoleAccessible(TConsoleEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The casts matter: the caller turns the void pointer back into the interface it asked for,
    // and each base class lies at its own address within this object.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return edit()->toPlainText();
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !edit()->isReadOnly();
    state.readOnly = edit()->isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // The selection and the caret.
  void selection(int index, int* start, int* end) const override {
    const QTextCursor caret = edit()->textCursor();
    // The widget has one selection at most, so only index 0 can name it; without one both ends are
    // 0.
    const bool has = index == 0 && caret.hasSelection();
    *start = has ? caret.selectionStart() : 0;
    *end = has ? caret.selectionEnd() : 0;
  }
  int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
  // A text cursor holds a single selection, so adding one replaces what was selected.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index != 0) return;
    QTextCursor caret = edit()->textCursor();
    caret.clearSelection();
    edit()->setTextCursor(caret);
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    // The start becomes the anchor and the end the caret: a call with 8 and 3 selects the same
    // text as 3 and 8 but leaves the caret at 3.
    edit()->setTextCursor(CursorOver(start, end));
  }
  int cursorPosition() const override { return edit()->textCursor().position(); }
  void setCursorPosition(int position) override {
    edit()->setTextCursor(CursorOver(position, position));
  }

  // The text.
  QString text(int start, int end) const override {
    return WithNewlines(CursorOver(start, end).selectedText());
  }
  // The document also counts the separator that closes its last block, so an empty console has 1
  // there and 0 here.
  int characterCount() const override { return edit()->document()->characterCount() - 1; }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    return Around(offset, boundary, start, end, &QAccessibleTextInterface::textBeforeOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    return Around(offset, boundary, start, end, &QAccessibleTextInterface::textAfterOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    return Around(offset, boundary, start, end, &QAccessibleTextInterface::textAtOffset);
  }

  // Where the text shows.
  QRect characterRect(int offset) const override {
    // The position after the last character is valid for the caret but has no character to
    // measure.
    if (offset < 0 || offset >= characterCount()) return {};
    const QTextCursor at = CursorOver(offset, offset);
    QRect rect = edit()->cursorRect(at);
    const QChar c = edit()->document()->characterAt(offset);
    // A cursor's rectangle is only as wide as the caret, so the width comes from the character,
    // with at least one pixel for those that take no space, and the origin is then mapped to the
    // screen.
    rect.setWidth(std::max(1, edit()->fontMetrics().horizontalAdvance(c)));
    return QRect(edit()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = edit()->viewport()->mapFromGlobal(point);
    // Checked first because cursorForPosition gives the nearest position even for a point outside
    // the text area.
    if (!edit()->viewport()->rect().contains(local)) return -1;
    return edit()->cursorForPosition(local).position();
  }
  // Brings the lines of the text into view, the caret staying where it is.
  void scrollToSubstring(int start, int end) override {
    QScrollBar* bar = edit()->verticalScrollBar();
    const int first = LineNumber(start), last = LineNumber(end);
    const int shown = std::max(1, bar->pageStep());
    if (first < bar->value()) bar->setValue(first);
    else if (last >= bar->value() + shown) bar->setValue(std::min(first, last - shown + 1));
  }
  // The console's text is plain: one font and colour throughout.
  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = offset < 0 ? 0 : characterCount();
    return {};
  }

  // Editing, as typing would.
  void deleteText(int start, int end) override { CursorOver(start, end).removeSelectedText(); }
  void insertText(int offset, const QString& text) override {
    CursorOver(offset, offset).insertText(text);
  }
  void replaceText(int start, int end, const QString& text) override {
    // Inserting through a cursor with a selection replaces what it covers, so removal and
    // insertion are one edit.
    CursorOver(start, end).insertText(text);
  }

 private:
  // The cast holds because the factory creates this object only for a TConsoleEdit.
  TConsoleEdit* edit() const { return static_cast<TConsoleEdit*>(widget()); }

  // Both ends are clamped to the text, so with 10 characters a request for -3 to 25 covers 0 to
  // 10. The first setPosition places anchor and caret, the second moves the caret alone.
  QTextCursor CursorOver(int start, int end) const {
    const int count = characterCount();
    QTextCursor cursor(edit()->document());
    cursor.setPosition(std::clamp(start, 0, count));
    cursor.setPosition(std::clamp(end, 0, count), QTextCursor::KeepAnchor);
    return cursor;
  }

  // The scroll bar's line of a position: the text area scrolls by shown lines.
  int LineNumber(int position) const {
    const QTextBlock block = edit()->document()->findBlock(std::clamp(position, 0, characterCount()));
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
    return block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
  }

  // The interface's own boundary rules over the lines before, at and after the offset,
  // whose text tells them everything they look at.
  using Rule = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                      int*) const;
  QString Around(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end,
                 Rule rule) const {
    const int count = characterCount();
    // Two negative offsets have a meaning here: -2 is the caret and -1 the end of the text.
    // Others, and those past the end, give empty text with both bounds at -1.
    if (offset == -2) offset = cursorPosition();
    if (offset == -1) offset = count;
    *start = *end = -1;
    if (offset < 0 || offset > count) return {};
    if (boundary == QAccessible::NoBoundary) {
      *start = 0;
      *end = count;
      return text(0, count);
    }
    const QTextDocument* document = edit()->document();
    const int line = MoxConsoleLineStart(document, offset);
    // One position before a line's start is the break that ends the line above, so this reaches
    // back by one line; the first line has none above it.
    const int from = line > 0 ? MoxConsoleLineStart(document, line - 1) : 0;
    const int to = MoxConsoleLineEnd(document, MoxConsoleLineEnd(document, offset));
    const TextPiece piece(text(from, to));
    // TextPiece does not override the boundary methods, so this runs Qt's own versions; called on
    // this object they would come back to Around without end. If the piece starts at 40, offset 50
    // is asked as 10, and an answer of 8 to 14 becomes 48 to 54.
    const QString found = (piece.*rule)(offset - from, boundary, start, end);
    if (*start >= 0) *start += from;
    if (*end >= 0) *end += from;
    return found;
  }
};

}  // namespace

QAccessibleInterface* MoxConsoleAccessibleFactory(const QString& key, QObject* object) {
  auto* edit = qobject_cast<TConsoleEdit*>(object);
  // Null leaves the object to other factories. Qt asks with the class names along an object's
  // inheritance, and only the console's own name is answered here.
  if (!edit || key != QLatin1String(TConsoleEdit::staticMetaObject.className())) return nullptr;
  return new TConsoleAccessible(edit);
}
