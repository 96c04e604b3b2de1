// SplitCommandLine and the "/run" switch.
#include <QtTest>

#include "command_line.h"

// Checks how a command line is cut into words and which words count as the run switch. The split
// rows travel through QTest as text and a vector of strings, and this declaration lets the test
// data carry that vector type.
Q_DECLARE_METATYPE(std::vector<std::string>)

class TestCommandLine : public QObject {
  Q_OBJECT
 private slots:
  void split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<std::string>>("expected");
    using V = std::vector<std::string>;
    QTest::newRow("empty") << "" << V{};
    QTest::newRow("plain") << "a.mox b.mox" << V{"a.mox", "b.mox"};
    QTest::newRow("blank runs") << "a.mox \t\r\n b.mox" << V{"a.mox", "b.mox"};
    QTest::newRow("trailing blanks") << "a.mox   " << V{"a.mox"};
    QTest::newRow("quoted space") << "\"my file.mox\" x" << V{"my file.mox", "x"};
    QTest::newRow("quotes inside") << "my\"big file\".mox" << V{"mybig file.mox"};
    QTest::newRow("empty quoted then blank") << "\"\" a.mox" << V{"", "a.mox"};
    // An empty word is kept when a blank ends it, as in the leading blank row, but dropped when
    // the text ends there.
    QTest::newRow("empty quoted at end") << "a.mox \"\"" << V{"a.mox"};
    QTest::newRow("unclosed quote") << "a \"b c  d" << V{"a", "b c  d"};
    QTest::newRow("backslash is ordinary") << "a\\\"b c\"" << V{"a\\b c"};
    QTest::newRow("leading blank") << " a" << V{"", "a"};
    QTest::newRow("high bytes") << QString::fromUtf8("caf\xc3\xa9.mox") << V{"caf\xc3\xa9.mox"};
  }
  void split() {
    QFETCH(QString, text);
    QFETCH(std::vector<std::string>, expected);
    // The string_view doesn't own its bytes, so the array needs a name to outlive the call.
    QByteArray bytes = text.toUtf8();
    QCOMPARE(SplitCommandLine(std::string_view(bytes.constData(), bytes.size())), expected);
  }
  void runSwitch() {
    // Letter case is ignored, but the whole word must match.
    for (const char* yes : {"/run", "/RUN", "/Run", "/rUn"}) QVERIFY2(IsRunSwitch(yes), yes);
    for (const char* no : {"run", "/runs", "-run", "/ru", "", "\"/run\""})
      QVERIFY2(!IsRunSwitch(no), no);
    // Quotes are removed before the comparison, so a quoted /run is the switch too.
    QVERIFY(IsRunSwitch(SplitCommandLine("\"/run\"").at(0)));
  }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
