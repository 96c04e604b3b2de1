#include "find_bar.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <algorithm>

namespace {

QTextDocument::FindFlags Flags(TFindOptions options) {
  QTextDocument::FindFlags flags;
  if (options.matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (options.wholeWords) flags |= QTextDocument::FindWholeWords;
  if (options.backwards) flags |= QTextDocument::FindBackward;
  return flags;
}

}  // namespace

QTextCursor FindText(const QTextDocument* document, const QString& text, const QTextCursor& from,
                     TFindOptions options) {
  // QTextDocument::find walks the blocks from the position on and looks at one block's
  // text at a time: a search never copies the whole text.
  QTextDocument::FindFlags flags = Flags(options);
  QTextCursor found = document->find(text, from, flags);
  if (!found.isNull() || text.isEmpty()) return found;
  // Before going round from the other end, a search of the rest in the other direction
  // tells whether there is any match: a failed search reads the text once, not twice.
  int rest = from.isNull() ? 0 : options.backwards ? from.selectionStart() : from.selectionEnd();
  if (document->find(text, rest, flags ^ QTextDocument::FindBackward).isNull()) return found;
  return document->find(text, options.backwards ? document->characterCount() - 1 : 0, flags);
}

bool ReplaceSelection(QTextCursor& cursor, const QString& text, const QString& replacement,
                      TFindOptions options) {
  if (!cursor.hasSelection() || text.isEmpty()) return false;
  // Most selections are no match; only one that reads the same is searched for, to find out
  // whether it stands as a whole word.
  Qt::CaseSensitivity sensitivity = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  if (cursor.selectedText().compare(text, sensitivity) != 0) return false;
  options.backwards = false;
  QTextCursor found = cursor.document()->find(text, cursor.selectionStart(), Flags(options));
  if (found.selectionStart() != cursor.selectionStart() ||
      found.selectionEnd() != cursor.selectionEnd())
    return false;
  cursor.insertText(replacement);
  return true;
}

int ReplaceAll(QTextDocument* document, const QString& text, const QString& replacement,
               TFindOptions options) {
  if (text.isEmpty()) return 0;
  options.backwards = false;
  QTextDocument::FindFlags flags = Flags(options);
  int count = 0;
  QTextCursor edit(document);
  edit.beginEditBlock();
  for (QTextCursor found = document->find(text, 0, flags); !found.isNull();
       found = document->find(text, found.position(), flags)) {
    found.insertText(replacement);  // leaves the cursor after the replacement
    ++count;
  }
  edit.endEditBlock();
  return count;
}

void GoToLine(QPlainTextEdit* edit, int line) {
  QTextDocument* document = edit->document();
  QTextBlock block =
      document->findBlockByNumber(std::clamp(line - 1, 0, document->blockCount() - 1));
  edit->setTextCursor(QTextCursor(block));
  edit->ensureCursorVisible();
}

TSearch& LastSearch() {
  static TSearch search;
  return search;
}

bool FindInEdit(QPlainTextEdit* edit, bool backwards) {
  TFindOptions options = LastSearch().options;
  options.backwards = backwards;
  QTextCursor found = FindText(edit->document(), LastSearch().text, edit->textCursor(), options);
  if (found.isNull()) return false;
  edit->setTextCursor(found);
  edit->ensureCursorVisible();
  return true;
}

TFindBar::TFindBar(QPlainTextEdit* edit, QWidget* parent)
    : QWidget(parent),
      FindEdit(new QLineEdit),
      ReplaceEdit(new QLineEdit),
      MatchCase(new QCheckBox("Match &case")),
      WholeWords(new QCheckBox("&Whole words")),
      NextButton(new QToolButton),
      PreviousButton(new QToolButton),
      ReplaceButton(new QToolButton),
      ReplaceAllButton(new QToolButton),
      CloseButton(new QToolButton),
      edit_(edit) {
  setObjectName("FindBar");
  FindEdit->setObjectName("FindEdit");
  ReplaceEdit->setObjectName("ReplaceEdit");
  MatchCase->setObjectName("MatchCase");
  WholeWords->setObjectName("WholeWords");
  const std::tuple<QToolButton*, const char*, const char*> buttons[] = {
      {NextButton, "NextButton", "Next"},
      {PreviousButton, "PreviousButton", "Previous"},
      {ReplaceButton, "ReplaceButton", "Replace"},
      {ReplaceAllButton, "ReplaceAllButton", "Replace All"},
      {CloseButton, "CloseButton", "\u00d7"}};
  for (const auto& [button, name, caption] : buttons) {
    button->setObjectName(name);
    button->setText(QString::fromUtf8(caption));
    button->setAutoRaise(true);
    // The focus stays in the fields while the buttons are used.
    button->setFocusPolicy(Qt::NoFocus);
  }
  CloseButton->setToolTip("Close (Escape)");
  auto* findLabel = new QLabel("Find:");
  auto* replaceLabel = new QLabel("Replace:");
  findLabel->setBuddy(FindEdit);
  replaceLabel->setBuddy(ReplaceEdit);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 2, 2, 2);
  layout->setSpacing(4);
  layout->addWidget(findLabel, 0, 0);
  layout->addWidget(FindEdit, 0, 1);
  layout->addWidget(NextButton, 0, 2);
  layout->addWidget(PreviousButton, 0, 3);
  layout->addWidget(MatchCase, 0, 4);
  layout->addWidget(WholeWords, 0, 5);
  layout->setColumnStretch(6, 1);
  layout->addWidget(CloseButton, 0, 7);
  layout->addWidget(replaceLabel, 1, 0);
  layout->addWidget(ReplaceEdit, 1, 1);
  layout->addWidget(ReplaceButton, 1, 2);
  layout->addWidget(ReplaceAllButton, 1, 3);
  replaceRow_ = {replaceLabel, ReplaceEdit, ReplaceButton, ReplaceAllButton};
  connect(FindEdit, &QLineEdit::textEdited, this, &TFindBar::FindEditChange);
  connect(FindEdit, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
  connect(ReplaceEdit, &QLineEdit::returnPressed, this, &TFindBar::Replace);
  connect(MatchCase, &QCheckBox::toggled, this, &TFindBar::FindEditChange);
  connect(WholeWords, &QCheckBox::toggled, this, &TFindBar::FindEditChange);
  connect(NextButton, &QToolButton::clicked, this, &TFindBar::FindNext);
  connect(PreviousButton, &QToolButton::clicked, this, &TFindBar::FindPrevious);
  connect(ReplaceButton, &QToolButton::clicked, this, &TFindBar::Replace);
  connect(ReplaceAllButton, &QToolButton::clicked, this, &TFindBar::ReplaceAllMatches);
  connect(CloseButton, &QToolButton::clicked, this, &TFindBar::Close);
}

void TFindBar::OpenFind() {
  Open(false);
}

void TFindBar::OpenReplace() {
  Open(true);
}

void TFindBar::Open(bool replace) {
  for (QWidget* widget : replaceRow_) widget->setVisible(replace);
  QTextCursor cursor = edit_->textCursor();
  QString selected = cursor.selectedText();
  // The selection is a match of the field's text when the bar is in use already: the text
  // as typed stays.
  if (cursor.hasSelection() && !selected.contains(QChar::ParagraphSeparator) &&
      selected.compare(FindEdit->text(), Qt::CaseInsensitive) != 0)
    FindEdit->setText(selected);
  else if (FindEdit->text().isEmpty())
    FindEdit->setText(LastSearch().text);
  ShowFailed(false);
  show();
  FindEdit->setFocus();
  FindEdit->selectAll();
}

void TFindBar::Close() {
  hide();
  ShowFailed(false);
  edit_->setFocus();
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
  // The fields leave Escape to their parent: it closes the bar from any of them.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Close();
    return;
  }
  QWidget::keyPressEvent(event);
}

TFindOptions TFindBar::Options(bool backwards) const {
  return {MatchCase->isChecked(), WholeWords->isChecked(), backwards};
}

bool TFindBar::Search(const QTextCursor& from, bool backwards) {
  QString text = FindEdit->text();
  LastSearch() = {text, Options(false)};
  QTextCursor found = FindText(edit_->document(), text, from, Options(backwards));
  ShowFailed(found.isNull());
  if (found.isNull()) return false;
  edit_->setTextCursor(found);
  edit_->ensureCursorVisible();
  return true;
}

bool TFindBar::FindNext() {
  return Search(edit_->textCursor(), false);
}

bool TFindBar::FindPrevious() {
  return Search(edit_->textCursor(), true);
}

void TFindBar::FindEditChange() {
  if (FindEdit->text().isEmpty()) {
    ShowFailed(false);
    return;
  }
  // From the selection's start, so that a match stays selected while it is typed on.
  QTextCursor from(edit_->document());
  from.setPosition(edit_->textCursor().selectionStart());
  Search(from, false);
}

void TFindBar::Replace() {
  if (edit_->isReadOnly()) return;
  QTextCursor cursor = edit_->textCursor();
  if (ReplaceSelection(cursor, FindEdit->text(), ReplaceEdit->text(), Options(false)))
    edit_->setTextCursor(cursor);
  FindNext();
}

int TFindBar::ReplaceAllMatches() {
  if (edit_->isReadOnly()) return 0;
  LastSearch() = {FindEdit->text(), Options(false)};
  int count = ReplaceAll(edit_->document(), FindEdit->text(), ReplaceEdit->text(), Options(false));
  ShowFailed(count == 0);
  return count;
}

void TFindBar::ShowFailed(bool failed) {
  if (failed == failed_) return;
  failed_ = failed;
  QPalette palette;
  if (failed) {
    palette = FindEdit->palette();
    palette.setColor(QPalette::Base, QColor(255, 210, 210));
  }
  // An empty palette takes the field back to its parent's.
  FindEdit->setPalette(palette);
}
