// The Variables window: the globals while no run is paused, a paused run's frames and the
// chosen frame's variables, the marks of values changed since the last pause, shortened
// values with their full text in the tool tip and on the clipboard, and View > Variables.
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QTextDocument>

#include "bytes.h"
#include "debug_session.h"
#include "debugger.h"
#include "moxpad_fixture.h"
#include "variables_form.h"

namespace {

// Opened before any pause it is to show: it hears of the pause before the test's session.
TVariablesForm* OpenVariables() {
  // The menu action leaves the window in the global VariablesForm. The cast gives null when that
  // is null or holds a window of another class.
  Main->mViewVariables->trigger();
  return qobject_cast<TVariablesForm*>(VariablesForm);
}

// The table as text: "name<tab>value" for each variable, "[caption]" for the other rows.
QStringList Rows(const TVariablesForm* form) {
  const QAbstractItemModel* model = form->Table->model();
  QStringList rows;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString name = model->index(row, 0).data().toString();
    // Caption rows are told from variables by their flags, not their text: a row that cannot be
    // selected is a caption. The square brackets are added here, so "[globals]" stands for a cell
    // that reads "globals".
    if (model->flags(model->index(row, 0)) & Qt::ItemIsSelectable)
      rows << name + "\t" + model->index(row, 1).data().toString();
    else
      rows << "[" + name + "]";
  }
  return rows;
}

// The names of the variables marked as changed.
QStringList Marked(const TVariablesForm* form) {
  // The mark is a bold font on the value cell, not on the name. A cell whose model gives no font
  // yields a default QFont, which counts as unmarked.
  const QAbstractItemModel* model = form->Table->model();
  QStringList names;
  for (int row = 0; row < model->rowCount(); ++row)
    if (model->index(row, 1).data(Qt::FontRole).value<QFont>().bold())
      names << model->index(row, 0).data().toString();
  return names;
}

// The rows come innermost frame first, or as the single "(not paused)" entry when no run is
// paused.
QStringList StackTexts(const TVariablesForm* form) {
  QStringList texts;
  for (int row = 0; row < form->Stack->count(); ++row) texts << form->Stack->item(row)->text();
  return texts;
}

// The loop does not stop at a match, so where a local and a global share a name the later row
// wins. With no match the current cell stays as it was.
void MakeCurrent(TVariablesForm* form, const QString& name) {
  const QAbstractItemModel* model = form->Table->model();
  for (int row = 0; row < model->rowCount(); ++row)
    if (model->index(row, 0).data().toString() == name)
      form->Table->setCurrentIndex(model->index(row, 1));
}

// What a tool tip shows of its rich text.
QString ShownToolTip(const QString& richText) {
  QTextDocument document;
  document.setHtml(richText);
  // Rich text keeps a line break as U+2028, so it is turned back into a newline before the result
  // is compared with a variable's own text.
  return document.toPlainText().replace(QChar::LineSeparator, '\n');
}

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

}  // namespace

class TestVariablesForm : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init and cleanup around each test function and each of its data rows, so
  // variables, windows and breakpoints are set up anew in every test.
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void theMenuItemAndItsKeysOpenTheWindow_data() {
    QTest::addColumn<bool>("keys");
    QTest::newRow("View > Variables") << false;
    QTest::newRow("Ctrl+Shift+V") << true;
  }
  void theMenuItemAndItsKeysOpenTheWindow() {
    QFETCH(bool, keys);
    Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Main));
    // Called twice: the first call must create the window, the second must find the same one
    // behind a new editor and bring it forward.
    auto open = [keys] {
      if (keys)
        QTest::keyClick(Main, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
      else
        Main->mViewVariables->trigger();
    };
    open();
    auto* form = qobject_cast<TVariablesForm*>(VariablesForm);
    QVERIFY(form);
    QCOMPARE(Main->mdiArea->activeSubWindow(), form);
    QCOMPARE(form->windowTitle(), QString("Variables"));
    QCOMPARE(form->Table->model()->headerData(0, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(form->Table->model()->headerData(1, Qt::Horizontal).toString(), QString("Value"));
    // Once open, it comes to the front again rather than twice.
    NewEditor();
    open();
    QCOMPARE(VariablesForm, form);
    QCOMPARE(Main->mdiArea->activeSubWindow(), form);
    form->close();
    // The pointer may be cleared only after close() has returned, so this keeps handling events
    // until it is null or the time runs out.
    QTRY_VERIFY(!VariablesForm);
  }

  void whileNoRunIsPausedTheGlobalsShowAsTheyChange() {
    TVariablesForm* form = OpenVariables();
    EvalInMain("set g 1");
    // The refresh normally comes with idle time. Calling it directly updates the table at a known
    // point, without waiting for the event loop.
    Main->AppIdle();
    QCOMPARE(Rows(form), (QStringList{"[globals]", "g\t1"}));
    QCOMPARE(StackTexts(form), QStringList{"(not paused)"});
    // The placeholder is no frame, so it must not be open to choice.
    QVERIFY(!(form->Stack->item(0)->flags() & Qt::ItemIsEnabled));
    MakeCurrent(form, "g");
    EvalInMain("set g 2; set h {}");
    Main->AppIdle();
    // An empty value still gets its row: h is followed by the tab and nothing else. Row 0 is the
    // caption, which puts g at row 1 below.
    QCOMPARE(Rows(form), (QStringList{"[globals]", "g\t2", "h\t"}));
    QCOMPARE(form->Table->currentIndex().row(), 1);  // g is still the current one
    QVERIFY(Marked(form).isEmpty());
  }

  void manyVariablesEndInACountOfTheRest() {
    TVariablesForm* form = OpenVariables();
    EvalInMain("for {set i 0} {$i < 5002} {inc i} {set v$i $i}");  // and i: 5003
    Main->AppIdle();
    const QStringList rows = Rows(form);
    // The rows are the caption, the variables up to the limit, and the count. With 5003 variables
    // and 3 left over, the limit is expected to be 5000. Variables stand in order of creation, so
    // i is rows[1] and v0 is rows[2].
    QCOMPARE(rows.size(), 1 + kMoxShownVariables + 1);
    QCOMPARE(rows[2], QString("v0\t0"));
    QCOMPARE(rows.last(), QString("[… 3 more]"));
  }

  void thePauseListsItsFramesAndTheInnermostOnesVariables_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("breakpoint");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QStringList>("rows");
    const QString call =
        "set g top\n"             // 0
        "func f {a} {\n"          // 1
        "  set b \"$a local\"\n"  // 2
        "  print $b\n"            // 3
        "}\n"                     // 4
        "f x\n";                  // 5
    // The pause comes before the breakpoint's line runs but after the one above it, so b already
    // has its value. Locals have no caption of their own; they simply precede "[globals]".
    QTest::newRow("in a function: its locals, then the globals")
        << call << 3 << QStringList{"f  (line 4)", "(top level)  (line 6)"}
        << QStringList{"a\tx", "b\tx local", "[globals]", "g\ttop"};
    QTest::newRow("at the top level: the globals once")
        << "set g 1\nprint $g\n"
        << 1 << QStringList{"(top level)  (line 2)"} << QStringList{"[globals]", "g\t1"};
    // The command that called f is built by the script: it is in no editor's text.
    QTest::newRow("called from code the script built")
        << "func f {} {\n  print in-f\n}\nset c f\neval $c\n"
        << 1 << QStringList{"f  (line 2)", "(top level)  (no source)"}
        << QStringList{"[globals]", "c\tf"};
  }
  void thePauseListsItsFramesAndTheInnermostOnesVariables() {
    QFETCH(QString, text);
    QFETCH(int, breakpoint);
    TVariablesForm* form = OpenVariables();
    EditorWithBreakpoints(text, {breakpoint});
    QStringList stack, rows;
    int current = -1;
    // The callback runs at the pause and only copies what the window shows. The comparisons wait
    // until the run is over, because a failing QCOMPARE in here would leave just the lambda and
    // not the test.
    DebugSession session({}, [&] {
      stack = StackTexts(form);
      rows = Rows(form);
      current = form->Stack->currentRow();
    });
    Main->mCodeDebug->trigger();
    QTEST(stack, "stack");
    QTEST(rows, "rows");
    // This also proves that the pause took place, since current stays -1 if the callback never
    // ran.
    QCOMPARE(current, 0);
    QCOMPARE(StackTexts(form), QStringList{"(not paused)"});
  }

  void aClickOnTheCallerShowsItsVariablesAndLine() {
    TVariablesForm* form = OpenVariables();
    TCodeEditor* editor = EditorWithBreakpoints(
        "func inner {n} {\n"
        "  print $n\n"  // 1: the pause
        "}\n"
        "func outer {} {\n"
        "  set m 7\n"
        "  inner 1\n"  // 5: the caller's line
        "}\n"
        "outer\n", {1});
    QStringList rows;
    int caret = -1, arrow = -1;
    bool front = false;
    DebugSession session({}, [&] {
      // Item 0 is inner, where the run is paused, so item 1 is its caller, outer. The click goes
      // to the viewport, the widget that receives an item view's mouse events and whose
      // coordinates visualItemRect uses.
      QListWidgetItem* caller = form->Stack->item(1);
      QTest::mouseClick(form->Stack->viewport(), Qt::LeftButton, {},
                        form->Stack->visualItemRect(caller).center());
      rows = Rows(form);
      front = Main->mdiArea->activeSubWindow() == editor;
      caret = editor->mCode->textCursor().blockNumber();
      arrow = editor->PausedLine();
    });
    Main->mCodeDebug->trigger();
    // Only outer's own m is listed, without inner's n. The caption stays although the script has
    // set no global.
    QCOMPARE(rows, (QStringList{"m\t7", "[globals]"}));
    QVERIFY(front);
    QCOMPARE(caret, 5);
    QCOMPARE(arrow, 1);
  }

  void valuesChangedSinceTheLastPauseAreMarked() {
    TVariablesForm* form = OpenVariables();
    EditorWithBreakpoints(
        "set same 1\n"
        "set count 0\n"
        "foreach i {1 2} {\n"
        "  inc count\n"
        "  if {$count == 2} {set fresh 1}\n"
        "  print $count\n"  // 5
        "}\n", {5});
    std::vector<QStringList> marked;
    // The breakpoint is hit once per pass, giving two entries. Between them count and i go from 1
    // to 2 and fresh comes into being, so all three are marked; same keeps its value and is not.
    // The names come in order of creation, not of the alphabet.
    DebugSession session({}, [&] { marked.push_back(Marked(form)); });
    Main->mCodeDebug->trigger();
    // The first pause has none before it to compare with.
    QCOMPARE(marked, (std::vector<QStringList>{{}, {"count", "i", "fresh"}}));
    QVERIFY(Marked(form).isEmpty());  // nothing is paused any more
  }

  void theConsoleChangesThePausedFramesVariables() {
    TVariablesForm* form = OpenVariables();
    EditorWithBreakpoints("func f {a} {\n  print $a\n}\nf 1\n", {1});
    QStringList rows;
    // a is a parameter of f, so its row changes only if the console's script runs in the paused
    // frame; run at the top level, it would set a global instead. If the wait times out, rows
    // stays empty and the comparison after the run fails.
    DebugSession session({}, [&] {
      RunScriptText("set a 2", true);
      // The table follows within a moment, though no idle time comes during a pause.
      if (QTest::qWaitFor([form] { return Rows(form).value(0) == "a\t2"; })) rows = Rows(form);
    });
    Main->mCodeDebug->trigger();
    QCOMPARE(rows.value(0), QString("a\t2"));
  }

  void aValueShowsShortened_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    const QString eighty(80, 'x');
    QTest::newRow("short") << QByteArray("short") << "short";
    QTest::newRow("empty") << QByteArray() << "";
    // A carriage return with its newline counts as one break, so the four letters are joined by
    // three signs, not four.
    QTest::newRow("line breaks of every kind") << QByteArray("a\r\nb\nc\rd") << QString("a⏎b⏎c⏎d");
    // The length is given because the text holds a zero byte, at which a QByteArray made from the
    // literal alone would end.
    QTest::newRow("other control bytes") << QByteArray("a\0b\tc", 5) << QString("a␀b␉c");
    QTest::newRow("exactly the limit") << QByteArray(80, 'x') << eighty;
    // The limit counts the value's characters without the ellipsis, so a shortened text is 81
    // long. It counts characters, not bytes: in the next row 100 characters take 200 bytes, and 80
    // of them are shown.
    QTest::newRow("over the limit") << QByteArray(81, 'x') << eighty + "…";
    // The cut goes between characters of several bytes, never through one.
    QTest::newRow("multi-byte characters")
        << QString(100, QChar(0xE9)).toUtf8() << QString(80, QChar(0xE9)) + "…";
    QTest::newRow("a byte that is no UTF-8") << QByteArray("a\xff") << MoxBytesToText("a\xff");
  }
  void aValueShowsShortened() {
    QFETCH(QByteArray, bytes);
    QTEST(MoxShortValueText(std::string_view(bytes.constData(), bytes.size())), "shown");
  }

  void aLongValueShowsItsStartInTheTableAndMoreInItsToolTip() {
    TVariablesForm* form = OpenVariables();
    const std::string text = Lines(1000);
    SetGlobalText("long", text);
    Main->AppIdle();
    // Row 0 is the caption and row 1 the only variable. The index is read again after the second
    // refresh, which changes the value but not its place.
    const QModelIndex value = form->Table->model()->index(1, 1);
    const QString shown = value.data().toString();
    QVERIFY2(shown.startsWith("line 1⏎line 2⏎"), qPrintable(shown));
    QCOMPARE(shown.size(), 81);
    QVERIFY(shown.endsWith("…"));
    const QString tip = ShownToolTip(value.data(Qt::ToolTipRole).toString());
    // The tool tip has its own limit of 4000 characters. The value has 8893, so it is cut here as
    // well, but keeps its real line breaks.
    QCOMPARE(tip, QString::fromStdString(text).left(4000) + "…");
    // Whatever the value holds, the tip shows it as text, not as markup.
    SetGlobalText("long", "<b>bold</b> & so\non");
    Main->AppIdle();
    QCOMPARE(ShownToolTip(value.data(Qt::ToolTipRole).toString()), QString("<b>bold</b> & so\non"));
  }

  void copyValuePutsTheFullTextOnTheClipboard_data() {
    QTest::addColumn<bool>("keys");
    QTest::newRow("the context menu's Copy Value") << false;
    QTest::newRow("Ctrl+C") << true;
  }
  void copyValuePutsTheFullTextOnTheClipboard() {
    QFETCH(bool, keys);
    TVariablesForm* form = OpenVariables();
    // The text is longer than the table shows and holds both a real newline and the sign that
    // stands for one there, so a copy taken from the displayed cell would not match.
    const std::string text = "héllo ⏎\n" + Lines(500);
    SetGlobalText("v", text);
    Main->AppIdle();
    // Both data rows copy the same text; without this, what the first left on the clipboard could
    // let the second pass.
    QGuiApplication::clipboard()->setText("before");
    MakeCurrent(form, "v");
    if (keys) {
      Main->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(Main));
      // Edit > Copy still holds the key, enabled for the window that was in front before.
      NewEditor("text")->mCode->selectAll();
      Main->AppIdle();
      QVERIFY(Main->mEditCopy->isEnabled());
      // No AppIdle follows the change of window, so Edit > Copy is still enabled when the key
      // arrives, and the key must reach the table's own copy nevertheless.
      Main->mdiArea->setActiveSubWindow(form);
      form->Table->setFocus();
      QTest::keyClick(form->Table, Qt::Key_C, Qt::ControlModifier);
    } else {
      // The menu is not popped up: it is enough that the action belongs to the table and does its
      // work when triggered.
      QVERIFY(form->Table->actions().contains(form->CopyValue));
      QCOMPARE(form->CopyValue->text(), QString("Copy Value"));
      form->CopyValue->trigger();
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(text));
  }
};

// The class is defined in a .cpp file, so the moc output for its Q_OBJECT is included below, after
// the full definition.
QTEST_MAIN(TestVariablesForm)
#include "tst_variables_form.moc"
