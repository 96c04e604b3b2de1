// The console: welcome text, the Enter protocol, ConsoleWrite's rules, echo and errors.
#include <QAccessible>
#include <QClipboard>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>

#include "bytes.h"
#include "moxpad_fixture.h"

// Drives the console's text area with simulated keys, mouse events and scripts, then compares its
// text, caret, selection and scroll position. Commands arrive in two ways: typed text followed by
// Enter, where the press takes the line up to the caret and the release runs it, or a script
// passed to RunScriptText. The tests share the global ConsoleForm and MainRuntime, so init and
// cleanup start and stop the program around each test and data row. The console opens with its
// welcome text, which is why most tests clear it first.
class TestConsole : public QObject {
  Q_OBJECT
  TConsoleEdit* edit() { return ConsoleForm->mCode; }
  // Inserts straight into the document without key events, and leaves the caret after the text,
  // where Enter will take the whole line as the command.
  void typeAtEnd(const QString& text) {
    edit()->moveCursor(QTextCursor::End);
    edit()->insertPlainText(text);
  }
  void clearConsole() { ConsoleClear(); }

 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  // Ctrl+Up and Ctrl+Down walk through the commands run, on the last line; what was typed
  // there comes back after the newest. Up and Down alone still move the caret.
  void historyRecall() {
    clearConsole();
    for (const char* command : {"set a 1", "print two", "print two", "set b 3"}) {
      typeAtEnd(command);
      // A click is a press and a release, so the command has run before the next one is typed.
      QTest::keyClick(edit(), Qt::Key_Return);
    }
    // Running the same command twice in a row leaves one entry.
    QCOMPARE(ConsoleForm->History, std::vector<std::string>({"set a 1", "print two", "set b 3"}));
    typeAtEnd("half typed");
    auto lastLine = [this] { return edit()->toPlainText().section('\n', -1); };
    // At the oldest entry another Up changes nothing, and below the newest the unfinished text
    // returns and stays.
    const struct {
      Qt::Key key;
      const char* shown;
    } steps[] = {{Qt::Key_Up, "set b 3"},      {Qt::Key_Up, "print two"},
                 {Qt::Key_Up, "set a 1"},      {Qt::Key_Up, "set a 1"},
                 {Qt::Key_Down, "print two"},  {Qt::Key_Down, "set b 3"},
                 {Qt::Key_Down, "half typed"}, {Qt::Key_Down, "half typed"}};
    for (const auto& step : steps) {
      QTest::keyClick(edit(), step.key, Qt::ControlModifier);
      QCOMPARE(lastLine(), QString(step.shown));
      // characterCount includes the document's closing paragraph mark, so the last caret position
      // is one less.
      QCOMPARE(edit()->textCursor().position(), edit()->document()->characterCount() - 1);
    }
    // A recalled command runs as typed, and the lines above it stay as they were.
    const QString before = edit()->toPlainText();
    QTest::keyClick(edit(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(edit(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(edit(), Qt::Key_Return);
    // The 10 characters of "half typed" are cut off, since the recalled command replaced them on
    // the last line.
    QCOMPARE(edit()->toPlainText(), before.left(before.size() - 10) + "print two\ntwo\n");
    // An equal command further back doesn't stop this one from being added; only the entry just
    // before it counts.
    QCOMPARE(ConsoleForm->History.back(), std::string("print two"));
    QTest::keyClick(edit(), Qt::Key_Up);
    QCOMPARE(lastLine(), QString());
    const QString text = edit()->toPlainText();
    // Counting the breaks before the caret gives its line, which must be one above the last.
    QCOMPARE(text.left(edit()->textCursor().position()).count('\n'), text.count('\n') - 1);
  }

  // A running script's output waits until anything could show it: a dialog, an event
  // ("process"), the end of the run; then it is all there, in order.
  void outputOfARunningScriptShowsBeforeAnythingElse() {
    clearConsole();
    std::string atDialog, atEvent;
    // confirm blocks the script in the dialog's own event loop, so only something run from that
    // loop, such as this timer, can look at the console and answer.
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        atDialog = ConsoleText();
        box->done(QMessageBox::Yes);
        answer.stop();
        // The next events are handled in the script's "process".
        QTimer::singleShot(0, [&] { atEvent = ConsoleText(); });
      }
    });
    answer.start();
    RunScriptText("print one; write two; confirm {Go on?}; print three\nprocess\nprint four",
                  false);
    // The text written before the dialog is complete, with no break after "two" because write adds
    // none.
    QCOMPARE(atDialog, std::string("one\ntwo"));
    QCOMPARE(atEvent, std::string("one\ntwothree\n"));
    QCOMPARE(ConsoleText(), std::string("one\ntwothree\nfour\n"));
    // "clear" in a script clears what came before it, shown or not.
    RunScriptText("print gone; clear; print kept", false);
    QCOMPARE(ConsoleText(), std::string("kept\n"));
  }

  void aLongOutputArrivesWhole() {
    clearConsole();
    RunScriptText("for {set i 0} {$i < 20000} {inc i} {print line $i}", false);
    const QStringList lines = edit()->toPlainText().split('\n');
    // The break after the last line leaves an empty string at the end of the split, hence 20001
    // parts for 20000 lines.
    QCOMPARE(lines.size(), 20001);
    QCOMPARE(lines[19999], QString("line 19999"));
  }

  // The text area keeps many lines of output in one of its blocks; each still acts as a
  // line of its own for Enter, the keys, a triple click and the scroll bar.
  void linesOfOutputActAsLines() {
    clearConsole();
    // Each printed line is itself a command, such as "set v31 31", so Enter can be tried on any of
    // them.
    RunScriptText("for {set i 0} {$i < 1000} {inc i} {print \"set v$i $i\"}", false);
    const QString text = edit()->toPlainText();
    // Works on the text captured before the loop. Its positions stay right because Enter adds only
    // at the end, so the lines already there don't move.
    auto lineStart = [&](int line) {
      qsizetype at = 0;
      while (line-- > 0) at = text.indexOf('\n', at) + 1;
      return static_cast<int>(at);
    };
    auto putCaret = [this](int position) {
      QTextCursor caret = edit()->textCursor();
      caret.setPosition(position);
      edit()->setTextCursor(caret);
    };
    // The numbers gather around 32 and 64, where one block of the text area ends and the next
    // begins, plus the first and last lines.
    for (int line : {0, 1, 30, 31, 32, 33, 63, 64, 65, 500, 998, 999}) {
      const std::string number = std::to_string(line);
      const std::string command = "set v" + number + " " + number;
      const std::string before = ConsoleText();
      putCaret(lineStart(line));
      QTest::keyClick(edit(), Qt::Key_Return);  // at the line's start: nothing
      QCOMPARE(ConsoleText(), before);
      putCaret(lineStart(line) + static_cast<int>(command.size()));
      // Emptying the variable first makes sure that the value found afterwards came from this
      // Enter and not from an earlier run.
      EvalInMain("set v" + number + " {}");
      QTest::keyClick(edit(), Qt::Key_Return);
      // Enter adds a break at the end of the text even when the last line is already empty, so a
      // blank line comes before the result.
      QCOMPARE(ConsoleText(), before + "\n" + number + "\n");
      QCOMPARE(EvalInMain("set v" + number), number);
    }
    // Backspace at a line's start joins it to the line before.
    const QString joined = edit()->toPlainText().remove(lineStart(500) - 1, 1);
    putCaret(lineStart(500));
    QTest::keyClick(edit(), Qt::Key_Backspace);
    QCOMPARE(edit()->toPlainText(), joined);
  }

  void aTripleClickSelectsOneLine() {
    clearConsole();
    RunScriptText("for {set i 0} {$i < 200} {inc i} {print \"line $i\"}", false);
    const QString text = edit()->toPlainText();
    const qsizetype at = text.indexOf("line 150\n");
    QTextCursor line = edit()->textCursor();
    line.setPosition(static_cast<int>(at) + 2);
    edit()->setTextCursor(line);
    // cursorRect is in viewport coordinates, so the line must be scrolled into view before its
    // centre can be clicked.
    edit()->ensureCursorVisible();
    const QPoint point = edit()->cursorRect().center();
    QTest::mouseDClick(edit()->viewport(), Qt::LeftButton, {}, point);
    // A press soon after a double click at the same point makes the triple click. The button stays
    // down so that the moves below continue the selection.
    QTest::mousePress(edit()->viewport(), Qt::LeftButton, {}, point);
    edit()->copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("line 150\n"));
    // Dragging on takes whole lines, downwards and upwards.
    const int lineHeight = edit()->fontMetrics().lineSpacing();
    for (const auto& [lines, selected] :
         {std::pair{2, "line 150\nline 151\nline 152\n"}, std::pair{-1, "line 149\nline 150\n"}}) {
      // A move has no button of its own, but the held left button must be listed for it to count
      // as a drag.
      QMouseEvent move(QEvent::MouseMove, point + QPoint(0, lines * lineHeight),
                       edit()->viewport()->mapToGlobal(point + QPoint(0, lines * lineHeight)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit()->viewport(), &move);
      edit()->copy();
      QCOMPARE(QApplication::clipboard()->text(), QString(selected));
    }
    QTest::mouseRelease(edit()->viewport(), Qt::LeftButton, {}, point);
  }

  // The scroll bar counts every line from the start, laid out or not.
  void theScrollBarReachesEveryLine() {
    clearConsole();
    RunScriptText("for {set i 0} {$i < 5000} {inc i} {print \"line $i\"}", false);
    // Lets pending layout and scrolling finish before the bar is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = edit()->verticalScrollBar();
    QVERIFY(edit()->viewport()->rect().contains(edit()->cursorRect()));
    QCOMPARE(bar->value(), bar->maximum());
    // Finds the line shown at the top by counting the breaks before the character at the
    // viewport's corner.
    auto topLine = [this] {
      const int position = edit()->cursorForPosition(QPoint(1, 1)).position();
      return edit()->toPlainText().left(position).count('\n');
    };
    for (int line : {0, 1, 40, 2500, 4000}) {
      bar->setValue(line);
      QCOMPARE(topLine(), line);
    }
    bar->setValue(bar->maximum());
    // The maximum is below the line count by about one screenful, so the test only asks for more
    // than 4900 out of 5000.
    QVERIFY(bar->maximum() > 4900);
    QVERIFY(topLine() > 4900);
  }

  // After each write the end is in view and the scroll bar spans the whole text, whether
  // the output fills one block or many, at the designed size, maximised, after a clear.
  void theEndShowsAfterEveryWrite() {
    QFETCH(bool, maximised);
    QFETCH(bool, cleared);
    if (maximised) ConsoleForm->showMaximized();
    if (cleared) clearConsole();
    QCoreApplication::processEvents();
    // Long and short outputs alternate, so single lines are added both to a short text and after a
    // larger one.
    for (const char* command : {"for {set i 0} {$i < 20} {inc i} {print L$i}", "print a",
                                "print b", "for {set i 0} {$i < 40} {inc i} {print M$i}",
                                "print c"}) {
      typeAtEnd(command);
      QTest::keyClick(edit(), Qt::Key_Return);
      QCoreApplication::processEvents();
      QScrollBar* bar = edit()->verticalScrollBar();
      QVERIFY2(edit()->viewport()->rect().contains(edit()->cursorRect()), command);
      QCOMPARE(bar->value(), bar->maximum());
      // The last output line shows just above the caret's line.
      const QTextCursor caret = edit()->textCursor();
      // Moves a copy, so the caret in the text area stays at the end.
      QTextCursor last(caret);
      last.movePosition(QTextCursor::Up);
      QVERIFY2(edit()->viewport()->rect().contains(edit()->cursorRect(last)), command);
      // Going to the top and back shows that the bar's range covers both the first character and
      // the caret's line.
      bar->setValue(0);
      QCOMPARE(edit()->cursorForPosition(QPoint(1, 1)).position(), 0);
      bar->setValue(bar->maximum());
      QVERIFY2(edit()->viewport()->rect().contains(edit()->cursorRect()), command);
    }
  }
  void theEndShowsAfterEveryWrite_data() {
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("welcome, designed size") << false << false;
    QTest::newRow("welcome, maximised") << true << false;
    QTest::newRow("cleared, designed size") << false << true;
    QTest::newRow("cleared, maximised") << true << true;
  }

  // Screen readers read the output line by line, with the line breaks the text shows,
  // within a block of the text area and across blocks.
  void accessibleTextHasItsLines() {
    clearConsole();
    RunScriptText("for {set i 0} {$i < 40} {inc i} {print \"line ${i}. Done\"}", false);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(edit());
    QVERIFY(access && access->textInterface() && access->editableTextInterface());
    QAccessibleTextInterface* text = access->textInterface();
    const QString plain = edit()->toPlainText();
    QCOMPARE(text->characterCount(), plain.size());
    QCOMPARE(text->text(0, text->characterCount()), plain);
    QCOMPARE(access->text(QAccessible::Value), plain);
    using Rule = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                        int*) const;
    struct Case {
      const char* line;  // the offset is two characters into it
      Rule rule;
      QAccessible::TextBoundaryType boundary;
      const char* expected;
    };
    const Rule at = &QAccessibleTextInterface::textAtOffset;
    const Rule before = &QAccessibleTextInterface::textBeforeOffset;
    const Rule after = &QAccessibleTextInterface::textAfterOffset;
    const Case cases[] = {
        {"line 5.", at, QAccessible::LineBoundary, "line 5. Done\n"},
        {"line 5.", before, QAccessible::LineBoundary, "line 4. Done\n"},
        {"line 5.", after, QAccessible::LineBoundary, "line 6. Done\n"},
        {"line 31.", after, QAccessible::LineBoundary, "line 32. Done\n"},  // the next block
        {"line 32.", before, QAccessible::LineBoundary, "line 31. Done\n"},
        {"line 0.", at, QAccessible::ParagraphBoundary, "line 0. Done\n"},
        {"line 39.", at, QAccessible::LineBoundary, "line 39. Done\n"},
        {"line 7.", at, QAccessible::WordBoundary, "line"},
        {"line 7.", at, QAccessible::CharBoundary, "n"},
        {"line 7.", at, QAccessible::SentenceBoundary, "line 7. "},
    };
    for (const Case& c : cases) {
      // Two characters in is the "n" of "line", which is what the character row expects.
      const int offset = static_cast<int>(plain.indexOf(c.line)) + 2;
      int start = -1, end = -1;
      const QString found = (text->*c.rule)(offset, c.boundary, &start, &end);
      QCOMPARE(found, QString(c.expected));
      // The reported offsets must cut the same text out of the whole as the call returned, with
      // the end not included.
      QCOMPARE(plain.mid(start, end - start), found);
    }
    // The selection and the caret, in the document's positions.
    text->setSelection(0, 3, 9);
    QCOMPARE(edit()->textCursor().selectedText(), plain.mid(3, 6));
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(3, 9));
    text->setCursorPosition(20);
    QCOMPARE(text->cursorPosition(), 20);
    // Placing the caret drops the selection made above.
    QCOMPARE(text->selectionCount(), 0);
  }

  // The console keeps the newest lines up to its bounds, dropping the oldest whole lines;
  // a single line longer than the bound keeps its end.
  void oldestLinesGoBeyondTheBounds() {
    // Each row sets its own small bounds, runs its script the given number of times, then checks
    // the first and last lines that remain.
    QFETCH(int, mostLines);
    QFETCH(int, mostChars);
    QFETCH(QString, script);
    QFETCH(int, runs);
    QFETCH(QString, first);
    QFETCH(QString, last);
    clearConsole();
    ConsoleForm->MostLines = mostLines;
    ConsoleForm->MostChars = mostChars;
    QString full;
    for (int run = 0; run < runs; ++run) {
      // arg puts the run number in place of %1. Scripts without that marker run unchanged.
      RunScriptText(script.arg(run).toStdString(), false);
      QCoreApplication::processEvents();
    }
    const QString text = edit()->toPlainText();
    // The empty line after the last break counts as a line too.
    QCOMPARE(ConsoleForm->LineCount(), text.count('\n') + 1);
    QVERIFY(ConsoleForm->LineCount() <= mostLines);
    // The extra one is the document's closing mark, which counts towards the character bound.
    QVERIFY(text.size() + 1 <= mostChars);
    QCOMPARE(text.section('\n', 0, 0), first);
    // The text ends with a break, so its last section is empty and the last output line is the
    // second from the end.
    QCOMPARE(text.section('\n', -2, -2), last);
    QVERIFY(edit()->viewport()->rect().contains(edit()->cursorRect()));
    // The console goes on as before.
    typeAtEnd("print more");
    QTest::keyClick(edit(), Qt::Key_Return);
    QVERIFY(edit()->toPlainText().endsWith("print more\nmore\n"));
  }
  void oldestLinesGoBeyondTheBounds_data() {
    QTest::addColumn<int>("mostLines");
    QTest::addColumn<int>("mostChars");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Large enough that the bound not being tested in a row never takes effect.
    const int big = 1 << 20;
    const QString lines = "for {set i 0} {$i < 250} {inc i} {print \"line $i\"}";
    QTest::newRow("lines, one write") << 100 << big << lines << 1 << "line 151" << "line 249";
    // 251 - 219 = 32 lines must go, which is exactly the first block.
    QTest::newRow("lines, to a block's edge") << 219 << big << lines << 1 << "line 32"
                                               << "line 249";
    QTest::newRow("lines, many writes")
        << 50 << big << "for {set i 0} {$i < 30} {inc i} {print \"run %1 line $i\"}" << 10
        << "run 8 line 11" << "run 9 line 29";
    // Lines of 9 characters with their breaks: 111 of them and the end fill 1000.
    QTest::newRow("characters") << big << 1000 << lines << 1 << "line 139" << "line 249";
    // Twelve doublings make 4096 characters. With the break and the closing mark counted, 998 of
    // them fit in 1000.
    QTest::newRow("one long line")
        << big << 1000 << "set s x; for {set i 0} {$i < 12} {inc i} {set s $s$s}; print $s" << 1
                                   << QString(998, 'x') << QString(998, 'x');
  }

  // The bounds as they are, reached in one write and kept over the next.
  void aMillionLinesAreKept() {
    clearConsole();
    RunScriptText("for {set i 0} {$i < 1000050} {inc i} {print l$i}", false);
    RunScriptText("print end", false);
    QCOMPARE(ConsoleForm->LineCount(), kMostConsoleLines);
    const QString text = edit()->toPlainText();
    // The scripts print 1000051 lines, and the empty last one makes 1000052. Starting at l52 means
    // 52 were dropped and 1000000 remain.
    QCOMPARE(text.section('\n', 0, 0), QString("l52"));
    QVERIFY(text.endsWith("l1000049\nend\n"));
  }

  void welcomeText() {
    QCOMPARE(ConsoleForm->windowTitle(), QString("MOX Console"));
    QCOMPARE(ConsoleText(),
             std::string("Welcome to MoxPad\n\nThis is an interactive console where\n"
                         "you can type MOX commands and see their\n"
                         "result immediately.  MOX scripts will also\n"
                         "use this console for their output.\n\n"
                         "As an example try to type  print Hello\n\n"
                         "Press F1 for help about MOX and the available\n"
                         "commands that you can use.\n\n"));
  }

  void enterRunsTheLineUpToTheCaret() {
    clearConsole();
    typeAtEnd("expr 1 + 2");
    QTest::keyClick(edit(), Qt::Key_Return);
    QCOMPARE(ConsoleText(), std::string("expr 1 + 2\n3\n"));
    typeAtEnd("print Hello");
    // The keypad's Enter is a different key code from Return and carries its own modifier, yet
    // must run the line in the same way.
    QTest::keyClick(edit(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(ConsoleText(), std::string("expr 1 + 2\n3\nprint Hello\nHello\n"));
  }

  void caretInTheMiddleRunsOnlyThePartBefore() {
    clearConsole();
    typeAtEnd("print ab; print cd");
    QTextCursor cursor = edit()->textCursor();
    cursor.setPosition(8);  // after "print ab"
    edit()->setTextCursor(cursor);
    QTest::keyClick(edit(), Qt::Key_Return);
    // The rest of the line stays on show but isn't run, and the output starts on a new line after
    // all of it.
    QCOMPARE(ConsoleText(), std::string("print ab; print cd\nab\n"));
  }

  void anOlderLineRunsAndOutputGoesToTheEnd() {
    // The caret after "print Hello" on the welcome text's example line.
    QTextBlock block = edit()->document()->findBlockByNumber(7);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit()->setTextCursor(cursor);
    QTest::keyClick(edit(), Qt::Key_Return);
    QVERIFY(QString::fromStdString(ConsoleText())
                .endsWith("commands that you can use.\n\n\nMOX Error: unknown function As\n"));
  }

  void enterOnAnEmptyLineDoesNothing() {
    clearConsole();
    QTest::keyClick(edit(), Qt::Key_Return);
    QCOMPARE(ConsoleText(), std::string());
    typeAtEnd("print x");
    // With the caret at the line's start nothing stands before it, so the command is empty
    // although the line isn't, and no break is added.
    edit()->moveCursor(QTextCursor::StartOfBlock);
    QTest::keyClick(edit(), Qt::Key_Return);
    QCOMPARE(ConsoleText(), std::string("print x"));
  }

  void returnNeverInsertsALineBreak() {
    clearConsole();
    typeAtEnd("set a 1");
    // In a Qt text area Shift+Return would normally insert a line separator, so the console has to
    // handle it before the default does.
    QTest::keyClick(edit(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(ConsoleText(), std::string("set a 1\n1\n"));
    typeAtEnd("set b 2");
    QTest::keyClick(edit(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(ConsoleText(), std::string("set a 1\n1\nset b 2\n2\n"));
  }

  void theReleaseRunsThePendingCommandOnce() {
    clearConsole();
    typeAtEnd("print once");
    QTest::keyPress(edit(), Qt::Key_Return);
    // The press only stores the command and adds the break. Output appears once the key is
    // released.
    QCOMPARE(ConsoleForm->PendingCommand, std::string("print once"));
    QCOMPARE(ConsoleText(), std::string("print once\n"));
    QTest::keyRelease(edit(), Qt::Key_Return);
    // The first release emptied PendingCommand, so letting go of another key finds nothing to run.
    QTest::keyRelease(edit(), Qt::Key_A);
    QCOMPARE(ConsoleText(), std::string("print once\nonce\n"));
    QVERIFY(ConsoleForm->PendingCommand.empty());
  }

  void writeRules() {
    clearConsole();
    // Carriage returns are dropped wherever they stand, alone or before a line feed, and an empty
    // write changes nothing.
    ConsoleWrite("a\nb\r\nc\rd");
    QCOMPARE(ConsoleText(), std::string("a\nb\ncd"));
    ConsoleWrite("");
    QCOMPARE(ConsoleText(), std::string("a\nb\ncd"));
    // Output goes to the end wherever the caret was, and takes the caret with it.
    edit()->moveCursor(QTextCursor::Start);
    ConsoleWrite("!");
    QCOMPARE(ConsoleText(), std::string("a\nb\ncd!"));
    QCOMPARE(edit()->textCursor().position(), edit()->document()->characterCount() - 1);
  }

  void aCharacterSplitAcrossWritesShowsAsOne() {
    clearConsole();
    // 195 and 169 are the two UTF-8 bytes of one character, so the second write must complete what
    // the first began.
    RunScriptText("write [char 195]; write [char 169]; write x", false);
    QCOMPARE(edit()->toPlainText(), QString::fromUtf8("\xc3\xa9x"));
    // 226 opens a three-byte sequence that never continues. It still takes up one character,
    // making three in all, and converts back to the same byte.
    RunScriptText("write [char 226]", false);
    QCOMPARE(edit()->toPlainText().size(), qsizetype(3));
    QCOMPARE(MoxTextToBytes(edit()->toPlainText()), std::string("\xc3\xa9x\xe2"));
  }

  void bytesShownComeBackWhenRunAgain() {
    clearConsole();
    // 255 is never valid in UTF-8, so the text area must show it in a form that turns back into
    // that byte when the line is run.
    RunScriptText("print \"set v [char 255]\"", false);  // a line holding the byte 255
    edit()->moveCursor(QTextCursor::End);
    edit()->moveCursor(QTextCursor::Up);
    // Enter takes only what lies before the caret, so it has to be at the end of the printed line.
    edit()->moveCursor(QTextCursor::EndOfLine);
    QTest::keyClick(edit(), Qt::Key_Return);
    QCOMPARE(std::string(MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, "v"))),
             std::string("\xff"));
  }

  void echoAndErrors() {
    clearConsole();
    RunScriptText("set x 5", true);
    RunScriptText("set y 6", false);
    RunScriptText("print [set x] ; nosuch", true);
    // With true as the second argument the script's last value is shown, hence the first 5; "set y
    // 6" shows nothing. The second 5 comes from print, and the error takes the place of a final
    // value.
    QCOMPARE(ConsoleText(), std::string("5\n5\nMOX Error: unknown function nosuch\n"));
    RunScriptText("write partial; error oops", true);
    // The error message follows unfinished output on the same line, with no break put between
    // them.
    QVERIFY(QString::fromStdString(ConsoleText()).endsWith("partialMOX Error: oops\n"));
  }

  void clearEmptiesEverything() {
    RunScriptText("print before", false);
    // The welcome text is still there at this point, so clearing must remove it along with the
    // script's output.
    ConsoleClear();
    QCOMPARE(ConsoleText(), std::string());
    RunScriptText("print after", false);
    QCOMPARE(ConsoleText(), std::string("after\n"));
  }

  void setGlobalText() {
    SetGlobalText("g", "v a l");
    // Reading g inside a function shows that it was set as a global, and its spaces don't split
    // the value.
    RunScriptText("func f {} {set g}; set r [f]", false);
    QCOMPARE(std::string(MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, "r"))),
             std::string("v a l"));
  }

  void closingMinimisesAndViewConsoleRestores() {
    ConsoleForm->close();
    QVERIFY(ConsoleForm->isMinimized());
    // Output written while the window is minimised must be there when it is restored.
    RunScriptText("print while minimised", false);
    Main->mViewConsole->trigger();
    QVERIFY(!ConsoleForm->isMinimized());
    QVERIFY(QString::fromStdString(ConsoleText()).endsWith("while minimised\n"));
  }

  void focusPutsTheCaretAtTheEnd() {
    edit()->moveCursor(QTextCursor::Start);
    // Calls the focus handler directly, so the result doesn't depend on the window system giving
    // the focus.
    ConsoleForm->mCodeEnter();
    QCOMPARE(edit()->textCursor().position(), edit()->document()->characterCount() - 1);
  }

  void outputIsNotUndone() {
    clearConsole();
    RunScriptText("print kept", false);
    // Output must stay out of the undo history, or Ctrl+Z would take away what a script printed.
    edit()->undo();
    QCOMPARE(ConsoleText(), std::string("kept\n"));
  }
};

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
