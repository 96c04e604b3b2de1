// A code editor: a child window holding one MOX source text, new or from a file.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <string>

#include "child_form.h"

class TCodeEditor : public TChildForm {
  Q_OBJECT
 public:
  explicit TCodeEditor(QWidget* parent = nullptr);

  // The editor's text as bytes.
  std::string Text() const;
  bool FormCloseQuery() override;

  QPlainTextEdit* mCode;
  QString FileName;  // the file's path as it was given; empty for a new text

 public slots:
  void mCodeChange();
};

// Reads a file into the editor: lines end at CR LF, CR or LF, the text stops at a zero
// byte. False leaves the editor as it was.
bool LoadFile(TCodeEditor* editor, const QString& path);
// Writes the text with CR LF after every line. The old file stays intact on failure.
bool SaveFile(TCodeEditor* editor, const QString& path);
// "FileName" or "New File", then "*" while modified.
void UpdateCaption(TCodeEditor* editor);

// The source file format, as pure functions.
std::string MoxSourceToText(std::string_view fileBytes);
std::string MoxTextToSource(std::string_view text);
