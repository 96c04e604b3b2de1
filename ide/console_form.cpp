#include "console_form.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

#include "bytes.h"
#include "code_editor.h"
#include "console_accessible.h"
#include "fonts.h"
#include "main_window.h"
#include "scripting.h"

namespace {

const char kWelcome[] =
    "Welcome to MoxPad\n"
    "\n"
    "This is an interactive console where\n"
    "you can type MOX commands and see their\n"
    "result immediately.  MOX scripts will also\n"
    "use this console for their output.\n"
    "\n"
    "As an example try to type  print Hello\n"
    "\n"
    "Press F1 for help about MOX and the available\n"
    "commands that you can use.\n"
    "\n";

bool IsEnter(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Lines of output share a block of the document, up to a number of lines and characters:
// a block costs about two microseconds to make, and scripts print hundreds of thousands
// of lines. Inside a block the lines end in U+2028, which the text area shows as a line
// break and which its plain text and copies read as a newline.
constexpr int kBlockLines = 32;
constexpr int kBlockChars = 4096;
constexpr QChar kLineBreak = QChar::LineSeparator;

// Turns each LF of `text` into a line break inside the document's last block or, once that
// block is full, into the start of a new block; returns the lines of each block the text
// ends up in, from the last block as it stands.
std::vector<int> PackLines(QString& text, const QTextBlock& last) {
  const QString tail = last.text();
  int lines = static_cast<int>(tail.count(kLineBreak));
  int chars = static_cast<int>(tail.size());
  std::vector<int> blockLines;
  for (QChar& c : text) {
    ++chars;
    if (c != '\n') continue;
    if (lines + 1 < kBlockLines && chars < kBlockChars) {
      c = kLineBreak;
      ++lines;
    } else {
      blockLines.push_back(lines + 1);
      lines = chars = 0;
    }
  }
  blockLines.push_back(lines + 1);
  return blockLines;
}

// What an error line of the console leads to: the editor whose run failed and the line.
struct ErrorLink : QTextBlockUserData {
  ErrorLink(TCodeEditor* from, int at) : editor(from), line(at) {}
  QPointer<TCodeEditor> editor;
  int line;
};

}  // namespace

int MoxConsoleLineStart(const QTextDocument* document, int position) {
  const QTextBlock block = document->findBlock(position);
  const int column = position - block.position();
  if (column == 0) return position;
  return block.position() + static_cast<int>(block.text().lastIndexOf(kLineBreak, column - 1)) + 1;
}

int MoxConsoleLineEnd(const QTextDocument* document, int position) {
  const QTextBlock block = document->findBlock(position);
  const qsizetype end = block.text().indexOf(kLineBreak, position - block.position());
  const int next =
      end < 0 ? block.position() + block.length() : block.position() + static_cast<int>(end) + 1;
  return std::min(next, document->characterCount() - 1);
}

QFont MoxFixedFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  return font;
}

TConsoleEdit::TConsoleEdit(TConsoleForm* form) : QPlainTextEdit(form), form_(form) {
  setObjectName("mCode");
  setFont(MoxFixedFont());
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Output must never be undone by the user's Undo.
  setUndoRedoEnabled(false);
  static const bool accessible = (QAccessible::installFactory(MoxConsoleAccessibleFactory), true);
  (void)accessible;
}

void TConsoleEdit::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  form_->mCodeEnter();
}

void TConsoleEdit::keyPressEvent(QKeyEvent* event) {
  if (form_->mCodeKeyDown(event->key(), event->modifiers())) return;
  QPlainTextEdit::keyPressEvent(event);
}

void TConsoleEdit::keyReleaseEvent(QKeyEvent* event) {
  if (form_->mCodeKeyUp(event->key(), event->isAutoRepeat())) return;
  QPlainTextEdit::keyReleaseEvent(event);
}

void TConsoleEdit::mousePressEvent(QMouseEvent* event) {
  const bool tripleClick = event->button() == Qt::LeftButton && doubleClick_.isValid() &&
                           !doubleClick_.hasExpired(QApplication::doubleClickInterval()) &&
                           (event->position().toPoint() - doubleClickAt_).manhattanLength() <
                               QApplication::startDragDistance();
  doubleClick_.invalidate();
  const int position = cursorForPosition(event->position().toPoint()).position();
  QPlainTextEdit::mousePressEvent(event);
  // The text area would select the block, which holds many lines of output; dragging on
  // extends the selection by lines, not by blocks.
  lineAnchor_ = tripleClick ? position : -1;
  if (tripleClick) form_->SelectLines(position, position);
}

void TConsoleEdit::mouseMoveEvent(QMouseEvent* event) {
  if (lineAnchor_ < 0 || !(event->buttons() & Qt::LeftButton)) {
    QPlainTextEdit::mouseMoveEvent(event);
    return;
  }
  form_->SelectLines(lineAnchor_, cursorForPosition(event->position().toPoint()).position());
  ensureCursorVisible();
}

void TConsoleEdit::mouseReleaseEvent(QMouseEvent* event) {
  lineAnchor_ = -1;
  QPlainTextEdit::mouseReleaseEvent(event);  // puts the selection on the X selection
}

void TConsoleEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  doubleClick_.start();
  doubleClickAt_ = event->position().toPoint();
  form_->mCodeDblClick(cursorForPosition(event->position().toPoint()).position());
}

TConsoleForm::TConsoleForm(QWidget* parent) : TChildForm(parent), mCode(new TConsoleEdit(this)) {
  setObjectName("ConsoleForm");
  setWindowTitle("MOX Console");
  setWidget(mCode);
  resize(435, 300);
  mCode->setPlainText(kWelcome);
  mCode->moveCursor(QTextCursor::End);
}

void TConsoleForm::Write(std::string_view bytes) {
  std::string copy;  // only when the bytes must change
  std::string_view text = bytes;
  if (text.find('\r') != std::string_view::npos) {
    copy = text;
    std::erase(copy, '\r');
    text = copy;
  }
  QTextDocument* document = mCode->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  // The first bytes of a character written before are shown raw at the end; when nothing
  // was added after them, take them back and show them with the bytes that complete them.
  if (!tail_.empty() && document->characterCount() == tailEnd_) {
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, static_cast<int>(tail_.size()));
    copy = tail_ + std::string(text);
    text = copy;
  }
  tail_ = text.substr(text.size() - MoxIncompleteUtf8Tail(text));
  QString shown = MoxBytesToText(text);
  QTextBlock block = document->lastBlock();
  const std::vector<int> blockLines = PackLines(shown, block);
  // One edit: the layout hears of the change once, not once per line. The blocks' line
  // counts are set before it does, so that the scroll bar knows the lines that are not
  // laid out yet (wrapping adds to them when they are).
  separators_ += shown.count(kLineBreak);
  cursor.beginEditBlock();
  cursor.insertText(shown);
  for (int lines : blockLines) {
    block.setLineCount(lines);
    block = block.next();
  }
  DropOldestLines();
  cursor.endEditBlock();
  tailEnd_ = document->characterCount();
  // The layout found the line counts it would have set already there, so it tells the
  // scroll bars of no change in size: they would keep their old range.
  auto* layout = static_cast<QPlainTextDocumentLayout*>(document->documentLayout());
  emit layout->documentSizeChanged(layout->documentSize());
  mCode->setTextCursor(cursor);
  mCode->verticalScrollBar()->setValue(mCode->verticalScrollBar()->maximum());
}

void TConsoleForm::Clear() {
  mCode->clear();
  tail_.clear();
  separators_ = 0;
}

int64_t TConsoleForm::LineCount() const {
  return mCode->document()->blockCount() + separators_;
}

void TConsoleForm::DropOldestLines() {
  QTextDocument* document = mCode->document();
  const int64_t excessLines = LineCount() - MostLines;
  const int excessChars = document->characterCount() - MostChars;
  if (excessLines <= 0 && excessChars <= 0) return;
  // The cut: the first line start with enough lines and characters before it. Whole
  // blocks go first; the block the cut falls in loses its leading lines.
  int64_t dropped = 0, droppedBreaks = 0;
  int cut = 0;
  QTextBlock block = document->firstBlock();
  for (; block.isValid(); block = block.next()) {
    const QString text = block.text();
    const qsizetype breaks = text.count(kLineBreak);
    const int end = block.position() + block.length();
    if (block != document->lastBlock() &&
        (dropped + breaks + 1 <= excessLines || end <= excessChars)) {
      dropped += breaks + 1;
      droppedBreaks += breaks;
      cut = end;
      continue;
    }
    // Within the block: after the line break that ends enough lines, past enough characters;
    // a single line longer than the bound keeps its end.
    qsizetype at = -1;
    while (dropped < excessLines || block.position() + at + 1 < excessChars) {
      const qsizetype next = text.indexOf(kLineBreak, at + 1);
      if (next < 0) break;
      at = next;
      ++dropped;
      ++droppedBreaks;
    }
    cut = std::max(block.position() + static_cast<int>(at) + 1, excessChars);
    if (document->characterAt(cut).isLowSurrogate()) ++cut;
    break;
  }
  QTextCursor cursor(document);
  cursor.setPosition(cut, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  separators_ -= droppedBreaks;
  QTextBlock first = document->firstBlock();
  first.setLineCount(static_cast<int>(first.text().count(kLineBreak)) + 1);
}

void TConsoleForm::mCodeEnter() {
  mCode->moveCursor(QTextCursor::End);
}

bool TConsoleForm::mCodeKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if ((key == Qt::Key_Up || key == Qt::Key_Down) &&
      (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    Recall(key == Qt::Key_Up);
    return true;
  }
  if (!IsEnter(key)) return false;
  FlushConsoleOutput();  // the line is read from what the console shows
  // The command is the caret's line up to the caret; a selection plays no part.
  const int position = mCode->textCursor().selectionStart();
  std::string command =
      MoxTextToBytes(TextBetween(MoxConsoleLineStart(mCode->document(), position), position));
  if (!command.empty()) {
    PendingCommand = command;
    Write("\r\n");
  }
  return true;  // Enter never edits the text itself, whatever the modifiers
}

bool TConsoleForm::mCodeKeyUp(int key, bool autoRepeat) {
  if (autoRepeat) return IsEnter(key);
  if (!PendingCommand.empty()) {
    // Taken out first: a key released while the command runs must not start it again.
    std::string command;
    command.swap(PendingCommand);
    if (History.empty() || History.back() != command) History.push_back(command);
    recall_ = -1;
    if (Main) Main->EnableStop();
    RunScriptText(command, true);
  }
  return IsEnter(key);
}

void TConsoleForm::Recall(bool older) {
  FlushConsoleOutput();
  if (History.empty() || (!older && recall_ < 0)) return;
  if (recall_ < 0) {
    draft_ = TextBetween(LastLineStart(), EndPosition());
    recall_ = static_cast<int>(History.size());
  }
  if (older) {
    if (recall_ > 0) --recall_;
    SetLastLine(MoxBytesToText(History[static_cast<std::size_t>(recall_)]));
  } else if (++recall_ < static_cast<int>(History.size())) {
    SetLastLine(MoxBytesToText(History[static_cast<std::size_t>(recall_)]));
  } else {
    recall_ = -1;
    SetLastLine(draft_);
  }
}

void TConsoleForm::SetLastLine(const QString& text) {
  QTextCursor cursor(mCode->document());
  cursor.setPosition(LastLineStart());
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.insertText(text);
  mCode->setTextCursor(cursor);
  mCode->ensureCursorVisible();
}

void TConsoleForm::mCodeDblClick(int position) {
  QTextBlock block = mCode->document()->findBlock(position);
  auto* link = static_cast<ErrorLink*>(block.userData());
  if (link && link->editor && Main) Main->ShowEditorLine(link->editor, link->line);
}

int TConsoleForm::EndPosition() const {
  return mCode->document()->characterCount() - 1;
}

int TConsoleForm::LastLineStart() const {
  return MoxConsoleLineStart(mCode->document(), EndPosition());
}

QString TConsoleForm::TextBetween(int from, int to) const {
  QTextCursor cursor(mCode->document());
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  return cursor.selectedText();
}

void TConsoleForm::SelectLines(int anchor, int position) {
  const QTextDocument* document = mCode->document();
  QTextCursor cursor(mCode->document());
  if (position >= anchor) {
    cursor.setPosition(MoxConsoleLineStart(document, anchor));
    cursor.setPosition(MoxConsoleLineEnd(document, position), QTextCursor::KeepAnchor);
  } else {
    cursor.setPosition(MoxConsoleLineEnd(document, anchor));
    cursor.setPosition(MoxConsoleLineStart(document, position), QTextCursor::KeepAnchor);
  }
  mCode->setTextCursor(cursor);
}

void TConsoleForm::LinkToEditor(int from, TCodeEditor* editor, int line) {
  // The link is kept by a block, so each linked line becomes a block of its own.
  QTextDocument* document = mCode->document();
  const int start = MoxConsoleLineStart(document, from);
  QTextCursor cursor(document);
  for (int at = std::max(start - 1, 0); at < EndPosition(); ++at) {
    if (document->characterAt(at) != kLineBreak) continue;
    cursor.setPosition(at);
    cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    cursor.insertText(QString(QChar::ParagraphSeparator));
    --separators_;
  }
  for (QTextBlock block = document->findBlock(start); block != document->lastBlock();
       block = block.next())
    block.setUserData(new ErrorLink(editor, line));
}

void TConsoleForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  showMinimized();
}
