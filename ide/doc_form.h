// The documentation window: three read-only pages of built-in help chosen by tabs along
// its bottom edge.
#pragma once

#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>

#include "child_form.h"

class TDocForm : public TChildForm {
  Q_OBJECT
 public:
  explicit TDocForm(QWidget* parent = nullptr);
  ~TDocForm() override;

  QFrame* Panel1;
  QTabBar* TabSet1;
  QStackedWidget* Notebook1;
  QPlainTextEdit *Memo1, *Memo2, *Memo3;

  // Shows the page with its line `line` at the top, the caret at its start.
  void ShowEntry(int page, int line);

 public slots:
  void TabSet1Change(int newTab);
};

// Where a function's entry is: its page (1 standard, 2 MoxPad's) and the line of its
// usage line (indented five blanks, the name first); false for a name with none.
bool MoxFindDocEntry(const QString& name, int* page, int* line);
// The word (a run of bytes that a bare word part may hold) that the position in the line
// touches, inside it or just after it; empty when there is none.
QString MoxWordAt(const QString& line, int position);

// The text of a documentation page (0 syntax, 1 standard functions, 2 MoxPad's functions).
QString MoxDocumentationText(int page);
