// The Edit menu: its place, items and keys; searching and replacing, in the find bar and
// in the console and the documentation; Go to Line; the items' enabled states in each kind
// of window; Undo of an automatically indented line.
#include <QClipboard>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTextBlock>

#include "code_editor.h"
#include "doc_form.h"
#include "find_bar.h"
#include "moxpad_fixture.h"

namespace {

// Answers the next QInputDialog: `answer` reads and fills it, then it is accepted.
void AnswerInput(std::function<void(QInputDialog*)> answer) {
  // Call this before the action that opens the dialog: a modal dialog blocks its caller in a
  // nested event loop, and the timer is what still runs inside that loop to answer it.
  auto* timer = new QTimer;
  timer->setInterval(20);
  // The last dialog seen lives outside the lambda, whose captures are const and so could not be
  // assigned. QPointer turns null when the dialog dies, so a new dialog at the same address is not
  // taken for one already seen.
  auto seen = std::make_shared<QPointer<QInputDialog>>();
  QObject::connect(timer, &QTimer::timeout, [answer, timer, seen] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    // As AnswerDialogs: only a dialog seen twice runs its own event loop already.
    if (!dialog || *seen != dialog) {
      *seen = dialog;
      // The first sight of a dialog just records it. The answer comes one tick later, about 20 ms,
      // when the same dialog is found again.
      return;
    }
    // The timer stops before the answer runs, so events handled during the answer cannot start a
    // second one. It is deleted later because its own signal is still being delivered and a direct
    // delete would destroy the running lambda.
    timer->stop();
    timer->deleteLater();
    answer(dialog);
    dialog->done(QDialog::Accepted);
  });
  timer->start();
}

// A half-open range of document positions: {0, 3} covers characters 0 to 2, and start equal to end
// is a bare caret. {-1, -1} stands for a null cursor, which is how a search reports no match.
struct Selection {
  int start, end;
  bool operator==(const Selection&) const = default;
};

// Gives null as long as DocForm is null, so the tests trigger mHelpDocumentations before they use
// the result.
TDocForm* Doc() {
  return qobject_cast<TDocForm*>(DocForm);
}

// The two ends come out in ascending order whichever way the selection was made, so forward and
// backward searches compare alike. A real position is never negative, so no match cannot be
// mistaken for a caret at 0.
Selection SelectionOf(const QTextCursor& cursor) {
  if (cursor.isNull()) return {-1, -1};
  return {cursor.selectionStart(), cursor.selectionEnd()};
}

// QCOMPARE finds this overload through the namespace of Selection and prints both ranges with it
// when they differ. The result has to be allocated by QTest::toString, because Qt Test frees it.
char* toString(const Selection& selection) {
  return QTest::toString(QString("[%1, %2)").arg(selection.start).arg(selection.end));
}

// The anchor goes to start and the caret to end, so equal values give a caret without a selection.
// Both must be positions inside the document, or QTextCursor refuses the move.
QTextCursor Select(QTextDocument* document, int start, int end) {
  QTextCursor cursor(document);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  return cursor;
}

// An edit hands out copies of its cursor, so the new selection has to be set back on it to take
// effect.
void Select(QPlainTextEdit* edit, int start, int end) {
  edit->setTextCursor(Select(edit->document(), start, end));
}

// Lists the names of the fields that are on, such as "paste find". Comparing two states as such
// texts lets a failed check show which items differ.
QString StateText(const TEditState& s) {
  QStringList on;
  const std::pair<bool, const char*> items[] = {
      {s.undo, "undo"}, {s.redo, "redo"},       {s.cut, "cut"},
      {s.copy, "copy"}, {s.paste, "paste"},     {s.selectAll, "selectAll"},
      {s.find, "find"}, {s.replace, "replace"}, {s.goToLine, "goToLine"}};
  for (const auto& [value, name] : items)
    if (value) on << name;
  return on.join(' ');
}

}  // namespace

// Lets Selection be the type of a test data column. The macro specialises a Qt template and so
// must stand at global scope, after the namespace is closed.
Q_DECLARE_METATYPE(Selection)

class TestEditMenu : public QObject {
  Q_OBJECT
  // A new editor, with the menu brought up to date for it.
  TCodeEditor* NewEditor(const QString& text = QString()) {
    // The leading :: picks the fixture's function. Without it this method would call itself
    // without end.
    TCodeEditor* editor = ::NewEditor(text);
    Main->AppIdle();
    return editor;
  }
  // The menu follows the current window in idle time; a disabled item does nothing.
  void Trigger(QAction* action) {
    // The idle call has to come before the check, or the item could still show the state of an
    // earlier window or selection. A failed check returns from this helper alone; the calling test
    // runs on to its next comparison.
    Main->AppIdle();
    QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    action->trigger();
  }

 private slots:
  // Qt Test runs init and cleanup around every data row as well as around every plain test, so
  // each row gets a MoxPad started for it.
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void placeItemsAndKeys() {
    QStringList menus;
    for (QAction* action : Main->menuBar()->actions()) menus << action->text();
    QCOMPARE(menus, QStringList({"&File", "&Edit", "&Code", "&View", "&Help"}));
    // Relies on the order checked just above, in which Edit has index 1.
    QCOMPARE(Main->menuBar()->actions().at(1)->menu(), Main->mEdit);
    QCOMPARE(Main->mEdit->objectName(), QString("mEdit"));
    // Each item in order (null for a separator) with its caption and keys.
    const std::tuple<QAction*, const char*, const char*, QList<QKeySequence>> items[] = {
        {Main->mEditUndo, "mEditUndo", "&Undo", {QKeySequence("Ctrl+Z")}},
        {Main->mEditRedo,
         "mEditRedo",
         "&Redo",
         {QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}},
        {nullptr, "", "", {}},
        {Main->mEditCut, "mEditCut", "Cu&t", {QKeySequence("Ctrl+X")}},
        {Main->mEditCopy, "mEditCopy", "&Copy", {QKeySequence("Ctrl+C")}},
        {Main->mEditPaste, "mEditPaste", "&Paste", {QKeySequence("Ctrl+V")}},
        {Main->mEditSelectAll, "mEditSelectAll", "Select &All", {QKeySequence("Ctrl+A")}},
        {nullptr, "", "", {}},
        {Main->mEditFind, "mEditFind", "&Find...", {QKeySequence("Ctrl+F")}},
        {Main->mEditFindNext, "mEditFindNext", "Find &Next", {QKeySequence("Ctrl+G")}},
        {Main->mEditFindPrevious,
         "mEditFindPrevious",
         "Find &Previous",
         {QKeySequence("Ctrl+Shift+G")}},
        {Main->mEditReplace, "mEditReplace", "R&eplace...", {QKeySequence("Ctrl+H")}},
        {nullptr, "", "", {}},
        {Main->mEditGoToLine, "mEditGoToLine", "&Go to Line...", {QKeySequence("Ctrl+L")}},
    };
    const QList<QAction*> shown = Main->mEdit->actions();
    // The loop below indexes both lists with the same i, so their lengths must agree before it
    // starts.
    QCOMPARE(shown.size(), qsizetype(std::size(items)));
    for (qsizetype i = 0; i < shown.size(); ++i) {
      const auto& [action, name, caption, keys] = items[i];
      // A separator has no member of Main to compare with, so its place in the order and its kind
      // are what is checked.
      if (!action) {
        QVERIFY2(shown[i]->isSeparator(), qPrintable(QString("item %1").arg(i)));
        continue;
      }
      QCOMPARE(shown[i], action);
      QCOMPARE(action->objectName(), QString(name));
      QCOMPARE(action->text(), QString(caption));
      QCOMPARE(action->shortcuts(), keys);
    }
    // MoxPad's own keys keep their commands, and no key of any menu has two.
    const QKeySequence own[] = {QKeySequence("F1"),     QKeySequence("F2"),
                                QKeySequence("F3"),     QKeySequence("F5"),
                                QKeySequence("Ctrl+S"), QKeySequence("Ctrl+N"),
                                QKeySequence("Ctrl+O"), QKeySequence(Qt::CTRL | Qt::Key_Pause)};
    // Separators in the list pass through without harm, since they have no shortcuts.
    for (QAction* action : shown)
      for (const QKeySequence& key : action->shortcuts())
        for (const QKeySequence& taken : own)
          QVERIFY2(key != taken, qPrintable(action->objectName() + " takes " + key.toString()));
    // Maps each key met so far to the item that has it, across all the menus of the bar, so the
    // failure message can name both items. Items inside submenus are not visited.
    QHash<QKeySequence, QString> owners;
    for (QAction* menu : Main->menuBar()->actions())
      for (QAction* action : menu->menu()->actions())
        for (const QKeySequence& key : action->shortcuts()) {
          QVERIFY2(!owners.contains(key), qPrintable(key.toString() + " is " + owners[key] +
                                                     " and " + action->objectName()));
          owners[key] = action->objectName();
        }
  }

  // Each row gives a text, the selection the search starts from, the options, and the range that
  // must be found; {-1, -1} means none.
  void findText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Selection>("from");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<Selection>("found");
    // The matches lie at 0 to 3 and 8 to 11, the ranges the next six rows expect.
    const QString two = "foo bar foo";
    // The caret at 1 is already past the start of the first match, so the search goes on to the
    // one at 8.
    QTest::newRow("from the caret")
        << two << Selection{1, 1} << "foo" << false << false << false << Selection{8, 11};
    QTest::newRow("after the selection")
        << two << Selection{0, 3} << "foo" << false << false << false << Selection{8, 11};
    QTest::newRow("wraps at the end")
        << two << Selection{8, 11} << "foo" << false << false << false << Selection{0, 3};
    QTest::newRow("backwards") << two << Selection{8, 11} << "foo" << false << false << true
                               << Selection{0, 3};
    QTest::newRow("backwards wraps at the start")
        << two << Selection{0, 3} << "foo" << false << false << true << Selection{8, 11};
    QTest::newRow("backwards from the caret")
        << two << Selection{11, 11} << "foo" << false << false << true << Selection{8, 11};
    // Nothing follows position 5, so the search wraps to the start and comes back to the match
    // that was selected. It must not report failure here.
    QTest::newRow("the only match finds itself")
        << "x foo y" << Selection{2, 5} << "foo" << false << false << false << Selection{2, 5};
    // The match at 0 to 2 overlaps the old selection, 1 to 3. A wrapped search that stopped at the
    // selection's start would miss it, so it has to cover the whole text again.
    QTest::newRow("wraps to a match in the selection")
        << "aaa" << Selection{1, 3} << "aa" << false << false << false << Selection{0, 2};
    // The mirror case: nothing lies before 0, and from the end the last "aa" is 1 to 3, which
    // overlaps the old selection 0 to 2.
    QTest::newRow("backwards wraps to a match in the selection")
        << "aaa" << Selection{0, 2} << "aa" << false << false << true << Selection{1, 3};
    QTest::newRow("any case") << "FOO foo" << Selection{0, 0} << "foo" << false << false << false
                              << Selection{0, 3};
    QTest::newRow("match case") << "FOO foo" << Selection{0, 0} << "foo" << true << false << false
                                << Selection{4, 7};
    QTest::newRow("match case backwards")
        << "foo FOO" << Selection{7, 7} << "foo" << true << false << true << Selection{0, 3};
    QTest::newRow("part of a word")
        << "foobar foo" << Selection{0, 0} << "foo" << false << false << false << Selection{0, 3};
    QTest::newRow("whole words") << "foobar foo" << Selection{0, 0} << "foo" << false << true
                                 << false << Selection{7, 10};
    // The "foo" at 7 to 10 is nearer but is the tail of "barfoo", so the search passes over it to
    // 0 to 3.
    QTest::newRow("whole words backwards")
        << "foo barfoo" << Selection{10, 10} << "foo" << false << true << true << Selection{0, 3};
    QTest::newRow("whole words, none") << "foobar barfoo" << Selection{0, 0} << "foo" << false
                                       << true << false << Selection{-1, -1};
    // A line break counts as one position: "a", break, "b", break and two spaces fill 0 to 5, so
    // "foo" starts at 6.
    QTest::newRow("on a later line") << "a\nb\n  foo\nc" << Selection{0, 0} << "foo" << false
                                     << false << false << Selection{6, 9};
    QTest::newRow("no match") << "abc" << Selection{0, 0} << "x" << false << false << false
                              << Selection{-1, -1};
    // An empty search text counts as no match, not as an empty match at the caret.
    QTest::newRow("nothing to find")
        << "abc" << Selection{0, 0} << "" << false << false << false << Selection{-1, -1};
  }
  void findText() {
    QFETCH(QString, text);
    QFETCH(Selection, from);
    QFETCH(QString, wanted);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(bool, backwards);
    QFETCH(Selection, found);
    QTextDocument document(text);
    QTextCursor cursor = Select(&document, from.start, from.end);
    // The options are given by position: match case, whole words, backwards.
    QCOMPARE(SelectionOf(FindText(&document, wanted, cursor, {matchCase, wholeWords, backwards})),
             found);
  }

  void replaceAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("result");
    struct {
      const char *name, *text, *wanted, *replacement;
      bool matchCase, wholeWords;
      int count;
      const char* result;
    } const rows[] = {
        {"any case", "a.a.A", "a", "b", false, false, 3, "b.b.b"},
        {"match case", "a.a.A", "a", "b", true, false, 2, "b.b.A"},
        {"whole words", "cat concat cat", "cat", "dog", false, true, 2, "dog concat dog"},
        {"replacement holds the text", "aa", "a", "aa", false, false, 2, "aaaa"},
        {"empty replacement", "x1x2x", "x", "", false, false, 3, "12"},
        {"on every line", "ab\nab\n\nab", "ab", "c", false, false, 3, "c\nc\n\nc"},
        {"no match", "abc", "x", "y", false, false, 0, "abc"},
    };
    // The row "replacement holds the text" guards against searching what was just inserted: "aa"
    // with "a" replaced by "aa" has two matches and becomes "aaaa", and the count stays 2.
    for (const auto& row : rows)
      QTest::newRow(row.name) << QString(row.text) << QString(row.wanted)
                              << QString(row.replacement) << row.matchCase << row.wholeWords
                              << row.count << QString(row.result);
  }
  void replaceAll() {
    QFETCH(QString, text);
    QFETCH(QString, wanted);
    QFETCH(QString, replacement);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(int, count);
    QFETCH(QString, result);
    TCodeEditor* editor = NewEditor(text);
    QTextDocument* document = editor->mCode->document();
    QCOMPARE(ReplaceAll(document, wanted, replacement, {matchCase, wholeWords, false}), count);
    // This depends on a new editor whose given text is no undo step, so that any step found here
    // comes from ReplaceAll.
    QCOMPARE(document->toPlainText(), result);
    // One Undo takes every replacement back; none leaves no step to undo.
    QCOMPARE(document->isUndoAvailable(), count > 0);
    // A single undo must restore the text and leave the history empty. If the replacements were
    // separate steps, some would remain and the last check would fail.
    if (count > 0) document->undo();
    QCOMPARE(document->toPlainText(), text);
    QVERIFY(!document->isUndoAvailable());
  }

  // The selection is replaced when it is itself a match under the options. "Foo" is at 0 to 3,
  // "foobar" at 4 to 10 and the last "foo" at 11 to 14.
  void replaceSelection_data() {
    QTest::addColumn<Selection>("selected");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("result");
    // In "Foo foobar foo", replacing foo with X.
    QTest::newRow("a match") << Selection{11, 14} << false << false << "Foo foobar X";
    QTest::newRow("another case") << Selection{0, 3} << false << false << "X foobar foo";
    QTest::newRow("another case, case matched")
        << Selection{0, 3} << true << false << "Foo foobar foo";
    QTest::newRow("part of a word") << Selection{4, 7} << false << false << "Foo Xbar foo";
    QTest::newRow("part of a word, whole words")
        << Selection{4, 7} << false << true << "Foo foobar foo";
    // The selected "foobar" contains the wanted text but is not equal to it, so it stays.
    QTest::newRow("no match") << Selection{4, 10} << false << false << "Foo foobar foo";
    // A caret right in front of a match does not select it, so nothing is replaced.
    QTest::newRow("no selection") << Selection{11, 11} << false << false << "Foo foobar foo";
  }
  void replaceSelection() {
    QFETCH(Selection, selected);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(QString, result);
    QString text = "Foo foobar foo";
    QTextDocument document(text);
    QTextCursor cursor = Select(&document, selected.start, selected.end);
    // The return value tells whether a replacement was made. Comparing the texts gives the
    // expected value, since "X" differs from whatever it replaces.
    QCOMPARE(ReplaceSelection(cursor, "foo", "X", {matchCase, wholeWords, false}), result != text);
    QCOMPARE(document.toPlainText(), result);
  }

  void theFindBarSearchesAsYouType() {
    // "alpha" occurs at 0 to 5, inside "alphabet" at 11 to 16, and at 20 to 25. The whole test
    // moves between these three.
    TCodeEditor* editor = NewEditor("alpha beta\nalphabet alpha");
    TFindBar* bar = editor->FindBar;
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->parentWidget(), editor->mCode->parentWidget());
    Trigger(Main->mEditFind);
    QVERIFY(!bar->isHidden() && bar->ReplaceEdit->isHidden());
    // Asking the main window for its focus widget works even when the test's window is not the
    // active one on the desktop.
    QCOMPARE(Main->focusWidget(), bar->FindEdit);
    QTest::keyClicks(bar->FindEdit, "al");
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{0, 2}));
    // Typing on keeps the match it has when that still fits.
    QTest::keyClicks(bar->FindEdit, "pha");
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{0, 5}));
    QTest::keyClick(bar->FindEdit, Qt::Key_Return);
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{11, 16}));
    bar->WholeWords->setChecked(true);  // searches again from the selection's start
    // The match at 11 to 16 is part of "alphabet" and no longer counts, so the search starting at
    // 11 ends at 20.
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{20, 25}));
    bar->NextButton->click();  // wraps around
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{0, 5}));
    bar->PreviousButton->click();
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{20, 25}));
    QVERIFY(!bar->Failed());
    // Kept so that the field's return to its usual colour can be checked without assuming the
    // colours of the platform's style.
    QColor normal = bar->FindEdit->palette().color(QPalette::Base);
    // A failed search shows in the field and leaves the selection.
    QTest::keyClicks(bar->FindEdit, "z");
    QVERIFY(bar->Failed());
    QCOMPARE(bar->FindEdit->palette().color(QPalette::Base), QColor(255, 210, 210));
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{20, 25}));
    // The text is "alpha" again and the selection at 20 to 25 still fits it, so the failure
    // clears.
    QTest::keyClick(bar->FindEdit, Qt::Key_Backspace);
    QVERIFY(!bar->Failed());
    QCOMPARE(bar->FindEdit->palette().color(QPalette::Base), normal);
    QTest::keyClick(bar->FindEdit, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(Main->focusWidget(), editor->mCode);
    // Find Next goes on with the bar's search while the bar is closed.
    Trigger(Main->mEditFindNext);
    // Whole words is still in force: from 20 to 25 the search wraps to 0 to 5, and Find Previous
    // below wraps back, passing over "alphabet" both times.
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{0, 5}));
    Trigger(Main->mEditFindPrevious);
    QCOMPARE(SelectionOf(editor->mCode->textCursor()), (Selection{20, 25}));
    QVERIFY(bar->isHidden());
  }

  void findTakesTheSelection() {
    TCodeEditor* editor = NewEditor("one two\nthree two");
    Select(editor->mCode, 4, 7);
    Trigger(Main->mEditFind);
    QCOMPARE(editor->FindBar->FindEdit->text(), QString("two"));
    // The text is also selected in the field, so typing replaces it.
    QCOMPARE(editor->FindBar->FindEdit->selectedText(), QString("two"));
    // A selection over more than a line is no search text: the old one stays.
    editor->FindBar->Close();
    // Positions 0 to 12 run across the line break at 7.
    Select(editor->mCode, 0, 12);
    Trigger(Main->mEditFind);
    QCOMPARE(editor->FindBar->FindEdit->text(), QString("two"));
  }

  void replaceInTheBar() {
    TCodeEditor* editor = NewEditor("a a\nA");
    TFindBar* bar = editor->FindBar;
    Trigger(Main->mEditReplace);
    QVERIFY(!bar->isHidden() && !bar->ReplaceEdit->isHidden());
    bar->FindEdit->setText("a");
    bar->ReplaceEdit->setText("bb");
    // Set after the two fields, so that the first step starts from position 0 whatever filling
    // them did to the caret.
    Select(editor->mCode, 0, 0);
    // The first Replace only finds a match; each further one replaces it and finds the next.
    const std::pair<QString, Selection> steps[] = {
        {"a a\nA", {0, 1}}, {"bb a\nA", {3, 4}}, {"bb bb\nA", {6, 7}}, {"bb bb\nbb", {8, 8}}};
    for (const auto& [text, selection] : steps) {
      // Each "bb" is one character longer than what it replaces, so the matches move along: the
      // second "a" goes from 2 to 3, and "A" from 4 to 6 after two replacements. The last click
      // leaves the caret at 8, behind the inserted text.
      bar->ReplaceButton->click();
      QCOMPARE(editor->mCode->toPlainText(), text);
      QCOMPARE(SelectionOf(editor->mCode->textCursor()), selection);
    }
    // The last replacement left no "a": the search failed, the selection stayed.
    QVERIFY(bar->Failed());
    // Setting the plain text clears the undo history, so the one Undo below can take back nothing
    // but Replace All, and must restore both "x" together.
    editor->mCode->setPlainText("x y x");
    bar->FindEdit->setText("x");
    bar->ReplaceEdit->setText("z");
    bar->ReplaceAllButton->click();
    QCOMPARE(editor->mCode->toPlainText(), QString("z y z"));
    QVERIFY(!bar->Failed());
    Trigger(Main->mEditUndo);
    QCOMPARE(editor->mCode->toPlainText(), QString("x y x"));
    QVERIFY(editor->Modified());
  }

  void aLargeText() {
    // 200,000 lines, 10 MB: searches and Replace All find what they should (their speed
    // is bench/editor.sh's to measure).
    QString line(49, 'x');
    QString text;
    text.reserve(200000 * 50);
    // Each line is 49 characters and a break. Every thousandth line, from i = 999 to 199999, also
    // holds a needle, which makes 200 of them.
    for (int i = 0; i < 200000; ++i) text += line + (i % 1000 == 999 ? " needle\n" : "\n");
    TCodeEditor* editor = NewEditor(text);
    QTextDocument* document = editor->mCode->document();
    QVERIFY(FindText(document, "nothing", QTextCursor(document), {}).isNull());
    // Searching backwards from position 0 has to wrap at once to the far end, so this finds the
    // last needle. A space precedes it, so it is a whole word.
    QCOMPARE(SelectionOf(FindText(document, "needle", QTextCursor(document), {true, true, true})),
             (Selection{int(text.lastIndexOf("needle")), int(text.lastIndexOf("needle")) + 6}));
    QCOMPARE(ReplaceAll(document, "needle", "pin", {}), 200);
    // The text ends in a line break, which leaves an empty block after the 200,000 lines.
    QCOMPARE(document->blockCount(), 200001);
    // One step takes back all 200 replacements, so no "pin" may be left.
    document->undo();
    QVERIFY(FindText(document, "pin", QTextCursor(document), {}).isNull());
  }

  void goToLine_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("block");
    QTest::newRow("first") << 1 << 0;
    QTest::newRow("third") << 3 << 2;
    QTest::newRow("last") << 5 << 4;
    QTest::newRow("beyond the end") << 9 << 4;
    QTest::newRow("before the start") << 0 << 0;
  }
  void goToLine() {
    QFETCH(int, line);
    QFETCH(int, block);
    TCodeEditor* editor = NewEditor("a\n  bb\nccc\ndd\ne");
    // Starts with a selection that runs from the third line into the fourth, so the test sees that
    // GoToLine drops it as well as moving the caret.
    Select(editor->mCode, 9, 11);
    GoToLine(editor->mCode, line);
    QTextCursor cursor = editor->mCode->textCursor();
    QCOMPARE(cursor.blockNumber(), block);
    QVERIFY(!cursor.hasSelection());
    QCOMPARE(cursor.positionInBlock(), 0);
  }

  void goToLineAsksForTheLine() {
    QString text;
    for (int i = 1; i <= 500; ++i) text += QString("line %1\n").arg(i);
    TCodeEditor* editor = NewEditor(text);
    GoToLine(editor->mCode, 7);
    // The answer fills these through references. That works because Trigger does not return until
    // the dialog has closed, while this function is still running.
    int minimum = 0, maximum = 0, shown = 0;
    AnswerInput([&](QInputDialog* dialog) {
      minimum = dialog->intMinimum();
      maximum = dialog->intMaximum();
      shown = dialog->intValue();
      dialog->setIntValue(400);
    });
    Trigger(Main->mEditGoToLine);
    QCOMPARE(minimum, 1);
    QCOMPARE(maximum, 501);
    QCOMPARE(shown, 7);
    QTextCursor cursor = editor->mCode->textCursor();
    QCOMPARE(cursor.block().text(), QString("line 400"));
    QCOMPARE(cursor.positionInBlock(), 0);
    // The caret's line is in view.
    QVERIFY(editor->mCode->viewport()->rect().contains(editor->mCode->cursorRect()));
  }

  void findInTheDocumentationAndTheConsole() {
    Main->mHelpDocumentations->trigger();
    auto* page = qobject_cast<QPlainTextEdit*>(Doc()->Notebook1->currentWidget());
    // Puts the caret in front of the first occurrence, so that the search and indexOf below agree
    // on which match is first.
    page->moveCursor(QTextCursor::Start);
    AnswerInput([](QInputDialog* dialog) { dialog->setTextValue("mox"); });
    Trigger(Main->mEditFind);
    QString document = page->toPlainText();
    // The expected places are computed from the page itself, so editing the documentation does not
    // break the test as long as "mox" occurs at least twice.
    int first = static_cast<int>(document.indexOf("mox", 0, Qt::CaseInsensitive));
    int second = static_cast<int>(document.indexOf("mox", first + 1, Qt::CaseInsensitive));
    QCOMPARE(SelectionOf(page->textCursor()), (Selection{first, first + 3}));
    Trigger(Main->mEditFindNext);
    QCOMPARE(SelectionOf(page->textCursor()), (Selection{second, second + 3}));
    Trigger(Main->mEditFindPrevious);
    QCOMPARE(SelectionOf(page->textCursor()), (Selection{first, first + 3}));
    // The console goes on with the same search; its selection is what Find shows first.
    Main->mViewConsole->trigger();
    // textCursor returns a copy, so it is moved first and then set back on the console.
    QTextCursor caret = ConsoleForm->mCode->textCursor();
    caret.movePosition(QTextCursor::Start);
    ConsoleForm->mCode->setTextCursor(caret);
    Trigger(Main->mEditFindNext);
    QString console = ConsoleForm->mCode->toPlainText();
    int at = static_cast<int>(console.indexOf("mox", 0, Qt::CaseInsensitive));
    QCOMPARE(SelectionOf(ConsoleForm->mCode->textCursor()), (Selection{at, at + 3}));
    QString offered;
    AnswerInput([&](QInputDialog* dialog) {
      offered = dialog->textValue();
      dialog->setTextValue("print");
    });
    Trigger(Main->mEditFind);
    // The offered text keeps the console's own capitals, as it is taken from the selection there
    // and not from the "mox" typed earlier.
    QCOMPARE(offered, console.mid(at, 3));
    at = static_cast<int>(console.indexOf("print", at));
    QCOMPARE(SelectionOf(ConsoleForm->mCode->textCursor()), (Selection{at, at + 5}));
  }

  void enabledStates() {
    // Paste depends on the clipboard, so it is filled before the first check.
    QGuiApplication::clipboard()->setText("clip");
    TCodeEditor* editor = NewEditor();
    auto check = [](const char* where, const TEditState& expected) {
      QMdiSubWindow* child = Main->mdiArea->currentSubWindow();
      // The second argument says that the clipboard holds text; with false, further down, paste is
      // off for the same editor. The verifications inside this lambda return from the lambda
      // alone, so the later checks still run.
      TEditState state = EditStateOf(child, true);
      QVERIFY2(
          StateText(state) == StateText(expected),
          qPrintable(QString("%1: %2, not %3").arg(where, StateText(state), StateText(expected))));
      // The menu shows the same, right after idle time and when it opens.
      Main->AppIdle();
      // The find state governs three items: Find, Find Next and Find Previous.
      const std::pair<QAction*, bool> items[] = {
          {Main->mEditUndo, state.undo},         {Main->mEditRedo, state.redo},
          {Main->mEditCut, state.cut},           {Main->mEditCopy, state.copy},
          {Main->mEditPaste, state.paste},       {Main->mEditSelectAll, state.selectAll},
          {Main->mEditFind, state.find},         {Main->mEditFindNext, state.find},
          {Main->mEditFindPrevious, state.find}, {Main->mEditReplace, state.replace},
          {Main->mEditGoToLine, state.goToLine}};
      for (const auto& [action, enabled] : items)
        QVERIFY2(action->isEnabled() == enabled,
                 qPrintable(QString("%1: %2").arg(where, action->objectName())));
    };
    // One expected state is carried through the editor's steps and changed just where a step
    // changes it, so the order of the checks matters.
    TEditState state;
    state.paste = state.selectAll = state.find = state.replace = state.goToLine = true;
    check("new editor", state);
    QTest::keyClicks(editor->mCode, "some text");
    state.undo = true;
    check("typed in", state);
    Trigger(Main->mEditSelectAll);
    state.cut = state.copy = true;
    check("selected", state);
    Trigger(Main->mEditCut);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("some text"));
    state.cut = state.copy = false;
    check("cut", state);
    Trigger(Main->mEditUndo);
    QCOMPARE(editor->mCode->toPlainText(), QString("some text"));
    // Undo stays on along with Redo, because the typing is an earlier step than the cut that was
    // taken back. The restored text is not selected, so Cut and Copy remain off.
    state.redo = true;
    check("undone", state);
    // Without text on the clipboard there is nothing to paste.
    QVERIFY(!EditStateOf(editor, false).paste);
    QGuiApplication::clipboard()->clear();
    // Emitting the signal by hand refreshes the items as opening the menu would, without an idle
    // call in between and without showing a popup.
    emit Main->mEdit->aboutToShow();
    QVERIFY(!Main->mEditPaste->isEnabled());
    QGuiApplication::clipboard()->setText("clip");
    emit Main->mEdit->aboutToShow();
    QVERIFY(Main->mEditPaste->isEnabled());

    Main->mViewConsole->trigger();
    QTest::keyClicks(ConsoleForm->mCode, "abc");
    TEditState console;
    // The console offers no Undo even after typing, and neither Replace nor Go to Line.
    console.paste = console.selectAll = console.find = true;
    check("console", console);
    Trigger(Main->mEditSelectAll);
    console.cut = console.copy = true;
    check("console with a selection", console);
    Trigger(Main->mEditCopy);
    // Select All also takes in whatever stands before the typed text, so just the end is compared.
    QVERIFY(QGuiApplication::clipboard()->text().endsWith("abc"));

    Main->mHelpDocumentations->trigger();
    TEditState doc;
    doc.selectAll = doc.find = true;
    check("documentation", doc);
    // Index 2 has to be the tab that shows Memo3; the selection check below fails if the tabs are
    // reordered.
    Doc()->TabSet1->setCurrentIndex(2);
    Trigger(Main->mEditSelectAll);
    doc.copy = true;
    check("documentation with a selection", doc);
    QVERIFY(Doc()->Memo3->textCursor().hasSelection());
    Trigger(Main->mEditCopy);
    QCOMPARE(QGuiApplication::clipboard()->text(), Doc()->Memo3->toPlainText());
    // The handler is called directly, because the item is disabled here and Trigger would refuse
    // it.
    Main->mEditPasteClick();  // read-only: nothing happens
    QCOMPARE(QGuiApplication::clipboard()->text(), Doc()->Memo3->toPlainText());

    Main->mViewGraphics->trigger();
    check("graphics", TEditState());
  }

  void undoTakesBackAnIndentedLineBreak_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing typed after it") << "";
    QTest::newRow("typed on after it") << "x";
  }
  void undoTakesBackAnIndentedLineBreak() {
    QFETCH(QString, typed);
    // Return repeats the line's two leading spaces on the new line, so "broken" is what the editor
    // must hold after the key.
    const QString line = "  if {1} {", broken = line + "\n  ";
    TCodeEditor* editor = NewEditor(line);
    editor->mCode->moveCursor(QTextCursor::End);
    QTest::keyClick(editor->mCode, Qt::Key_Return);
    QTest::keyClicks(editor->mCode, typed);
    QCOMPARE(editor->mCode->toPlainText(), broken + typed);
    // The typed "x" is a step of its own, so it takes one Undo before the line break can be taken
    // back. For the empty row no key was sent and there is no such step.
    if (!typed.isEmpty()) {
      Trigger(Main->mEditUndo);
      QCOMPARE(editor->mCode->toPlainText(), broken);
    }
    Trigger(Main->mEditUndo);
    // The break and its indentation must go together. Were they two steps, the first Undo would
    // leave an unindented empty line here.
    QCOMPARE(editor->mCode->toPlainText(), line);
    Main->AppIdle();
    QVERIFY(!Main->mEditUndo->isEnabled());
    // Redo likewise brings back the break and the two spaces in one step.
    Trigger(Main->mEditRedo);
    QCOMPARE(editor->mCode->toPlainText(), broken);
  }
};

// Makes the application object and runs the private slots in order. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestEditMenu)
#include "tst_edit_menu.moc"
