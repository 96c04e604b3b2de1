#include "console_form.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>

#include "bytes.h"
#include "code_editor.h"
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

// What an error line of the console leads to: the editor whose run failed and the line.
struct ErrorLink : QTextBlockUserData {
  ErrorLink(TCodeEditor* from, int at) : editor(from), line(at) {}
  QPointer<TCodeEditor> editor;
  int line;
};

}  // namespace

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

void TConsoleEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  form_->mCodeDblClick(cursorForPosition(event->position().toPoint()).blockNumber());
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
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\r') text.push_back(c);
  QTextDocument* document = mCode->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  // The first bytes of a character written before are shown raw at the end; when nothing
  // was added after them, take them back and show them with the bytes that complete them.
  if (!tail_.empty() && document->characterCount() == tailEnd_) {
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, static_cast<int>(tail_.size()));
    text.insert(0, tail_);
  }
  tail_ = text.substr(text.size() - MoxIncompleteUtf8Tail(text));
  // One edit: the layout hears of the change once, not once per line.
  cursor.beginEditBlock();
  cursor.insertText(MoxBytesToText(text));
  cursor.endEditBlock();
  tailEnd_ = document->characterCount();
  mCode->setTextCursor(cursor);
  mCode->verticalScrollBar()->setValue(mCode->verticalScrollBar()->maximum());
}

void TConsoleForm::Clear() {
  mCode->clear();
  tail_.clear();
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
  QTextCursor cursor = mCode->textCursor();
  int position = cursor.selectionStart();
  QTextBlock block = mCode->document()->findBlock(position);
  std::string command = MoxTextToBytes(block.text().left(position - block.position()));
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
    draft_ = mCode->document()->lastBlock().text();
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
  QTextCursor cursor(mCode->document()->lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(text);
  mCode->setTextCursor(cursor);
  mCode->ensureCursorVisible();
}

void TConsoleForm::mCodeDblClick(int line) {
  QTextBlock block = mCode->document()->findBlockByNumber(line);
  auto* link = static_cast<ErrorLink*>(block.userData());
  if (link && link->editor && Main) Main->ShowEditorLine(link->editor, link->line);
}

int TConsoleForm::LineCount() const {
  return mCode->document()->blockCount();
}

void TConsoleForm::LinkToEditor(int first, TCodeEditor* editor, int line) {
  QTextDocument* document = mCode->document();
  for (int number = first; number < document->blockCount() - 1; ++number)
    document->findBlockByNumber(number).setUserData(new ErrorLink(editor, line));
}

void TConsoleForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  showMinimized();
}
