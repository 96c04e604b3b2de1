// A code editor: a child window holding one MOX source text, new or from a file.
#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <string>
#include <string_view>
#include <vector>

#include "child_form.h"
#include "line_gutter.h"

class TCodeEditor;
class TFindBar;

// The editor's text area, with line numbers: Enter goes through the editor's automatic
// indentation.
class TCodeEdit : public TGutteredEdit {
  Q_OBJECT
 public:
  explicit TCodeEdit(TCodeEditor* editor);
  int LineMarks(int line) const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TCodeEditor* editor_;
};

class TCodeEditor : public TChildForm {
  Q_OBJECT
 public:
  explicit TCodeEditor(QWidget* parent = nullptr);

  // The editor's text as bytes, CR LF between lines.
  std::string Text() const;
  // The modified flag: set by every change of the text, cleared only by LoadFile and
  // SaveFile (Qt's own flag would clear when Undo comes back to the saved text).
  bool Modified() const { return modified_; }
  bool FormCloseQuery() override;
  // Enter: takes the caret line's leading blanks as PendingIndent and puts the line
  // break and that indentation in as one edit, which one Undo takes back whole.
  void mCodeKeyDown();
  // Marks the line (from 0, kept within the text) that a failed run points at and puts the
  // caret at its start; the mark goes with the next change of the text.
  void ShowErrorLine(int line);
  void ClearErrorLine();
  // The marks over the text: the caret's line, the error line, the bracket beside the
  // caret and the one that matches it.
  void UpdateMarks();
  // The marked line, or -1.
  int ErrorLine() const { return errorLine_; }

  // Breakpoints: the lines (from 0) before whose commands a debug run pauses. Each moves
  // with its line as lines are added or taken away above it.
  void ToggleBreakpoint(int line);
  bool HasBreakpoint(int line) const;
  const std::vector<int>& BreakpointLines() const;
  // The line a paused debug run waits before, or -1: an arrow in the gutter and a
  // highlight, shown with the caret at the line's start.
  void ShowPausedLine(int line);
  int PausedLine() const { return pausedLine_; }

  TCodeEdit* mCode;
  // Below the text, hidden until Find or Replace opens it.
  TFindBar* FindBar;
  QString FileName;  // the file's path as it was given; empty for a new text
  QString PendingIndent;

 public slots:
  void mCodeChange();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend void LoadText(TCodeEditor*, std::string_view);
  friend bool LoadFile(TCodeEditor*, const QString&);
  friend bool SaveFile(TCodeEditor*, const QString&);
  bool modified_ = false;
  bool loading_ = false;
  int errorLine_ = -1;
  int pausedLine_ = -1;
  QList<QTextCursor> breakpoints_;  // at the starts of their lines
  mutable std::vector<int> breakpointLines_;
  mutable bool breakpointLinesKnown_ = true;
};

// Shows a source file's bytes as the editor's text, unmodified; the file name stays.
void LoadText(TCodeEditor* editor, std::string_view bytes);
// Reads a file into the editor: lines end at CR LF, CR or LF, the text stops at a zero
// byte. False leaves the editor as it was.
bool LoadFile(TCodeEditor* editor, const QString& path);
// Writes the text with CR LF after every line. False when any byte could not be written,
// the editor still modified; the old file then stays intact, unless its folder allows no
// temporary file and it was being written in place.
bool SaveFile(TCodeEditor* editor, const QString& path);
// "FileName" or "New File", then "*" while modified.
void UpdateCaption(TCodeEditor* editor);

// The background of the line a failed run points at, and of the one a paused run waits at.
QColor MoxErrorLineColor();
QColor MoxPausedLineColor();

// The source file format, as pure functions.
std::string MoxSourceToText(std::string_view fileBytes);
std::string MoxTextToSource(std::string_view text);
