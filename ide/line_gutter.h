// What the code editor shows beside and over its text: the line numbers in a gutter at
// its left, and where the bracket that matches the one beside the caret is.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class QPainter;
class QTextDocument;

// The editor's text area as the gutter needs it (QPlainTextEdit keeps these protected).
class TGutteredEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TGutteredEdit(QWidget* parent = nullptr);
  // The gutter's width for the document's line count, with room for a line's marks.
  int GutterWidth() const;
  // Marks the gutter shows beside a line: a breakpoint's dot, a paused run's arrow.
  enum LineMark { kBreakpoint = 1, kPaused = 2 };
  virtual int LineMarks(int line) const {
    (void)line;
    return 0;
  }
  // The line (from 0) beside the gutter at a height in it, or -1 below the last line.
  int LineAtGutter(int y) const;
  // Paints the gutter again, after the marks changed.
  void UpdateGutterMarks();

 signals:
  // A press of the left button in the gutter, beside the line.
  void gutterPressed(int line);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TLineGutter;
  void PaintGutter(QPaintEvent* event);
  void PaintMarks(QPainter& painter, int marks, qreal top, int lineHeight);
  void UpdateGutterWidth();
  void UpdateGutter(const QRect& rect, int dy);
  QWidget* gutter_;
};

// The position of the brace or square bracket that matches the one at `position`, or -1.
// Like the parser, a brace counts only braces and a bracket only brackets, whatever lies
// between; the search gives up after `limit` characters, so it stays quick in a long text.
int MoxMatchingBracket(const QTextDocument* document, int position, int limit = 200000);
