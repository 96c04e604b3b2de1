#include "find_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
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

namespace {

// The find bar's grid: the fields, then a column for each pair of buttons, then the options
// when they are beside the find field, and the close button at the right end.
enum TColumn { kLabels, kFields, kFirstButtons, kSecondButtons, kOptions, kClose };
enum TRow { kFindRow, kReplaceRow, kOptionsRow };

// Room for a search of a few words, in the field's own font.
constexpr int kFieldCharacters = 18;

}  // namespace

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
      edit_(edit),
      layout_(new QGridLayout(this)),
      options_(new QHBoxLayout) {
  setObjectName("FindBar");
  // The bar takes the height its rows need and no more; the text has the rest.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
    // Tab reaches the buttons, a click leaves the focus in the field it was in.
    button->setFocusPolicy(Qt::TabFocus);
  }
  CloseButton->setToolTip("Close (Escape)");
  auto* findLabel = new QLabel("Find:");
  auto* replaceLabel = new QLabel("Replace:");
  findLabel->setBuddy(FindEdit);
  replaceLabel->setBuddy(ReplaceEdit);
  layout_->setContentsMargins(4, 2, 2, 2);
  layout_->setSpacing(4);
  layout_->addWidget(findLabel, kFindRow, kLabels);
  layout_->addWidget(FindEdit, kFindRow, kFields);
  layout_->addWidget(NextButton, kFindRow, kFirstButtons);
  layout_->addWidget(PreviousButton, kFindRow, kSecondButtons);
  layout_->addWidget(CloseButton, kFindRow, kClose);
  layout_->addWidget(replaceLabel, kReplaceRow, kLabels);
  layout_->addWidget(ReplaceEdit, kReplaceRow, kFields);
  layout_->addWidget(ReplaceButton, kReplaceRow, kFirstButtons);
  layout_->addWidget(ReplaceAllButton, kReplaceRow, kSecondButtons);
  layout_->setColumnStretch(kFields, 1);
  options_->setSpacing(layout_->horizontalSpacing() * 2);
  options_->addWidget(MatchCase);
  options_->addWidget(WholeWords);
  options_->addStretch(1);
  Arrange(true);
  replaceRow_ = {replaceLabel, ReplaceEdit, ReplaceButton, ReplaceAllButton};
  // The fields first, then the options and the buttons, whichever row they are on.
  QWidget* const order[] = {FindEdit,       ReplaceEdit,   MatchCase,        WholeWords, NextButton,
                            PreviousButton, ReplaceButton, ReplaceAllButton, CloseButton};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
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

void TFindBar::Arrange(bool wide) {
  if (wide == wide_ && options_->parent() == layout_) return;
  wide_ = wide;
  layout_->removeItem(options_);
  if (wide)
    layout_->addLayout(options_, kFindRow, kOptions);
  else
    layout_->addLayout(options_, kOptionsRow, kFields, 1, kSecondButtons - kFields + 1);
  // Beside the field the options share the room that is left with it, so that the close
  // button stays at the right end; below it the field has all of it.
  layout_->setColumnStretch(kOptions, wide ? 1 : 0);
}

void TFindBar::Measure() {
  int field = FindEdit->fontMetrics().averageCharWidth() * kFieldCharacters;
  FindEdit->setMinimumWidth(field);
  ReplaceEdit->setMinimumWidth(field);
  Arrange(false);
  narrowWidth_ = layout_->minimumSize().width();
  Arrange(true);
  // The options go beside the field only where it keeps twice its least width there: just
  // below that, the field on its row without them is wider still.
  wideWidth_ = layout_->minimumSize().width() + field;
  Arrange(width() >= wideWidth_);
  updateGeometry();
}

QSize TFindBar::minimumSizeHint() const {
  return {narrowWidth_, QWidget::minimumSizeHint().height()};
}

void TFindBar::resizeEvent(QResizeEvent* event) {
  // The new arrangement changes only the bar's height, which its parent gives it in the
  // layout request that follows: no resize comes back here from it.
  Arrange(width() >= wideWidth_);
  QWidget::resizeEvent(event);
}

void TFindBar::changeEvent(QEvent* event) {
  // The widths to measure go with the font; a hidden bar is measured when it opens.
  if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && isVisible())
    Measure();
  QWidget::changeEvent(event);
}

bool TFindBar::focusNextPrevChild(bool next) {
  // The text keeps a Tab for itself, so from there no Tab would lead back into the bar: the
  // focus goes round the bar's controls instead, and Escape leaves it.
  QWidget* from = window()->focusWidget();
  if (!from || !isAncestorOf(from)) return QWidget::focusNextPrevChild(next);
  for (QWidget* widget = from;;) {
    widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
    if (widget == from) return true;
    if (isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus)) {
      widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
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
  // Only shown controls count in the layout's widths: the replace row may have come or
  // gone.
  Measure();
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
