// F1 on a function's name opens the documentation at its entry; anywhere else it opens
// the documentation as it was.
#include <QScrollBar>
#include <QTextBlock>

#include "code_editor.h"
#include "doc_form.h"
#include "moxpad_fixture.h"

// Checks the way from a cursor position to a documentation entry in three layers: the word at a
// column, that word's page and line, and the help action triggered with the cursor in an editor or
// in the console. The last layer takes its expected page and line from MoxFindDocEntry, so it
// shows that the window agrees with the lookup, while the entries test shows that the lookup lands
// on a usage line. Tests reach the window through the global DocForm, which the help action fills,
// so they trigger it before they look at tabs or pages.
class TestContextHelp : public QObject {
  Q_OBJECT
  TCodeEditor* Editor(const QString& text, int position) {
    TCodeEditor* editor = NewEditor(text);
    // This cursor is separate from the editor's own, so moving it has no effect on the editor
    // until it is set back.
    QTextCursor cursor(editor->mCode->document());
    cursor.setPosition(position);
    editor->mCode->setTextCursor(cursor);
    return editor;
  }
  // The cast is unchecked and needs an open window.
  static TDocForm* Doc() { return static_cast<TDocForm*>(DocForm); }
  static QPlainTextEdit* Page(int page) {
    return static_cast<QPlainTextEdit*>(Doc()->Notebook1->widget(page));
  }

 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void wordAt_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("word");
    QTest::newRow("at the start") << "print hello" << 0 << "print";
    QTest::newRow("inside") << "print hello" << 3 << "print";
    // Position 5 is the blank after "print": a word that ends at the cursor still counts.
    QTest::newRow("just after") << "print hello" << 5 << "print";
    QTest::newRow("the next word") << "print hello" << 6 << "hello";
    QTest::newRow("in blanks") << "  set x" << 1 << "";
    QTest::newRow("in a bracket") << "[count $l]" << 3 << "count";
    // The last letter of "length" is at 8, so 9 is just after it, and the bracket at 2 stays out
    // of the word.
    QTest::newRow("a bracket ends it") << "x [length $s]" << 9 << "length";
    QTest::newRow("past the end") << "inc" << 10 << "inc";
  }
  void wordAt() {
    QFETCH(QString, line);
    QFETCH(int, position);
    QFETCH(QString, word);
    QCOMPARE(MoxWordAt(line, position), word);
  }

  void entries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::newRow("standard") << "set" << 1;
    QTest::newRow("standard, later") << "watch" << 1;
    QTest::newRow("MoxPad's") << "canvas" << 2;
    QTest::newRow("a word of the text only") << "the" << -1;
    QTest::newRow("a prefix of a name") << "se" << -1;
    QTest::newRow("nothing") << "" << -1;
  }
  void entries() {
    QFETCH(QString, name);
    QFETCH(int, page);
    int foundPage = -1, line = -1;
    const bool found = MoxFindDocEntry(name, &foundPage, &line);
    // A failed lookup is compared as -1, whatever it left in foundPage.
    QCOMPARE(found ? foundPage : -1, page);
    if (!found) return;
    // The line counts from 0 in the page's text split at line breaks.
    const QString usage = MoxDocumentationText(page).split('\n').at(line);
    QVERIFY2(usage.startsWith("     " + name), qPrintable(usage));
  }

  void f1OnAFunctionNameShowsItsEntry_data() {
    QTest::addColumn<bool>("console");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::newRow("editor, standard") << false << "set n [count $l]" << 9 << "count";
    QTest::newRow("editor, MoxPad's") << false << "  canvas 10 10" << 8 << "canvas";
    QTest::newRow("console") << true << "foreach x $l {print $x}" << 3 << "foreach";
  }
  void f1OnAFunctionNameShowsItsEntry() {
    QFETCH(bool, console);
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, name);
    if (console) {
      Main->mViewConsoleClick();
      ConsoleForm->mCode->moveCursor(QTextCursor::End);
      ConsoleForm->mCode->insertPlainText(text);
      QTextCursor cursor = ConsoleForm->mCode->textCursor();
      // The console may hold earlier lines, so the position is taken from the start of its last
      // line: if that starts at 20, position 3 becomes 23.
      cursor.setPosition(cursor.block().position() + position);
      ConsoleForm->mCode->setTextCursor(cursor);
    } else {
      Editor(text, position);
    }
    int page = -1, line = -1;
    QVERIFY(MoxFindDocEntry(name, &page, &line));
    Main->mHelpDocumentations->trigger();
    QVERIFY(DocForm);
    QCOMPARE(Main->mdiArea->activeSubWindow(), DocForm);
    QCOMPARE(Doc()->TabSet1->currentIndex(), page);
    QCOMPARE(Doc()->Notebook1->currentIndex(), page);
    QCOMPARE(Page(page)->textCursor().blockNumber(), line);
    QCOMPARE(Page(page)->verticalScrollBar()->value(),
             std::min(line, Page(page)->verticalScrollBar()->maximum()));
  }

  void f1ElsewhereKeepsTheTabAndThePlace() {
    Main->mHelpDocumentations->trigger();  // a fresh window opens at its first page
    QCOMPARE(Doc()->TabSet1->currentIndex(), 0);
    Doc()->TabSet1->setCurrentIndex(2);
    Page(2)->verticalScrollBar()->setValue(40);
    // A failed check in here leaves just the lambda, so the later presses still run.
    auto pressF1 = [] {
      Main->mHelpDocumentations->trigger();
      QCOMPARE(Main->mdiArea->activeSubWindow(), DocForm);
      QCOMPARE(Doc()->TabSet1->currentIndex(), 2);
      QCOMPARE(Page(2)->verticalScrollBar()->value(), 40);
    };
    Editor("set x 1", 4);  // on "x"
    pressF1();
    Editor("  nosuch 1", 4);  // a name without an entry
    pressF1();
    Main->mViewConsoleClick();
    ConsoleForm->mCode->moveCursor(QTextCursor::End);  // the empty last line
    pressF1();
  }
};

QTEST_MAIN(TestContextHelp)
#include "tst_context_help.moc"
