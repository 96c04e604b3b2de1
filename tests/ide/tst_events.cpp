// Events, the timer, "process" and the dialogs.
#include "graphics_form.h"
#include "ide_functions.h"
#include "keys.h"
#include "moxpad_fixture.h"

namespace {

std::string Global(const char* name) {
  return MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, name));
}

}  // namespace

class TestEvents : public QObject {
  Q_OBJECT
  TGraphicsForm* form() { return qobject_cast<TGraphicsForm*>(GraphicsForm); }

 private slots:
  void init() {
    StartMoxPad();
    EvalInMain("canvas 100 80");
    QTRY_COMPARE(EvalInMain("width"), std::string("100"));
  }
  void cleanup() {
    StopMoxPad();
    GraphicsForm = nullptr;
  }

  void onChecksItsArguments() {
    QCOMPARE(EvalInMain("try {on key} {reflect error}"),
             std::string("Missing parameter from on, use like on <event> <code> where <event> is "
                         "one of key, char, down, up, motion, size or timer"));
    QCOMPARE(EvalInMain("try {on KEY {}} {reflect error}"), std::string("Unknown event type"));
    EvalInMain("on down {not parsed [}");
    QCOMPARE(DownHandlerCode, std::string("not parsed ["));
    EvalInMain("on down {}");
    QVERIFY(DownHandlerCode.empty());
  }

  void mouseEvents() {
    EvalInMain("on down {append global log down $x $y}; on up {append global log up $x $y}");
    QTest::mousePress(form()->pbScr, Qt::LeftButton, {}, QPoint(12, 34));
    QTest::mouseRelease(form()->pbScr, Qt::LeftButton, {}, QPoint(13, 35));
    QTest::mousePress(form()->pbScr, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(form()->pbScr, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(Global("log"), std::string("down 12 34 up 13 35"));
    EvalInMain("on motion {set global moved ${x},$y}");
    QTest::mouseMove(form()->pbScr, QPoint(40, 41));
    QTRY_COMPARE(Global("moved"), std::string("40,41"));
    EvalInMain("set x untouched; on down {}");
    QTest::mousePress(form()->pbScr, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(Global("x"), std::string("untouched"));
  }

  void keyEvents() {
    EvalInMain(
        "on key {append global keys ${code}p$pressed}; on char {append global chars $character}");
    QTest::keyClick(form()->pbScr, Qt::Key_A);
    QTest::keyClick(form()->pbScr, Qt::Key_Exclam, Qt::ShiftModifier);
    QTest::keyClick(form()->pbScr, Qt::Key_A, Qt::ControlModifier);
    // The modifier keys are keys of their own: Shift 16, Ctrl 17.
    QCOMPARE(Global("keys"), std::string("65p1 65p0 16p1 49p1 49p0 16p0 17p1 65p1 65p0 17p0"));
    QCOMPARE(Global("chars"), std::string("a {!} \x01"));
    // A held key: repeated presses, the repeated releases dropped, then one release.
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_B, {}, "b", true);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_B, {}, "b", true);
    EvalInMain("set keys {}");
    QCoreApplication::sendEvent(form()->pbScr, &repeatPress);
    QCoreApplication::sendEvent(form()->pbScr, &repeatRelease);
    QCoreApplication::sendEvent(form()->pbScr, &repeatPress);
    QTest::keyRelease(form()->pbScr, Qt::Key_B);
    QCOMPARE(Global("keys"), std::string("66p1 66p1 66p0"));
  }

  void virtualKeyTable() {
    const std::tuple<int, Qt::KeyboardModifiers, int> rows[] = {
        {Qt::Key_Z, {}, 90},
        {Qt::Key_0, {}, 48},
        {Qt::Key_ParenLeft, Qt::ShiftModifier, 57},
        {Qt::Key_Backspace, {}, 8},
        {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Escape, {}, 27},
        {Qt::Key_Left, {}, 37},
        {Qt::Key_Down, {}, 40},
        {Qt::Key_Delete, {}, 46},
        {Qt::Key_7, Qt::KeypadModifier, 103},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 106},
        {Qt::Key_Minus, Qt::KeypadModifier, 109},
        {Qt::Key_F1, {}, 112},
        {Qt::Key_F12, {}, 123},
        {Qt::Key_Semicolon, {}, 186},
        {Qt::Key_QuoteLeft, {}, 192},
        {Qt::Key_BracketLeft, {}, 219},
        {Qt::Key_Apostrophe, {}, 222},
        {Qt::Key_Question, Qt::ShiftModifier, 191},
        {Qt::Key_Menu, {}, 0},
    };
    for (auto [key, modifiers, number] : rows) QCOMPARE(MoxVirtualKey(key, modifiers), number);
  }

  void sizeRunsTwice() {
    EvalInMain("on size {append global sizes [width]}");
    EvalInMain("canvas 150 60");
    QCOMPARE(Global("sizes"), std::string("100"));  // during the resize: the old width
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(Global("sizes"), std::string("100 150"));  // once more when MoxPad is idle
  }

  void timerRules() {
    QTRY_VERIFY(!Main->FirstTimerTick);
    QCOMPARE(EvalInMain("timer"), std::string("0"));
    EvalInMain("timer enable");
    QCOMPARE(EvalInMain("timer"), std::string("50"));
    EvalInMain("timer 100");
    QCOMPARE(EvalInMain("timer"), std::string("100"));
    EvalInMain("timer 0");
    QCOMPARE(EvalInMain("timer"), std::string("0"));
    EvalInMain("timer enable");
    QCOMPARE(EvalInMain("timer"), std::string("100"));
    EvalInMain("timer word");
    QCOMPARE(EvalInMain("timer"), std::string("0"));
    EvalInMain("timer enable; on timer {inc ticks}");
    QTRY_VERIFY(Global("ticks") != "");
    Main->mCodeStopTimer->trigger();
    QCOMPARE(EvalInMain("timer"), std::string("0"));
  }

  void processRunsNestedCodeWhoseErrorStopsTheCaller() {
    QTRY_VERIFY(!Main->FirstTimerTick);
    ConsoleClear();
    RunScriptText("on timer {error nested}; timer 1; print before; while 1 {process}; print after",
                  false);
    EvalInMain("timer disable");
    QCOMPARE(ConsoleText(), std::string("before\nMOX Error: nested\n"));
  }

  void confirmAndMessage() {
    DialogAnswer yes;
    AnswerDialogs(&yes, QMessageBox::Yes);
    QCOMPARE(EvalInMain("confirm Is it ok?"), std::string("1"));
    QCOMPARE(yes.text, QString("Isitok?"));
    QCOMPARE(yes.caption, QString("MoxPad"));
    QCOMPARE(yes.icon, QMessageBox::Question);
    DialogAnswer no;
    AnswerDialogs(&no, QMessageBox::No);
    QCOMPARE(EvalInMain("confirm {  <b>plain</b>  }"), std::string());
    QCOMPARE(no.text, QString("<b>plain</b>"));
    DialogAnswer ok;
    AnswerDialogs(&ok, QMessageBox::Ok);
    QCOMPARE(EvalInMain("message hello { world}"), std::string());
    QCOMPARE(ok.text, QString("hello world"));
    QCOMPARE(ok.icon, QMessageBox::NoIcon);
    QCOMPARE(ok.caption, QString("MoxPad"));
  }

  void allTwentyTwoFunctionsInOrder() {
    QVERIFY(QString::fromStdString(EvalInMain("reflect funcs"))
                .endsWith("watch clear width height color cga rgb red green blue canvas line "
                          "rect box oval disc text beep process confirm message on timer"));
    QCOMPARE(EvalInMain("reflect func-count"), std::string("78"));
  }
};

QTEST_MAIN(TestEvents)
#include "tst_events.moc"
