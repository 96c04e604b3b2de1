// What the code editor shows beside and over its text: the line numbers in a gutter at
// its left, and where the bracket that matches the one beside the caret is.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class QTextDocument;

// The editor's text area as the gutter needs it (QPlainTextEdit keeps these protected).
class TGutteredEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TGutteredEdit(QWidget* parent = nullptr);
  // The gutter's width for the document's line count.
  int GutterWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TLineGutter;
  void PaintGutter(QPaintEvent* event);
  void UpdateGutterWidth();
  void UpdateGutter(const QRect& rect, int dy);
  QWidget* gutter_;
};

// The position of the brace or square bracket that matches the one at `position`, or -1.
// Like the parser, a brace counts only braces and a bracket only brackets, whatever lies
// between; the search gives up after `limit` characters, so it stays quick in a long text.
int MoxMatchingBracket(const QTextDocument* document, int position, int limit = 200000);
