// A code editor: a child window holding one MOX source text, new or from a file.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <string>
#include <string_view>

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

// The background of the line a failed run points at.
QColor MoxErrorLineColor();

// The source file format, as pure functions.
std::string MoxSourceToText(std::string_view fileBytes);
std::string MoxTextToSource(std::string_view text);
