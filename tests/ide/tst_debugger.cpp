// The debugger: where debug runs pause (breakpoints at the top level, in function bodies,
// loop codes, catcher code and eval), how they go on (Continue, Step Over, Into and Out,
// Stop), the paused run's call stack, the console in the paused frame, breakpoints that move
// with their lines, and the Code menu's items and keys.
#include <QTextBlock>
#include <QTextCursor>

#include "debugger.h"
#include "graphics_form.h"
#include "debug_session.h"
#include "moxpad_fixture.h"

// Runs small scripts under the debugger and compares the lines at which they pause, counted from
// 0. EditorWithBreakpoints opens the script, and a DebugSession, made before the run is triggered,
// collects the paused lines and answers the pauses with the listed steps or a callback. The pauses
// happen inside the trigger call, so what holds during a pause is looked at in the callback, and
// the checks after the trigger see the finished run. The metatypes let the lists of lines and
// steps serve as columns of test data.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<MoxStep>)

class TestDebugger : public QObject {
  Q_OBJECT

 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void pausesAndGoesOnAsAsked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<int>>("breakpoints");
    // The steps answer the pauses in order. Once they are used up, the run continues to the next
    // breakpoint or its end, so an empty list tests breakpoints alone.
    QTest::addColumn<std::vector<MoxStep>>("steps");
    QTest::addColumn<std::vector<int>>("pauses");
    QTest::addColumn<QString>("output");
    const QString calls =
        "func f {x} {\n"   // 0
        "  set y $x\n"     // 1
        "  return $y\n"    // 2
        "}\n"              // 3
        "set r [f 1]\n"    // 4
        "print got-$r\n";  // 5
    using S = std::vector<MoxStep>;
    using L = std::vector<int>;
    QTest::newRow("a breakpoint at the top level, then on")
        << "print a\nprint b\nprint c\n" << L{1} << S{} << L{1} << "a\nb\nc";
    // The bracket's command starts on the breakpoint's line too.
    QTest::newRow("step over a call")
        << calls << L{4} << S{MoxStep::Over, MoxStep::Over} << L{4, 4, 5} << "got-1";
    QTest::newRow("step into the call, then out of it")
        << calls << L{4} << S{MoxStep::Into, MoxStep::Into, MoxStep::Into, MoxStep::Out}
        << L{4, 4, 1, 2, 5} << "got-1";
    QTest::newRow("a breakpoint in a body, then over to the caller's next line")
        << calls << L{2} << S{MoxStep::Over} << L{2, 5} << "got-1";
    QTest::newRow("a loop's code pauses on each pass")
        << "foreach i {1 2 3} {\n  print $i\n}\n" << L{1} << S{} << L{1, 1, 1} << "1\n2\n3";
    // From the code's last command, the step's command ("inc i", on the loop's line), then
    // the next pass; a breakpoint stops Step Out on its way.
    QTest::newRow("step over inside a loop: the next pass")
        << "for {set i 0} {$i < 2} {inc i} {\n  print a$i\n  print b$i\n}\nprint end\n" << L{2}
        << S{MoxStep::Over, MoxStep::Over, MoxStep::Out} << L{2, 0, 1, 2} << "a0\nb0\na1\nb1\nend";
    QTest::newRow("catcher and eval codes")
        << "catcher {\n  print caught\n}\nnosuch\neval {\n  print evaluated\n}\n" << L{1, 5}
        << S{} << L{1, 5} << "caught\nevaluated";
    // The code that eval runs comes from a variable and not from a block in the editor, so Step
    // Into finds no line to pause at and goes from 1 to 2.
    QTest::newRow("code built by the script runs without stopping")
        << "set c \"print built\"\neval $c\nprint after\n" << L{1}
        << S{MoxStep::Into} << L{1, 2} << "built\nafter";
    QTest::newRow("a function defined by the run pauses when called later")
        << "func g {} {\n  print in-g\n}\nprint before\ng\ng\n" << L{1} << S{} << L{1, 1}
        << "before\nin-g\nin-g";
  }
  void pausesAndGoesOnAsAsked() {
    QFETCH(QString, text);
    QFETCH(std::vector<int>, breakpoints);
    QFETCH(std::vector<MoxStep>, steps);
    QFETCH(std::vector<int>, pauses);
    QFETCH(QString, output);
    TCodeEditor* editor = EditorWithBreakpoints(text, breakpoints);
    // The session has to exist before the trigger, which does not come back until the run is over.
    DebugSession session(steps);
    Main->mCodeDebug->trigger();
    QCOMPARE(session.lines, pauses);
    // Just the end of the console is compared, so text that was there before the run does not
    // matter.
    QVERIFY(QString::fromStdString(ConsoleText()).trimmed().endsWith(output));
    QCOMPARE(editor->PausedLine(), -1);
    QVERIFY(!Debugger->Paused());
  }

  void thePausedRunShowsItsLineAndStack() {
    TCodeEditor* editor = EditorWithBreakpoints(
        "func inner {} {\n  print deep\n}\nfunc outer {} {\n  inner\n}\nouter\n", {1});
    std::vector<std::pair<QString, int>> stack;
    bool marked = false;
    DebugSession session({}, [&] {
      // The stack is copied during the pause, as the frames are gone once the run ends. An entry
      // from another editor gets line -2, which matches no expected line.
      for (const MoxStackEntry& entry : Debugger->Stack())
        stack.emplace_back(entry.function, entry.editor == editor ? entry.line : -2);
      marked = editor->PausedLine() == 1 && editor->mCode->textCursor().blockNumber() == 1 &&
               Main->ActiveEditor() == editor && Main->mCodeContinue->isEnabled() &&
               !Main->mCodeRun->isEnabled() && !Main->mCodeDebug->isEnabled();
    });
    Main->mCodeDebug->trigger();
    using Stack = std::vector<std::pair<QString, int>>;
    QCOMPARE(stack, (Stack{{"inner", 1}, {"outer", 4}, {"", 6}}));
    QVERIFY(marked);
    QVERIFY(!Main->mCodeContinue->isEnabled());
  }

  void theConsoleEvaluatesInThePausedFrame() {
    EditorWithBreakpoints("func f {x} {\n  print x-is-$x\n}\nf 1\n", {1});
    DebugSession session({}, [] {
      // Without a value, "set x" answers the current one, here the parameter 1 of the paused f.
      // The next line changes that same variable, so the resumed body prints 5.
      RunScriptText("set x", true);
      RunScriptText("set x 5", true);
      RunScriptText("nosuch", true);
    });
    Main->mCodeDebug->trigger();
    // The console's error is not the run's, which goes on with the value set.
    const QString console = QString::fromStdString(ConsoleText()).trimmed();
    QVERIFY2(console.endsWith("1\n5\nMOX Error: unknown function nosuch\nx-is-5"),
             qPrintable(console));
  }

  void stopEndsThePausedRun() {
    EditorWithBreakpoints("print one\nprint two\nprint three\n", {1});
    DebugSession session({}, [] { Main->mCodeStop->trigger(); });
    Main->mCodeDebug->trigger();
    const QString console = QString::fromStdString(ConsoleText());
    QVERIFY2(console.contains("one\nMOX Error: interrupted"), qPrintable(console));
    QVERIFY(!console.contains("two"));
  }

  void aTextChangedWhilePausedPausesNoMore() {
    TCodeEditor* editor = EditorWithBreakpoints("print a\nprint b\nprint c\n", {0, 2});
    DebugSession session({}, [&] {
      if (Debugger->PausedLine() == 0) editor->mCode->appendPlainText("print d");
    });
    Main->mCodeDebug->trigger();
    QCOMPARE(session.lines, std::vector<int>{0});
    QVERIFY(QString::fromStdString(ConsoleText()).contains("a\nb\nc"));
  }

  void aHandlerTheRunInstalledPausesWhenItsEventComes() {
    TCodeEditor* editor =
        EditorWithBreakpoints("on down {\n  print down-at-$x\n}\nprint installed\n", {1});
    // The session must outlive the run, because the handler pauses later, during the mouse click.
    DebugSession session({});
    Main->mCodeDebug->trigger();
    QVERIFY(session.lines.empty());  // the run ended; its handler waits for a press
    TGraphicsForm* graphics = ShowGraphicsForm();
    // The press is at x 3, which the handler sees as $x and prints as "down-at-3".
    QTest::mouseClick(graphics->pbScr, Qt::LeftButton, {}, QPoint(3, 4));
    QCOMPARE(session.lines, std::vector<int>{1});
    QVERIFY(ConsoleText().find("down-at-3") != std::string::npos);
    // A plain run ends debugging: the handler no longer pauses.
    Main->mdiArea->setActiveSubWindow(editor);
    Main->AppIdle();
    Main->mCodeRun->trigger();
    QTest::mouseClick(graphics->pbScr, Qt::LeftButton, {}, QPoint(3, 4));
    QCOMPARE(session.lines, std::vector<int>{1});
    QVERIFY(!Debugger->Debugging());
  }

  void runIgnoresBreakpoints() {
    EditorWithBreakpoints("print a\nprint b\n", {0, 1});
    DebugSession session({});
    Main->mCodeRun->trigger();
    QVERIFY(session.lines.empty());
    QVERIFY(QString::fromStdString(ConsoleText()).contains("a\nb"));
  }

  void breakpointsMoveWithTheirLines() {
    TCodeEditor* editor = EditorWithBreakpoints("a\nb\nc\n", {1});
    QTextCursor top(editor->mCode->document());
    top.insertText("new\n");
    QVERIFY(editor->HasBreakpoint(2) && !editor->HasBreakpoint(1));
    // A line break typed at the start of the line moves it down, breakpoint and all.
    QTextCursor start(editor->mCode->document()->findBlockByNumber(2));
    start.insertText("\n");
    QCOMPARE(editor->BreakpointLines(), std::vector<int>{3});
    editor->ToggleBreakpoint(3);
    QVERIFY(editor->BreakpointLines().empty());
  }

  void f9AndAClickInTheGutterToggle() {
    TCodeEditor* editor = NewEditor("a\nb\nc\n");
    editor->mCode->setTextCursor(QTextCursor(editor->mCode->document()->findBlockByNumber(2)));
    Main->AppIdle();
    QVERIFY(Main->mCodeToggleBreakpoint->isEnabled());
    Main->activateWindow();
    // Qt delivers shortcuts through the active window, so F9 would not reach the action before the
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(Main));
    QVERIFY(!Main->mCodeStepOver->isEnabled());  // F10 reaches the windows while no run pauses
    QTest::keyClick(editor->mCode, Qt::Key_F9);
    QCOMPARE(editor->BreakpointLines(), std::vector<int>{2});
    QWidget* gutter = editor->mCode->findChild<QWidget*>("LineNumbers");
    QVERIFY(gutter);
    // The rectangle of the first line's cursor gives the height at which to click in the gutter
    // beside it.
    const QRect line = editor->mCode->cursorRect(QTextCursor(editor->mCode->document()->begin()));
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(4, line.center().y()));
    // The lines come back in ascending order, though the breakpoint on 2 was set first.
    QCOMPARE(editor->BreakpointLines(), (std::vector<int>{0, 2}));
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(4, line.center().y()));
    QCOMPARE(editor->BreakpointLines(), std::vector<int>{2});
  }
};

QTEST_MAIN(TestDebugger)
#include "tst_debugger.moc"
