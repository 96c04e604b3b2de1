// Errors that point at their line: a run from a code editor that fails marks the line of
// the failed outermost command and puts the caret there; the console's error line stays
// as it was and a double click on it leads back to that editor and line.
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTextBlock>

#include "code_editor.h"
#include "moxpad_fixture.h"

namespace {

// The console's last complete line.
QString LastConsoleLine() {
  QStringList lines = ConsoleForm->mCode->toPlainText().split('\n');
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines.isEmpty() ? QString() : lines.last();
}

// Double-clicks the console's last line that reads `text`.
void DoubleClickConsoleLine(const QString& text) {
  const QString console = '\n' + ConsoleForm->mCode->toPlainText();
  const qsizetype at = console.lastIndexOf('\n' + text + '\n');
  QVERIFY2(at >= 0, qPrintable(text));
  QTextCursor line(ConsoleForm->mCode->document());
  line.setPosition(static_cast<int>(at));
  ConsoleForm->mCode->setTextCursor(line);
  ConsoleForm->mCode->ensureCursorVisible();
  QRect rect = ConsoleForm->mCode->cursorRect(line);
  QTest::mouseDClick(ConsoleForm->mCode->viewport(), Qt::LeftButton, {}, rect.center());
}

// The line that the editor's error mark lies on, or -1.
int ErrorMarkLine(TCodeEditor* editor) {
  for (const QTextEdit::ExtraSelection& mark : editor->mCode->extraSelections())
    if (mark.format.background().color() == MoxErrorLineColor()) return mark.cursor.blockNumber();
  return -1;
}

}  // namespace

class TestErrorLines : public QObject {
  Q_OBJECT
  // A new editor holding the file's bytes, as Open makes it, and the current child.
  TCodeEditor* OpenEditor(const QByteArray& bytes) {
    auto* editor = new TCodeEditor;
    Main->AddChild(editor);
    if (!LoadFile(editor, WriteFile(dir_.filePath("script.mox"), bytes))) return nullptr;
    Main->mdiArea->setActiveSubWindow(editor);
    return editor;
  }

 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void theFailedCommandsLineIsMarked_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("top level") << QByteArray("print a\nprint b\nnosuch 1\nprint c\n") << 2
                               << "unknown function nosuch";
    QTest::newRow("in a function body: the call")
        << QByteArray("func f {} {\n  print x\n  nosuch\n}\nprint a\nf\nprint b\n") << 5
        << "unknown function nosuch";
    QTest::newRow("in brackets of a command over lines")
        << QByteArray("set a 1\nset b [expr {1 +\n  [nosuch]}]\n") << 1
        << "unknown function nosuch";
    QTest::newRow("in a loop's code: the loop")
        << QByteArray("set i 0\nwhile {$i < 5} {\n  inc i\n  if {$i == 3} {error three}\n}\n") << 1
        << "three";
    QTest::newRow("after non-ASCII text and bytes")
        << QByteArray(
               "print \"\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac\"\nset raw \"\xff\xfe\xe9\"\r\n"
               "print ok; error \"f\xc3\xa4il\"\n")
        << 2 << QString::fromUtf8("f\xc3\xa4il");
    QTest::newRow("the last line, without a line break")
        << QByteArray("print a\r\nnosuch") << 1 << "unknown function nosuch";
  }
  void theFailedCommandsLineIsMarked() {
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, message);
    TCodeEditor* editor = OpenEditor(file);
    QVERIFY(editor);
    Main->mCodeRunClick();
    QCOMPARE(LastConsoleLine(), "MOX Error: " + message);
    QCOMPARE(editor->ErrorLine(), line);
    QCOMPARE(editor->mCode->textCursor().blockNumber(), line);
    QCOMPARE(editor->mCode->textCursor().positionInBlock(), 0);
    QCOMPARE(ErrorMarkLine(editor), line);
    QVERIFY(!editor->Modified());
  }

  void theMarkGoesWithAnEditAndASuccessfulRun() {
    TCodeEditor* editor = OpenEditor("print a\nnosuch\n");
    Main->mCodeRunClick();
    QCOMPARE(editor->ErrorLine(), 1);
    editor->mCode->insertPlainText("#");
    QCOMPARE(editor->ErrorLine(), -1);
    QCOMPARE(ErrorMarkLine(editor), -1);
    Main->mCodeRunClick();  // "#nosuch" is a comment now
    QCOMPARE(editor->ErrorLine(), -1);
    QVERIFY(!LastConsoleLine().startsWith("MOX Error"));
  }

  void onlyRunsFromAnEditorMarkALine() {
    TCodeEditor* editor = OpenEditor("print a\nnosuch\n");
    RunScriptText("print b\nnosuch\n", false);
    QCOMPARE(LastConsoleLine(), QString("MOX Error: unknown function nosuch"));
    QCOMPARE(editor->ErrorLine(), -1);
  }

  void aDoubleClickOnTheErrorLineLeadsBack() {
    TCodeEditor* first = OpenEditor("print one\n\n\nnosuch\n");
    Main->mCodeRunClick();
    TCodeEditor* second = OpenEditor("print two\nerror second\n");
    Main->mCodeRunClick();
    // Each error line leads to its own editor, whatever came after it.
    first->mCode->moveCursor(QTextCursor::Start);
    first->ClearErrorLine();
    Main->mViewConsoleClick();
    DoubleClickConsoleLine("MOX Error: unknown function nosuch");
    QCOMPARE(Main->mdiArea->activeSubWindow(), first);
    QCOMPARE(first->mCode->textCursor().blockNumber(), 3);
    QCOMPARE(first->ErrorLine(), 3);
    Main->mViewConsoleClick();
    DoubleClickConsoleLine("MOX Error: second");
    QCOMPARE(Main->mdiArea->activeSubWindow(), second);
    QCOMPARE(second->mCode->textCursor().blockNumber(), 1);
  }

  void otherConsoleLinesLeadNowhere() {
    TCodeEditor* editor = OpenEditor("print hello\nnosuch\n");
    Main->mCodeRunClick();
    RunScriptText("error typed", false);  // as from the console: no editor
    Main->mViewConsoleClick();
    for (const char* line : {"hello", "MOX Error: typed"}) {
      DoubleClickConsoleLine(line);
      QCOMPARE(Main->mdiArea->activeSubWindow(), ConsoleForm);
    }
    // The editor is gone: its error line leads nowhere, and nothing breaks.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    delete editor;
    DoubleClickConsoleLine("MOX Error: unknown function nosuch");
    QCOMPARE(Main->mdiArea->activeSubWindow(), ConsoleForm);
  }

  // Only the error's line leads back, also after many lines of output and when the report
  // continues a line that the script began.
  void anErrorAfterLongOutputLinksOnlyItsLine() {
    TCodeEditor* editor = OpenEditor(
        "for {set i 0} {$i < 100} {inc i} {print \"line $i\"}\n"
        "write partial\nnosuch\n");
    Main->mCodeRunClick();
    QCOMPARE(LastConsoleLine(), QString("partialMOX Error: unknown function nosuch"));
    for (const char* line : {"line 0", "line 70", "line 99"}) {
      Main->mViewConsoleClick();
      DoubleClickConsoleLine(line);
      QCOMPARE(Main->mdiArea->activeSubWindow(), ConsoleForm);
    }
    DoubleClickConsoleLine("partialMOX Error: unknown function nosuch");
    QCOMPARE(Main->mdiArea->activeSubWindow(), editor);
    QCOMPARE(editor->mCode->textCursor().blockNumber(), 2);
  }

  void aMinimisedEditorIsShownAgain() {
    TCodeEditor* editor = OpenEditor("nosuch\n");
    Main->mCodeRunClick();
    editor->showMinimized();
    Main->mViewConsoleClick();
    DoubleClickConsoleLine("MOX Error: unknown function nosuch");
    QVERIFY(!editor->isMinimized());
    QCOMPARE(Main->mdiArea->activeSubWindow(), editor);
  }

 private:
  QTemporaryDir dir_;
};

QTEST_MAIN(TestErrorLines)
#include "tst_error_lines.moc"
