// Events, the timer, "process" and the dialogs.
#include <QMenuBar>

#include "graphics_form.h"
#include "ide_functions.h"
#include "keys.h"
#include "moxpad_fixture.h"

namespace {

// Drives a running MoxPad from outside: scripts install handlers with "on", synthesised Qt events
// or the timer set them off, and the tests read back the globals that the handlers wrote. The
// application is started before each test and stopped after it, so handlers, variables and timer
// settings are not meant to carry over. The key translation is also tested without events, by
// calling MoxVirtualKey and MoxHeldKeys directly. The remaining tests compare what a command
// returns, what the console holds or what a dialog showed.
std::string Global(const char* name) {
  // The value comes back as text whatever the script stored, so appended items read as one string
  // with blanks between them. timerRules polls a variable its handler has yet to set and takes any
  // non-empty text as proof of a tick.
  return MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, name));
}

// A tap of Alt as X delivers it: the press, and the override that asks whether it is a
// shortcut first, carry Alt; the release carries nothing.
void TapAltAsX(QWidget* widget) {
  // keyClick would not do here: given Qt::AltModifier it adds an Alt press and release of its own.
  // For a press, simulateEvent first offers the key as a shortcut and sends the key event only if
  // no shortcut takes it.
  QTest::simulateEvent(widget, true, Qt::Key_Alt, Qt::AltModifier, QString(), false);
  QTest::simulateEvent(widget, false, Qt::Key_Alt, Qt::NoModifier, QString(), false);
}

}  // namespace

// QTest calls init before and cleanup after every private test slot, and does so again for each
// row of a data-driven one.
class TestEvents : public QObject {
  Q_OBJECT
  TGraphicsForm* form() { return qobject_cast<TGraphicsForm*>(GraphicsForm); }

 private slots:
  void init() {
    StartMoxPad();
    EvalInMain("canvas 100 80");
    // The new width is polled because it may not be in force when "canvas" returns. The tests
    // build on this size: mouse positions such as (12, 34) lie inside 100 x 80, and sizeRunsTwice
    // expects 100 as the old width.
    QTRY_COMPARE(EvalInMain("width"), std::string("100"));
  }
  void cleanup() {
    StopMoxPad();
    // Cleared only after the stop, so that form() in the next test cannot hand out the pointer set
    // for this one.
    GraphicsForm = nullptr;
  }

  void onChecksItsArguments() {
    // The script catches its own error and returns the message, which lets the test compare it as
    // an ordinary result.
    QCOMPARE(EvalInMain("try {on key} {reflect error}"),
             std::string("Missing parameter from on, use like on <event> <code> where <event> is "
                         "one of key, char, down, up, motion, size or timer"));
    // Event names are case-sensitive: "key" is valid, "KEY" is not.
    QCOMPARE(EvalInMain("try {on KEY {}} {reflect error}"), std::string("Unknown event type"));
    // The handler's code is stored word for word and not parsed when it is installed, so the
    // unclosed bracket raises nothing here.
    EvalInMain("on down {not parsed [}");
    QCOMPARE(DownHandlerCode, std::string("not parsed ["));
    // Empty code is how a script removes a handler.
    EvalInMain("on down {}");
    QVERIFY(DownHandlerCode.empty());
  }

  void mouseEvents() {
    EvalInMain("on down {append global log down $x $y}; on up {append global log up $x $y}");
    QTest::mousePress(form()->pbScr, Qt::LeftButton, {}, QPoint(12, 34));
    QTest::mouseRelease(form()->pbScr, Qt::LeftButton, {}, QPoint(13, 35));
    // Only the left button reports: the right press and release at (5, 5) must leave no trace in
    // the log compared below.
    QTest::mousePress(form()->pbScr, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(form()->pbScr, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(Global("log"), std::string("down 12 34 up 13 35"));
    EvalInMain("on motion {set global moved ${x},$y}");
    QTest::mouseMove(form()->pbScr, QPoint(40, 41));
    // Polled because QTest moves the real cursor, and the resulting event may come through the
    // event loop later. The presses above are delivered before their calls return.
    QTRY_COMPARE(Global("moved"), std::string("40,41"));
    // Handlers get the position as $x and $y. Without a "down" handler, a press must not overwrite
    // a global x that belongs to the script.
    EvalInMain("set x untouched; on down {}");
    QTest::mousePress(form()->pbScr, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(Global("x"), std::string("untouched"));
  }

  void keyEvents() {
    EvalInMain(
        "on key {append global keys ${code}p$pressed}; on char {append global chars $character}");
    QTest::keyClick(form()->pbScr, Qt::Key_A);
    // Qt names a shifted key by its character, here Key_Exclam, while "on key" reports the key
    // that carries it: 49, the digit 1.
    QTest::keyClick(form()->pbScr, Qt::Key_Exclam, Qt::ShiftModifier);
    QTest::keyClick(form()->pbScr, Qt::Key_A, Qt::ControlModifier);
    // The modifier keys are keys of their own: Shift 16, Ctrl 17.
    QCOMPARE(Global("keys"), std::string("65p1 65p0 16p1 49p1 49p0 16p0 17p1 65p1 65p0 17p0"));
    // Shift and Ctrl alone add no character, and Ctrl+A gives the control character 1. append
    // builds a list, whose text puts braces round the exclamation mark.
    QCOMPARE(Global("chars"), std::string("a {!} \x01"));
    // A held key: repeated presses, the repeated releases dropped, then one release.
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_B, {}, "b", true);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_B, {}, "b", true);
    // Emptied so that only the reports for B, number 66, are compared.
    EvalInMain("set keys {}");
    QCoreApplication::sendEvent(form()->pbScr, &repeatPress);
    QCoreApplication::sendEvent(form()->pbScr, &repeatRelease);
    QCoreApplication::sendEvent(form()->pbScr, &repeatPress);
    QTest::keyRelease(form()->pbScr, Qt::Key_B);
    QCOMPARE(Global("keys"), std::string("66p1 66p1 66p0"));
  }

  // The menu bar takes a tap of Alt whose shortcut override nobody claims, and eats its
  // release: on the canvas the override is claimed, so both events reach "on key", while
  // Alt+F is still the File menu's shortcut there.
  void altReachesTheCanvasAndAltLetterStillOpensTheMenu() {
    // Qt matches shortcuts only in the active window, and the canvas must hold the focus before
    // the menu takes it, or the last check would prove nothing.
    Main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Main));
    QTRY_VERIFY(form()->pbScr->hasFocus());
    QKeyEvent altOverride(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(form()->pbScr, &altOverride);
    // Accepting the override claims the key for the widget, so Qt does not try it as a shortcut.
    QVERIFY(altOverride.isAccepted());
    EvalInMain("on key {append global keys ${code}p$pressed}");
    TapAltAsX(form()->pbScr);
    // The override sent by hand above adds nothing here: it is no key press, and the handler was
    // installed after it.
    QCOMPARE(Global("keys"), std::string("18p1 18p0"));
    QKeyEvent letterOverride(QEvent::ShortcutOverride, Qt::Key_F, Qt::AltModifier, "f");
    QCoreApplication::sendEvent(form()->pbScr, &letterOverride);
    // Left unclaimed, Alt+F goes on to the shortcut lookup, which opens the File menu in the next
    // step.
    QVERIFY(!letterOverride.isAccepted());
    QTest::keyClick(form()->pbScr, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(Main->mFile->isVisible());
    // The first Escape closes the File menu, the second takes the menu bar out of keyboard use,
    // which gives the focus back to the canvas.
    QTest::keyClick(Main->mFile, Qt::Key_Escape);
    QTest::keyClick(Main->menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(form()->pbScr->hasFocus());
  }

  // Each row gives what Qt and X report for a key and the number a script should see. Rows with
  // keysym and keycode 0 must be solved from the Qt key and modifiers alone; the others cover keys
  // for which Qt's name is missing, shared or misleading.
  void virtualKeyTable_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<uint>("keysym");   // 0: not from X
    QTest::addColumn<uint>("keycode");  // 0: not from X
    QTest::addColumn<int>("number");
    // The uint parameters matter: QTest requires each streamed value to have its column's exact
    // type, and a bare literal would go in as an int.
    auto row = [](const char* name, int key, Qt::KeyboardModifiers modifiers, uint keysym,
                  uint keycode, int number) {
      QTest::newRow(name) << key << modifiers << keysym << keycode << number;
    };
    const Qt::KeyboardModifiers none, keypad = Qt::KeypadModifier;
    row("Z", Qt::Key_Z, none, 0, 0, 90);
    row("0", Qt::Key_0, none, 0, 0, 48);
    row("Shift+9 is (", Qt::Key_ParenLeft, Qt::ShiftModifier, 0, 0, 57);
    row("Backspace", Qt::Key_Backspace, none, 0, 0, 8);
    row("Escape", Qt::Key_Escape, none, 0, 0, 27);
    row("Left", Qt::Key_Left, none, 0, 0, 37);
    row("Down", Qt::Key_Down, none, 0, 0, 40);
    row("Delete", Qt::Key_Delete, none, 0, 0, 46);
    row("F1", Qt::Key_F1, none, 0, 0, 112);
    row("F12", Qt::Key_F12, none, 0, 0, 123);
    row("F13", Qt::Key_F13, none, 0xffca, 191, 124);
    // The function keys run on from F1 = 112, so F24 is 112 + 23 = 135. F25 has no number and
    // gives 0.
    row("F24", Qt::Key_F24, none, 0, 0, 135);
    row("F25 has none", Qt::Key_F25, none, 0, 0, 0);
    row("Semicolon", Qt::Key_Semicolon, none, 0, 0, 186);
    row("Grave", Qt::Key_QuoteLeft, none, 0, 0, 192);
    row("Bracket", Qt::Key_BracketLeft, none, 0, 0, 219);
    row("Apostrophe", Qt::Key_Apostrophe, none, 0, 0, 222);
    row("Shift+/ is ?", Qt::Key_Question, Qt::ShiftModifier, 0, 0, 191);
    // This row and the next share the Qt key and the keysym 0x3c; the keycode differs, 59 giving
    // 188 and 94 giving 226.
    row("Shift+, is <", Qt::Key_Less, Qt::ShiftModifier, 0x3c, 59, 188);
    row("the key beside left Shift", Qt::Key_Less, none, 0x3c, 94, 226);
    row("Shift", Qt::Key_Shift, none, 0xffe1, 50, 16);
    row("right Shift", Qt::Key_Shift, none, 0xffe2, 62, 16);
    row("right Ctrl", Qt::Key_Control, none, 0xffe4, 105, 17);
    row("right Alt", Qt::Key_Alt, none, 0xffea, 108, 18);
    // With Shift held, Qt reports the Alt key as Key_Meta, which would read as a Windows key (91).
    // The keysym 0xffe7 shows that it is Alt, 18.
    row("Shift+Alt is Meta", Qt::Key_Meta, Qt::ShiftModifier, 0xffe7, 64, 18);
    row("AltGr", Qt::Key_AltGr, none, 0xfe03, 92, 18);
    row("left Windows", Qt::Key_Meta, none, 0xffeb, 133, 91);
    row("right Windows", Qt::Key_Meta, none, 0xffec, 134, 92);
    row("Windows, not from X", Qt::Key_Meta, none, 0, 0, 91);
    row("Super_R by its Qt key", Qt::Key_Super_R, none, 0, 0, 92);
    row("Menu", Qt::Key_Menu, none, 0xff67, 135, 93);
    row("Pause", Qt::Key_Pause, none, 0xff13, 127, 19);
    // The same physical key as Pause above, keycode 127. Qt has no name for it here, so the keysym
    // decides: 3 instead of 19.
    row("Ctrl+Pause is Break", 0, Qt::ControlModifier, 0xff6b, 127, 3);
    row("Caps Lock", Qt::Key_CapsLock, none, 0xffe5, 66, 20);
    row("Num Lock", Qt::Key_NumLock, none, 0xff7f, 77, 144);
    row("Scroll Lock", Qt::Key_ScrollLock, none, 0xff14, 78, 145);
    row("Print Screen", Qt::Key_Print, none, 0xff61, 107, 44);
    row("Alt+Print Screen", Qt::Key_SysReq, Qt::AltModifier, 0xff15, 107, 44);
    row("Insert", Qt::Key_Insert, none, 0xff63, 118, 45);
    row("Help", Qt::Key_Help, none, 0xff6a, 146, 47);
    // With a Qt key of 0, the keysym is all there is to go by.
    row("Select, unnamed by Qt", 0, none, 0xff60, 0, 41);
    row("Execute, unnamed by Qt", 0, none, 0xff62, 0, 43);
    row("Clear", Qt::Key_Clear, none, 0xff0b, 0, 12);
    row("Cancel", Qt::Key_Cancel, none, 0xff69, 136, 3);
    // Keypad digits count from 96, so 7 is 96 + 7 = 103, while the 0 of the main block is 48.
    row("keypad 0", Qt::Key_0, keypad, 0xffb0, 90, 96);
    row("keypad 7", Qt::Key_7, keypad, 0xffb7, 79, 103);
    row("keypad 9", Qt::Key_9, keypad, 0xffb9, 81, 105);
    row("keypad *", Qt::Key_Asterisk, keypad, 0xffaa, 63, 106);
    row("keypad +", Qt::Key_Plus, keypad, 0xffab, 86, 107);
    row("keypad -", Qt::Key_Minus, keypad, 0xffad, 82, 109);
    row("keypad .", Qt::Key_Period, keypad, 0xffae, 91, 110);
    row("keypad decimal comma", Qt::Key_Comma, keypad, 0xffac, 91, 110);
    row("keypad /", Qt::Key_Slash, keypad, 0xffaf, 106, 111);
    row("keypad Enter", Qt::Key_Enter, keypad, 0xff8d, 104, 13);
    row("keypad =", Qt::Key_Equal, none, 0xffbd, 125, 146);
    row("keypad 5 without Num Lock", Qt::Key_Clear, keypad, 0xff9d, 84, 12);
    // Without Num Lock the key counts as the navigation key it acts as: Home is 36, not 103.
    row("keypad 7 without Num Lock", Qt::Key_Home, keypad, 0xff95, 79, 36);
    row("keypad 0 without Num Lock", Qt::Key_Insert, keypad, 0xff9e, 90, 45);
    row("keypad . without Num Lock", Qt::Key_Delete, keypad, 0xff9f, 91, 46);
    row("Browser Back", Qt::Key_Back, none, 0x1008ff26, 166, 166);
    row("Browser Refresh", Qt::Key_Reload, none, 0x1008ff73, 181, 168);
    row("Browser Home", Qt::Key_HomePage, none, 0x1008ff18, 180, 172);
    row("Volume Mute", Qt::Key_VolumeMute, none, 0x1008ff12, 121, 173);
    row("Volume Up", Qt::Key_VolumeUp, none, 0x1008ff13, 123, 175);
    row("Previous Track", Qt::Key_MediaPrevious, none, 0x1008ff16, 173, 177);
    row("Play", Qt::Key_MediaPlay, none, 0x1008ff14, 172, 179);
    row("Pause media", Qt::Key_MediaPause, none, 0x1008ff31, 172, 179);
    row("Mail", Qt::Key_LaunchMail, none, 0x1008ff19, 163, 180);
    row("Media", Qt::Key_LaunchMedia, none, 0x1008ff32, 234, 181);
    // Qt gives this key and the one above the same name, so only the keysyms tell 181 from 182.
    row("My Computer, which Qt calls Media", Qt::Key_LaunchMedia, none, 0x1008ff33, 165, 182);
    row("Calculator, unnamed by Qt", 0, none, 0x1008ff1d, 148, 183);
    row("Kanji", Qt::Key_Kanji, none, 0xff21, 0, 25);
    row("Henkan", Qt::Key_Henkan, none, 0xff23, 100, 28);
    row("Muhenkan", Qt::Key_Muhenkan, none, 0xff22, 102, 29);
    row("Hangul", Qt::Key_Hangul, none, 0xff31, 130, 21);
    row("Hanja", Qt::Key_Hangul_Hanja, none, 0xff34, 131, 25);
    row("Zenkaku/Hankaku", Qt::Key_Zenkaku_Hankaku, none, 0xff2a, 49, 243);
    // A letter outside the Latin alphabet takes its number from the key's position: keycode 38 is
    // the A key, 65. Without a keycode, as in the next row, nothing is left to go by and the
    // result is 0.
    row("Cyrillic ef on the A key", 0x424, none, 0x6e6, 38, 65);
    row("Cyrillic ef, not from X", 0x424, none, 0, 0, 0);
    row("dead acute on the ' key", Qt::Key_Dead_Acute, none, 0xfe51, 48, 222);
    // The same key and keysym as the row above, but keycode 8 stands for no known position, so the
    // result is 0 and not 222.
    row("a keysym put on a spare keycode", Qt::Key_Dead_Acute, none, 0xfe51, 8, 0);
  }

  void virtualKeyTable() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(uint, keysym);
    QFETCH(uint, keycode);
    QFETCH(int, number);
    QCOMPARE(MoxVirtualKey(key, modifiers, keysym, keycode), number);
  }

  // A key's release reports what its press did, even when the mapping changed between them
  // (xdotool takes a spare keycode back before the release is translated).
  void heldKeysReleaseAsTheyWerePressed() {
    MoxHeldKeys held;
    // The arguments are the scan code, the number the mapping gives now, and whether the key goes
    // down. A press is remembered under its scan code, and the release returns the remembered
    // number.
    QCOMPARE(held.Report(191, 124, true), 124);
    QCOMPARE(held.Report(38, 65, true), 65);
    QCOMPARE(held.Report(191, 0, false), 124);  // remapped before its release came
    QCOMPARE(held.Report(191, 0, false), 0);    // forgotten once released
    QCOMPARE(held.Report(38, 65, true), 65);    // a repeat
    QCOMPARE(held.Report(38, 70, false), 65);
    QCOMPARE(held.Report(50, 16, false), 16);   // a release whose press came elsewhere
    QCOMPARE(held.Report(0, 7, true), 7);       // no scan code: nothing kept
    // Had the press been kept under scan code 0, this would return 7.
    QCOMPARE(held.Report(0, 9, false), 9);
  }

  void sizeRunsTwice() {
    EvalInMain("on size {append global sizes [width]}");
    EvalInMain("canvas 150 60");
    QCOMPARE(Global("sizes"), std::string("100"));  // during the resize: the old width
    // A fixed wait instead of QTRY_COMPARE, which would stop at the first match: a third run
    // within the 300 ms would lengthen the list and fail the test.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(Global("sizes"), std::string("100 150"));  // once more when MoxPad is idle
  }

  void timerRules() {
    QTRY_VERIFY(!Main->FirstTimerTick);
    QCOMPARE(EvalInMain("timer"), std::string("0"));
    // "timer enable" brings back the last interval: 50 before any was set, 100 after "timer 100"
    // was followed by "timer 0".
    EvalInMain("timer enable");
    QCOMPARE(EvalInMain("timer"), std::string("50"));
    EvalInMain("timer 100");
    QCOMPARE(EvalInMain("timer"), std::string("100"));
    EvalInMain("timer 0");
    QCOMPARE(EvalInMain("timer"), std::string("0"));
    EvalInMain("timer enable");
    QCOMPARE(EvalInMain("timer"), std::string("100"));
    // A word that is no number leaves the timer off.
    EvalInMain("timer word");
    QCOMPARE(EvalInMain("timer"), std::string("0"));
    EvalInMain("timer enable; on timer {inc ticks}");
    QTRY_VERIFY(Global("ticks") != "");
    // The menu command stops the timer although the script's handler is still installed.
    Main->mCodeStopTimer->trigger();
    QCOMPARE(EvalInMain("timer"), std::string("0"));
  }

  void processRunsNestedCodeWhoseErrorStopsTheCaller() {
    QTRY_VERIFY(!Main->FirstTimerTick);
    ConsoleClear();
    // "process" runs the pending timer event inside the endless loop, and the handler's error must
    // pass through it to the calling script. That is the only way out of the loop, and "after" is
    // never printed.
    RunScriptText("on timer {error nested}; timer 1; print before; while 1 {process}; print after",
                  false);
    // The script ended before it could stop its 1 ms timer, so this keeps the failing handler from
    // running again.
    EvalInMain("timer disable");
    QCOMPARE(ConsoleText(), std::string("before\nMOX Error: nested\n"));
  }

  void confirmAndMessage() {
    DialogAnswer yes;
    // Armed before the script runs, because EvalInMain does not return until the dialog is closed.
    AnswerDialogs(&yes, QMessageBox::Yes);
    QCOMPARE(EvalInMain("confirm Is it ok?"), std::string("1"));
    // Separate words are joined without blanks; a text that needs them has to be one braced
    // argument.
    QCOMPARE(yes.text, QString("Isitok?"));
    QCOMPARE(yes.caption, QString("MoxPad"));
    QCOMPARE(yes.icon, QMessageBox::Question);
    DialogAnswer no;
    AnswerDialogs(&no, QMessageBox::No);
    // The blanks at both ends are trimmed and the tags stay in the text as written. No gives an
    // empty result, not 0.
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
    // endsWith pins the order of these names at the end of the list and leaves the functions
    // before them open. The total below also catches one added or lost there.
    QVERIFY(QString::fromStdString(EvalInMain("reflect funcs"))
                .endsWith("watch clear width height color cga rgb red green blue canvas line "
                          "rect box oval disc text beep process confirm message on timer"));
    QCOMPARE(EvalInMain("reflect func-count"), std::string("78"));
  }
};

// QTEST_MAIN supplies a main with a QApplication. The moc output is included after it because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestEvents)
#include "tst_events.moc"
