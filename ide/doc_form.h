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

 public slots:
  void TabSet1Change(int newTab);
};

// The text of a documentation page (0 syntax, 1 standard functions, 2 MoxPad's functions).
QString MoxDocumentationText(int page);
