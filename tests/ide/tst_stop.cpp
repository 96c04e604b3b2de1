// Stop: a Stop request ends the outermost running script with "interrupted" (also when it
// runs nested in "process" calls or waits on a dialog), while input that arrives during
// the run is delivered once, after it; with no script running it does nothing. The Stop
// button shows enabled as soon as a run starts, and the watch's reading of raw presses
// stops only for a click of the first button on that button.
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTextBlock>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "code_editor.h"
#include "moxpad_fixture.h"
#include "stop_key.h"

namespace {

// Asks for a stop from another thread, as the Stop key's watch does, once `delay` has
// passed; input "typed" meanwhile is posted to the console first. (The events are made
// here, on the main thread: the first of them makes the keyboard device, a QObject.)
class LaterStop {
 public:
  explicit LaterStop(std::chrono::milliseconds delay, const QString& typed = {}) {
    std::vector<QKeyEvent*> keys;
    for (QChar c : typed)
      for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        keys.push_back(new QKeyEvent(type, c.toUpper().unicode(), {}, c));
    thread_ = std::thread([delay, keys] {
      std::this_thread::sleep_for(delay);
      for (QKeyEvent* key : keys) QCoreApplication::postEvent(ConsoleForm->mCode, key);
      RequestStop();
    });
  }
  ~LaterStop() { thread_.join(); }

 private:
  std::thread thread_;
};

int Count(const QString& text, const QString& part) {
  return static_cast<int>(text.count(part));
}

QString Console() {
  return ConsoleForm->mCode->toPlainText();
}

// Whether the window, as painted so far, shows the Stop button's red: the greyed picture
// has none of it.
bool ShownStopIsRed() {
  const QPoint at = Main->sbStop->mapTo(Main, QPoint(0, 0));
  const QImage shown =
      Main->screen()
          ->grabWindow(Main->winId(), at.x(), at.y(), Main->sbStop->width(), Main->sbStop->height())
          .toImage();
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixelColor(x, y) == QColor(200, 40, 40)) return true;
  return false;
}

}  // namespace

class TestStop : public QObject {
  Q_OBJECT
 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void aBusyScriptStopsAndTypingArrivesOnceAfterIt() {
    TCodeEditor* editor = NewEditor("set n 0\nwhile 1 {inc n}\nprint never");
    ConsoleForm->mCode->moveCursor(QTextCursor::End);
    {
      LaterStop stop(std::chrono::milliseconds(300), "xy");
      Main->mCodeRunClick();
    }
    QString console = Console();
    QCOMPARE(Count(console, "MOX Error: interrupted"), 1);
    QVERIFY(console.endsWith("MOX Error: interrupted\n"));
    QVERIFY(!console.contains("never"));
    QCOMPARE(editor->ErrorLine(), 1);
    QVERIFY(std::stoll(EvalInMain("set n")) > 0);
    // The keys waited behind the script; they come now, once each, in order.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    console = Console();
    QVERIFY2(console.endsWith("MOX Error: interrupted\nxy"), qPrintable(console));
    // The next run is not stopped by the request that stopped this one.
    RunScriptText("print after", false);
    QVERIFY(Console().endsWith("after\n"));
  }

  void nestedRunsInProcessEndWithTheOutermost() {
    // Timer ticks run their code nested in the script's "process" calls (after the start-up
    // tick, which turns the timer off).
    QTRY_VERIFY(!Main->FirstTimerTick);
    NewEditor("set ticks 0\non timer {inc ticks}\ntimer 5\nwhile 1 {process}\nprint never");
    {
      LaterStop stop(std::chrono::milliseconds(400));
      Main->mCodeRunClick();
    }
    EvalInMain("timer disable");
    QVERIFY(std::stoll(EvalInMain("set ticks")) > 0);
    QCOMPARE(Count(Console(), "MOX Error: interrupted"), 1);
    QVERIFY(!Console().contains("never"));
  }

  void theMenuItemAndItsKeyStopAScriptThatLetsEventsThrough_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Stop") << false;
    QTest::newRow("Ctrl+Break") << true;
  }
  void theMenuItemAndItsKeyStopAScriptThatLetsEventsThrough() {
    QFETCH(bool, byKey);
    NewEditor("while 1 {process}");
    bool enabledMeanwhile = false;
    QTimer::singleShot(200, [&] {
      enabledMeanwhile = Main->mCodeStop->isEnabled() && Main->sbStop->isEnabled();
      if (byKey)
        QTest::keyClick(Main->ActiveEditor()->mCode, Qt::Key_Pause, Qt::ControlModifier);
      else
        Main->sbStop->click();
    });
    Main->mCodeRunClick();
    QVERIFY(enabledMeanwhile);
    QCOMPARE(Count(Console(), "MOX Error: interrupted"), 1);
    Main->AppIdle();
    QVERIFY(!Main->mCodeStop->isEnabled());
  }

  void aScriptWaitingOnADialogIsStopped() {
    NewEditor("confirm {Go on?}\nprint after-dialog\nwhile 1 {}");
    QTimer::singleShot(300, [] { Main->mCodeStop->trigger(); });
    // Should the dialog stay, this answers it, so that the test fails rather than waits.
    bool answeredHere = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        answeredHere = true;
        box->done(QMessageBox::No);
      }
    });
    guard.start(5000);
    Main->mCodeRunClick();
    QVERIFY(!answeredHere);
    QCOMPARE(Count(Console(), "MOX Error: interrupted"), 1);
    QVERIFY(!Console().contains("after-dialog"));
    for (QWidget* widget : QApplication::topLevelWidgets())
      QVERIFY(!(qobject_cast<QMessageBox*>(widget) && widget->isVisible()));
  }

  void withNoScriptRunningStopDoesNothing() {
    RequestStop();
    Main->mCodeStop->trigger();  // disabled: does nothing either
    RunScriptText("print still-runs", false);
    QVERIFY(Console().endsWith("still-runs\n"));
    QCOMPARE(Count(Console(), "interrupted"), 0);
  }

  // The watch's reading of raw key events, on a keyboard of four codes from 8 on, two key
  // symbols each: 8 sends Pause (Break with Ctrl), 9 Control_L, 10 a, 11 Control_R.
  void theStopKeyIsAStopKeyPressWithControlDown() {
    const uint32_t mapping[] = {0xff13, 0xff6b, 0xffe3, 0, 0x61, 0x41, 0xffe4, 0};
    const MoxStopKeys keys = MoxFindStopKeys(mapping, 2, 8, 4);
    QCOMPARE(keys.stop, std::vector<uint8_t>({8}));
    QCOMPARE(keys.control, std::vector<uint8_t>({9, 11}));
    MoxStopKeyState state(keys);
    QVERIFY(!state.Press(8));  // Pause alone
    state.Release(8);
    QVERIFY(!state.Press(9));
    QVERIFY(!state.Press(10));
    QVERIFY(state.Press(8));  // Ctrl+Pause, a quick tap
    state.Release(8);
    QVERIFY(!state.Press(11));  // both Control keys down, one let go: still down
    state.Release(9);
    QVERIFY(state.Press(8));
    state.Release(8);
    state.Release(11);
    QVERIFY(!state.Press(8));
    state.Release(8);
    state.Release(9);         // a release without its press (before the watch began) counts nothing
    state.SetControlDown(1);  // held when the watch began
    QVERIFY(state.Press(8));
  }

  void aRunShowsStopEnabledBeforeTheScriptBegins() {
    NewEditor("print x");
    QVERIFY(QTest::qWaitForWindowExposed(Main));
    Main->AppIdle();
    QCoreApplication::processEvents();
    QVERIFY(!ShownStopIsRed());
    // What a busy script would leave on the screen: no event is handled in between.
    Main->EnableStop();
    QVERIFY(ShownStopIsRed());
    Main->AppIdle();
  }

  // The watch's reading of raw button presses, for a Stop button at 200,22 (24 by 24) in
  // window 7.
  void aClickIsStopOnlyWithTheFirstButtonOnTheEnabledButton_data() {
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("leftHanded");  // the pointer mapping 3 2 1
    QTest::addColumn<uint32_t>("rawButton");
    QTest::addColumn<bool>("over");  // the button's window is the one under the pointer
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("stops");
    QTest::newRow("inside") << true << false << 1u << true << QPoint(212, 34) << true;
    QTest::newRow("top left pixel") << true << false << 1u << true << QPoint(200, 22) << true;
    QTest::newRow("bottom right pixel") << true << false << 1u << true << QPoint(223, 45) << true;
    QTest::newRow("left of it") << true << false << 1u << true << QPoint(199, 34) << false;
    QTest::newRow("right of it") << true << false << 1u << true << QPoint(224, 34) << false;
    QTest::newRow("above it") << true << false << 1u << true << QPoint(212, 21) << false;
    QTest::newRow("below it") << true << false << 1u << true << QPoint(212, 46) << false;
    QTest::newRow("middle button") << true << false << 2u << true << QPoint(212, 34) << false;
    QTest::newRow("right button") << true << false << 3u << true << QPoint(212, 34) << false;
    QTest::newRow("wheel") << true << false << 4u << true << QPoint(212, 34) << false;
    QTest::newRow("idle") << false << false << 1u << true << QPoint(212, 34) << false;
    QTest::newRow("another window on top")
        << true << false << 1u << false << QPoint(212, 34) << false;
    QTest::newRow("left-handed first button")
        << true << true << 3u << true << QPoint(212, 34) << true;
    QTest::newRow("left-handed third button")
        << true << true << 1u << true << QPoint(212, 34) << false;
  }
  void aClickIsStopOnlyWithTheFirstButtonOnTheEnabledButton() {
    QFETCH(bool, armed);
    QFETCH(bool, leftHanded);
    QFETCH(uint32_t, rawButton);
    QFETCH(bool, over);
    QFETCH(QPoint, at);
    QFETCH(bool, stops);
    MoxStopClickState state;
    state.SetButton({armed, 7, 200, 22, 24, 24});
    if (leftHanded) state.SetButtonMap({3, 2, 1});
    const uint32_t asked = state.WindowToAsk(rawButton);
    QVERIFY(asked == 0 || asked == 7);
    QCOMPARE(state.Press(rawButton, 1000, over, at.x(), at.y()), stops);
    if (stops) QCOMPARE(asked, 7u);
    // The press Qt delivers later with the same time is known to be taken; no other is.
    QCOMPARE(state.Took(1000), stops);
    QVERIFY(!state.Took(1001));
  }

  void aButtonInNoWindowYetIsNeverClicked() {
    MoxStopClickState state;
    state.SetButton({true, 0, 200, 22, 24, 24});
    QCOMPARE(state.WindowToAsk(1), 0u);
    QVERIFY(!state.Press(1, 1000, true, 212, 34));
  }

  void escapeIsNoStopKey() {
    NewEditor("set n 0\nwhile {$n < 20000} {inc n; if {$n % 1000 == 0} {process}}\nprint done");
    QTimer::singleShot(0, [] { QTest::keyClick(Main->ActiveEditor()->mCode, Qt::Key_Escape); });
    Main->mCodeRunClick();
    QVERIFY(Console().endsWith("done\n"));
  }
};

QTEST_MAIN(TestStop)
#include "tst_stop.moc"
