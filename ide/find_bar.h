// Searching a text: the search and replace functions, and the find bar that a code editor
// shows below its text.
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

struct TFindOptions {
  bool matchCase = false;
  bool wholeWords = false;
  bool backwards = false;
};

// The next match of `text` after the selection of `from` (before it, backwards), going on
// from the other end of the document when there is none; a null cursor when the text has
// no match at all. A selection that is the only match is found again.
QTextCursor FindText(const QTextDocument* document, const QString& text, const QTextCursor& from,
                     TFindOptions options);
// Replaces the selection of `cursor` with `replacement` when it is a match of `text` (as a
// forward search from its start would find it). True when it did.
bool ReplaceSelection(QTextCursor& cursor, const QString& text, const QString& replacement,
                      TFindOptions options);
// Replaces every match, from the start of the document on, as one edit that one Undo
// takes back whole. Gives the number of matches replaced; the replacements themselves are
// not searched again.
int ReplaceAll(QTextDocument* document, const QString& text, const QString& replacement,
               TFindOptions options);
// Puts the caret at the start of the line (from 1, kept within the text) and scrolls to it.
void GoToLine(QPlainTextEdit* edit, int line);

// The last search of any window: Find Next goes on with it where there is no find bar.
struct TSearch {
  QString text;
  TFindOptions options;
};
TSearch& LastSearch();
// Searches the edit for LastSearch() and selects the match. False when there is none (the
// selection stays as it was).
bool FindInEdit(QPlainTextEdit* edit, bool backwards);

// The bar below a code editor's text: Find (and Replace) without a dialog in front of it.
// Where the window is too narrow for the options beside the find field, they go on a row
// of their own below the fields.
class TFindBar : public QWidget {
  Q_OBJECT
 public:
  explicit TFindBar(QPlainTextEdit* edit, QWidget* parent = nullptr);

  // Shows the bar with the replace row or without, the selection (when it is on one line)
  // or the last search in the find field, and puts the focus there.
  void OpenFind();
  void OpenReplace();
  // The handlers of the buttons. A search marks the find field when it fails.
  bool FindNext();
  bool FindPrevious();
  void Replace();
  int ReplaceAllMatches();
  // Hides the bar and gives the focus back to the text.
  void Close();
  bool Failed() const { return failed_; }
  // The width of the bar with the options on their own row: the window may be made that
  // narrow whichever way the bar is laid out now.
  QSize minimumSizeHint() const override;

  QLineEdit *FindEdit, *ReplaceEdit;
  QCheckBox *MatchCase, *WholeWords;
  QToolButton *NextButton, *PreviousButton, *ReplaceButton, *ReplaceAllButton, *CloseButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void Open(bool replace);
  // Puts the options beside the find field or on a row below the fields.
  void Arrange(bool wide);
  // Finds the widths the two arrangements need, for the controls as they are shown now,
  // and takes the one that fits.
  void Measure();
  TFindOptions Options(bool backwards) const;
  // Selects the match found from `from`, or marks the field; the selection stays then.
  bool Search(const QTextCursor& from, bool backwards);
  void ShowFailed(bool failed);
  void FindEditChange();

  QPlainTextEdit* edit_;
  QList<QWidget*> replaceRow_;  // shown for Replace only
  QGridLayout* layout_;
  QHBoxLayout* options_;  // the check boxes, moved between the arrangements
  bool wide_ = false;
  int narrowWidth_ = 0;  // the least width of the bar with the options below
  int wideWidth_ = 0;    // the width from which the options go beside the find field
  bool failed_ = false;
};
