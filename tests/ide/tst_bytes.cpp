// The byte helper: valid UTF-8 as characters, other bytes as placeholders, and an exact
// round trip.
#include <QtTest>

#include "bytes.h"

// Checks that converting bytes to editor text and back loses nothing, whether or not the bytes are
// valid UTF-8, and that a character cut off at the end of a buffer is measured correctly.
class TestBytes : public QObject {
  Q_OBJECT
 private slots:
  void everyByteRoundTrips() {
    std::string all;
    for (int b = 0; b < 256; ++b) {
      std::string one(1, static_cast<char>(b));
      QCOMPARE(MoxTextToBytes(MoxBytesToText(one)), one);
      all.push_back(static_cast<char>(b));
    }
    QCOMPARE(MoxTextToBytes(MoxBytesToText(all)), all);
    // In rising order no lead byte is followed by a continuation byte, so each of the 256 bytes
    // becomes one character.
    QCOMPARE(MoxBytesToText(all).size(), qsizetype(256));
  }
  void validUtf8ShowsAsCharacters() {
    QCOMPARE(MoxBytesToText("caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"),
             QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"));
    QCOMPARE(MoxTextToBytes(QString::fromUtf8("\xc2\xa0")), std::string("\xc2\xa0"));
  }
  void invalidBytesShowAsPlaceholders() {
    // These include cut-off sequences, an encoded surrogate, an overlong form and a value above
    // U+10FFFF.
    const std::string cases[] = {"\xc3",         "\xc3(",    "\xe2\x82",
                                 "\xed\xa0\x80", "\xc0\xaf", "\xf5\x80\x80\x80",
                                 "\xff\xfe",     "a\x80z"};
    for (const std::string& bytes : cases) {
      QString text = MoxBytesToText(bytes);
      // U+FFFD would not tell which byte it replaced.
      QVERIFY(!text.contains(QChar(0xFFFD)));
      QCOMPARE(MoxTextToBytes(text), bytes);
    }
    QCOMPARE(MoxBytesToText("\xc3").at(0).unicode(), 0xF7C3);
    // Text that encodes a placeholder itself is shown byte by byte, so it survives too.
    std::string placeholder = "\xef\x9e\x80";
    // The three bytes encode U+F780, the placeholder for byte 0x80; decoded as one character, they
    // would be written back as that single byte.
    QCOMPARE(MoxBytesToText(placeholder).size(), qsizetype(3));
    QCOMPARE(MoxTextToBytes(MoxBytesToText(placeholder)), placeholder);
  }
  void incompleteTail() {
    QCOMPARE(MoxIncompleteUtf8Tail("abc"), std::size_t{0});
    QCOMPARE(MoxIncompleteUtf8Tail("ab\xc3"), std::size_t{1});
    QCOMPARE(MoxIncompleteUtf8Tail("\xe2\x82"), std::size_t{2});
    QCOMPARE(MoxIncompleteUtf8Tail("\xf0\x9f\x98"), std::size_t{3});
    QCOMPARE(MoxIncompleteUtf8Tail("\xc3\xa9"), std::size_t{0});
    // 0xFF can never begin a character, so there is nothing to wait for.
    QCOMPARE(MoxIncompleteUtf8Tail("\xff"), std::size_t{0});
  }
};

QTEST_APPLESS_MAIN(TestBytes)
#include "tst_bytes.moc"
