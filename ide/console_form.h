// The console: MoxPad's interactive window and the output of every script.
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "child_form.h"

class QTextDocument;
class TCodeEditor;
class TConsoleForm;

// A console line runs from after a line break to the next one, whether the text area keeps
// it in a block of its own or beside others in one block. The start of the line holding
// `position`, and the position after its line break (or the end of the text).
int MoxConsoleLineStart(const QTextDocument* document, int position);
int MoxConsoleLineEnd(const QTextDocument* document, int position);

// The console's text area; it hands its focus and key events to the form's handlers.
class TConsoleEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TConsoleEdit(TConsoleForm* form);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TConsoleForm* form_;
  QElapsedTimer doubleClick_;  // since the last double click, for a triple one
  QPoint doubleClickAt_;
  int lineAnchor_ = -1;  // where a selection by lines began, while the button is down
};

// The console keeps the newest lines of what it shows, as a terminal does, up to both
// bounds; older ones are dropped as new ones come.
constexpr int64_t kMostConsoleLines = 1000000;
constexpr int kMostConsoleChars = 32 << 20;

class TConsoleForm : public TChildForm {
  Q_OBJECT
 public:
  explicit TConsoleForm(QWidget* parent = nullptr);

  // Appends bytes at the end of the text; CR is dropped, LF breaks the line. A UTF-8
  // character split across writes shows as one character once its last byte arrives.
  void Write(std::string_view bytes);
  void Clear();

  // Handlers of mCode. The key handlers return true when they consumed the key. Besides
  // Enter, Ctrl+Up and Ctrl+Down recall the commands run before (Up and Down alone move
  // the caret, so that an older line can be run where it stands).
  void mCodeEnter();
  bool mCodeKeyDown(int key, Qt::KeyboardModifiers modifiers = {});
  bool mCodeKeyUp(int key, bool autoRepeat);
  // A double click at a text position: on an error line of a run from a code editor it
  // brings that editor to the front at the line of the failed command.
  void mCodeDblClick(int position);

  // The position at the end of the text.
  int EndPosition() const;
  // The lines of the text, the last one (where the caret waits) too.
  int64_t LineCount() const;
  // Makes the lines from the one holding `position` to the last complete one lead to
  // `line` of the editor.
  void LinkToEditor(int position, TCodeEditor* editor, int line);
  // Selects whole lines, with their line breaks, from the one holding `anchor` to the one
  // holding `position` (the caret's end).
  void SelectLines(int anchor, int position);

  TConsoleEdit* mCode;
  // The bounds of what the console keeps (tests lower them).
  int64_t MostLines = kMostConsoleLines;
  int MostChars = kMostConsoleChars;
  std::string PendingCommand;
  // The commands run from the console, oldest first (one entry for a command run again
  // straight away).
  std::vector<std::string> History;

 protected:
  // Closing the console only minimises it: it lives until MoxPad shuts down.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Ctrl+Up (`older`) and Ctrl+Down: the last line shows the command before or after the
  // one it shows, and after the newest, what was typed there before.
  void Recall(bool older);
  void SetLastLine(const QString& text);
  // Drops the oldest lines beyond the console's bounds.
  void DropOldestLines();
  int LastLineStart() const;
  QString TextBetween(int from, int to) const;
  int recall_ = -1;   // the History entry the last line shows, or -1
  QString draft_;     // the last line as it was when recall began
  std::string tail_;  // bytes of an incomplete UTF-8 character at the end, shown raw
  int tailEnd_ = -1;  // the document's length right after those bytes were shown
  int64_t separators_ = 0;  // line breaks inside blocks (U+2028) in the text
};
