// The colour functions in MainRuntime: names, the palette, packing and unpacking, the
// drawing colour, and the missing-parameter errors.
#include "colors.h"
#include "moxpad_fixture.h"

namespace {}  // namespace

// Runs colour commands in the main runtime and compares the text they return, with DrawColor as
// the second thing watched. Tables of command and expected text feed the results and
// missingParameters tests, while the other two check what changes the drawing colour and how the
// functions appear inside a jail. The program is started and stopped around every row, because
// QTest calls init and cleanup for each one.
class TestColors : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    StartMoxPad();
    // The results test expects DrawColor to be 0 after its command, so every row has to begin
    // there.
    DrawColor = 0;
  }
  void cleanup() { StopMoxPad(); }

  void results_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    // Red is the low byte, then green, then blue: rgb 1 2 3 gives 1 + 2*256 + 3*65536 = 197121.
    // Parts are clamped to 0..255, so 300 -4 128 packs as 255, 0, 128. Unknown names and malformed
    // numbers give 0, the same text as black.
    const std::pair<const char*, const char*> rows[] = {
        {"color {light gray}", "11184810"},
        {"color light-gray", "11184810"},
        {"cga 7", "11184810"},
        {"color Red", "0"},
        {"color light gray", "0"},
        {"color red", "170"},
        {"color brown", "21930"},
        {"color {light brown}", "5636095"},
        {"color white", "16777215"},
        {"color black", "0"},
        {"color +255", "0"},
        {"color 0255", "0"},
        {"color { 255}", "0"},
        {"color abc", "0"},
        {"cga 16", "0"},
        {"cga -1", "0"},
        {"cga word", "0"},
        {"cga 15", "16777215"},
        {"cga 6", "21930"},
        {"rgb 300 -4 128", "8388863"},
        {"rgb 1 2 3", "197121"},
        {"red 197121", "1"},
        {"green 197121", "2"},
        {"blue 197121", "3"},
        {"blue -1", "255"},
        {"red 4294967551", "255"},
        {"rgb [red 8388863] [green 8388863] [blue 8388863]", "8388863"},
    };
    for (auto [code, result] : rows) QTest::newRow(code) << QString(code) << QString(result);
  }
  void results() {
    QFETCH(QString, code);
    QFETCH(QString, result);
    QCOMPARE(QString::fromStdString(EvalInMain(code.toStdString())), result);
    // Naming or computing a colour must leave the drawing colour alone; only a plain number given
    // to color sets it.
    QCOMPARE(DrawColor, 0);
  }

  void aColourValueSetsTheDrawingColour() {
    QCOMPARE(EvalInMain("color 255"), std::string());
    QCOMPARE(DrawColor, 255);
    EvalInMain("color -1");
    QCOMPARE(DrawColor, -1);
    EvalInMain("color 0");
    QCOMPARE(DrawColor, 0);
    // The inner call returns yellow's number, which the outer call then takes as a value to set.
    EvalInMain("color [color yellow]");
    QCOMPARE(DrawColor, 5636095);
    EvalInMain("color yellow");  // a name only gives its value
    EvalInMain("color +1");
    QCOMPARE(DrawColor, 5636095);
  }

  void missingParameters_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("color")
        << "color"
        << "Missing parameter from color, use like color <name> or color <color>";
    QTest::newRow("cga") << "cga"
                         << "Missing parameter from cga, use like cga <color number>";
    QTest::newRow("rgb") << "rgb 1 2"
                         << "Missing parameter from rgb, use like rgb <red> <green> <blue>";
    QTest::newRow("red") << "red"
                         << "Missing parameter from red, use like red <color>";
    QTest::newRow("green") << "green"
                           << "Missing parameter from green, use like green <color>";
    QTest::newRow("blue") << "blue"
                          << "Missing parameter from blue, use like blue <color>";
  }
  void missingParameters() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    // The try block catches the error, so reflect error can return its message as the result.
    QCOMPARE(QString::fromStdString(EvalInMain("try {" + code.toStdString() + "} {reflect error}")),
             message);
  }

  void theyFollowTheStandardFunctionsAndReachTheJail() {
    // The list is matched in order up to its end, so a function added or moved there changes this
    // text.
    QVERIFY(QString::fromStdString(EvalInMain("reflect funcs"))
                .endsWith("watch clear width height color cga rgb red green blue canvas line rect "
                          "box oval disc text beep process confirm message on timer"));
    QCOMPARE(EvalInMain("jaileval {rgb 1 2 3}"), std::string("197121"));
    QCOMPARE(EvalInMain("jaileval clean {reflect has-func rgb}"), std::string());
    // The error is the jailed runtime's: it stays inside the jail.
    QCOMPARE(EvalInMain("set r [jaileval {try {rgb} {reflect error}}]"),
             std::string("Missing parameter from rgb, use like rgb <red> <green> <blue>"));
    QCOMPARE(EvalInMain("jaileval {rgb}; set after fine"), std::string("fine"));
  }
};

QTEST_MAIN(TestColors)
#include "tst_colors.moc"
