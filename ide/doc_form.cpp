/*
 * Shows three documentation texts from the program's resources on tabbed pages and looks up
 * entries in them. One page number, 0 to 2, picks the file, the tab and the stacked widget alike,
 * so their orders must agree. MoxWordAt cuts a name out of a line, and MoxFindDocEntry turns a
 * name into the page and line that ShowEntry takes.
 */
#include "doc_form.h"

#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "fonts.h"
#include "scripting.h"

// The page is not range-checked. A file that can't be opened gives an empty text, hence a blank
// page and no entries.
QString MoxDocumentationText(int page) {
  static const char* const kFiles[] = {":/doc/syntax.txt", ":/doc/standard.txt",
                                       ":/doc/moxpad.txt"};
  QFile file(kFiles[page]);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

TDocForm::TDocForm(QWidget* parent)
    : TChildForm(parent),
      Panel1(new QFrame),
      TabSet1(new QTabBar),
      Notebook1(new QStackedWidget),
      Memo1(new QPlainTextEdit),
      Memo2(new QPlainTextEdit),
      Memo3(new QPlainTextEdit) {
  setObjectName("DocForm");
  setWindowTitle("Documentation");
  // Closing frees the window; the next Help > Documentation makes a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(673, 372);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  auto* layout = new QVBoxLayout(Panel1);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  Notebook1->setObjectName("Notebook1");
  Notebook1->setBackgroundRole(QPalette::Button);
  int page = 0;
  for (QPlainTextEdit* memo : {Memo1, Memo2, Memo3}) {
    memo->setObjectName(QString("Memo%1").arg(page + 1));
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFont(MoxFixedFont());
    memo->setReadOnly(true);
    // Must follow setReadOnly, which resets these flags to its own choice.
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Unwrapped, each line of the file is one step of the scroll bar, which ShowEntry counts on.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setPlainText(MoxDocumentationText(page++));
    Notebook1->addWidget(memo);
  }
  TabSet1->setObjectName("TabSet1");
  TabSet1->setShape(QTabBar::RoundedSouth);
  TabSet1->setFixedHeight(21);
  QFont proportional = TabSet1->font();
  proportional.setPixelSize(11);
  TabSet1->setFont(proportional);
  for (const char* caption : {"MOX Syntax", "Standard MOX Functions", "MoxPad Specific Functions"})
    TabSet1->addTab(caption);
  TabSet1->setCurrentIndex(0);
  // Connected once the tabs exist, so filling the bar calls no handler; the stack starts on its
  // first page by itself.
  connect(TabSet1, &QTabBar::currentChanged, this, &TDocForm::TabSet1Change);
  layout->addWidget(Notebook1);
  layout->addWidget(TabSet1);
  setWidget(Panel1);
}

TDocForm::~TDocForm() {
  // Another window may have taken the global pointer since; it is left alone then.
  if (DocForm == this) DocForm = nullptr;
}

void TDocForm::TabSet1Change(int newTab) {
  Notebook1->setCurrentIndex(newTab);
}

void TDocForm::ShowEntry(int page, int line) {
  // The tab bar's change signal turns the stack as well.
  TabSet1->setCurrentIndex(page);
  auto* memo = static_cast<QPlainTextEdit*>(Notebook1->widget(page));
  memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(line)));
  // The entry at the top of the view, not wherever the caret lands.
  memo->verticalScrollBar()->setValue(line);
}

// An entry is a line with exactly five spaces, the name, then a space or the line's end: "print"
// matches "     print text" but not "     printer". The first match wins, and the outputs stay
// untouched when there is none.
bool MoxFindDocEntry(const QString& name, int* page, int* line) {
  if (name.isEmpty()) return false;
  const QString usage = "     " + name;
  for (int p : {1, 2}) {
    const QStringList lines = MoxDocumentationText(p).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
      const QString& text = lines[i];
      if (text.startsWith(usage) && (text.size() == usage.size() || text[usage.size()] == ' ') &&
          text.size() > 5 && text[5] != ' ') {
        *page = p;
        *line = i;
        return true;
      }
    }
  }
  return false;
}

// The position lies between characters, so a caret just behind a word still finds it. In "set x
// $name;" positions 7 to 11 all give "name"; between two delimiters the result is empty.
QString MoxWordAt(const QString& line, int position) {
  auto inWord = [](QChar c) { return !c.isSpace() && !QStringLiteral("${}[]\"';").contains(c); };
  int start = std::clamp(position, 0, static_cast<int>(line.size()));
  int end = start;
  while (start > 0 && inWord(line[start - 1])) --start;
  while (end < line.size() && inWord(line[end])) ++end;
  return line.mid(start, end - start);
}
