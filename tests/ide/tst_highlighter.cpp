// The MOX highlighter: what each byte of a text is shown as, by the parser's rules, and
// the incremental reading of a document.
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include "code_editor.h"
#include "highlighter.h"
#include "line_gutter.h"

namespace {

// One letter per character: . plain (a blank when the character is one), c comment,
// C command, b brace, k bracket, q quoted, e escape, v variable, n number; lines are
// joined by line breaks.
QString Mask(const QString& text) {
  // The numeric value of a range's kind indexes this string, so the letters must stand in the
  // order of the MoxSyntax values; a kind added there needs its letter at the same place here.
  static const char kLetters[] = ".cCbkqevn";
  // One state serves the whole text and carries an open comment, quote or brace from line to line,
  // so the lines must be passed in order.
  MoxHighlightState state;
  QStringList masks;
  for (const QString& line : text.split('\n')) {
    QString mask(line.size(), '.');
    for (int i = 0; i < line.size(); ++i)
      if (line[i] == ' ') mask[i] = ' ';
    // The ranges are written over the blanks, so a blank inside a coloured range takes that
    // range's letter: "# note" gives cccccc, while the blank in "print a" stays a blank.
    for (const MoxSyntaxRange& range : MoxHighlightLine(line, state))
      for (int i = range.start; i < range.start + range.length; ++i)
        mask[i] = QChar(kLetters[static_cast<int>(range.kind)]);
    masks << mask;
  }
  return masks.join('\n');
}

// The mask of a block of a highlighted document, from the formats it was given.
QString BlockMask(const QTextBlock& block) {
  QString mask(block.text().size(), '.');
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    for (int i = range.start; i < range.start + range.length; ++i)
      mask[i] = range.format == MoxSyntaxFormat(MoxSyntax::Comment) ? 'c' : 'x';
  return mask;
}

}  // namespace

class TestHighlighter : public QObject {
  Q_OBJECT
 private slots:
  // Each mask must have the length of its text, line by line, counted in characters after the
  // UTF-8 is decoded.
  void masks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");
    auto row = [](const char* name, const char* text, const char* mask) {
      QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(mask);
    };
    row("command, words, numbers", "print a 12 -3.5e2 x1 1e", "CCCCC . nn nnnnnn .. ..");
    row("a line comment", "# note", "cccccc");
    // The semicolon itself is plain, and the word after it is a command again.
    row("a semicolon ends a line comment", "# a; print x", "ccc. CCCCC .");
    row("# glued to a bare word is no comment", "print hello#world", "CCCCC ...........");
    row("# after a blank is one", "print hello #world", "CCCCC ..... cccccc");
    row("# right after a braced part is one", "print {a}#c", "CCCCC bCbcc");
    row("a block comment spans lines", "## one\ntwo } [\n## print x",
        "cccccc\nccccccc\ncc CCCCC .");
    row("### is a line comment", "### a\nprint x", "ccccc\nCCCCC .");
    row("braces hold code, and nest", "if {$a} {print {b c}}", "CC bvvb bCCCCC bC .bb");
    // The brace inside the quote closes the block, so the second quote mark opens a new quoted
    // part that takes in the rest, the last brace included.
    row("a brace ends where braces balance, in a quote too", "set x {a \"}\" b}",
        "CCC . bC qbqqqq");
    row("a backslash does not escape a brace", "set x {a\\}b", "CCC . bCCb.");
    row("brackets nest; only brackets count", "set x [index $l [inc i]]",
        "CCC . kCCCCC vv kCCC .kk");
    row("a quote with escapes and substitutions", "print \"a\\tb $x [length $y]!\"",
        "CCCCC qqeeqqvvqkCCCCCC vvkqq");
    row("single quotes, the other quote inside", "print 'say \"hi\"'", "CCCCC qqqqqqqqqq");
    row("a quote spans lines", "print \"one\ntwo\" x", "CCCCC qqqq\nqqqq .");
    // In the bare word the name runs on through "-", "$" and "." up to the blank, eight characters
    // in all; inside quotes it stops before the closing quote mark.
    row("a dollar name ends where a bare part ends", "print $b-c$d.e \"$x\"",
        "CCCCC vvvvvvvv qvvq");
    row("${...} names", "print ${a b} x", "CCCCC vvvvvv .");
    row("semicolons and line ends start commands", "a 1; b 2\nc", "C n. C n\nC");
    // Without the continuation, b would begin a new command and show as C.
    row("a continuation keeps the command going", "print a \\\nb", "CCCCC . .\n.");
    row("an escape before a closing quote", "print \"a\\\"b\" c", "CCCCC qqeeqq .");
    row("a comment inside braces", "func f {} {\n  # note\n  print x\n}",
        "CCCC . bb b\n  cccccc\n  CCCCC .\nb");
    // The two characters take two and three bytes in UTF-8 but one place each in the mask, so
    // ranges have to count characters, not bytes.
    row("non-ASCII text", "print \"\xc3\xa4\" \xe2\x82\xac", "CCCCC qqq .");
  }
  void masks() {
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QCOMPARE(Mask(text), mask);
  }

  // "^" marks the bracket asked about, "@" the one expected (none: no match).
  void matchingBrackets_data() {
    QTest::addColumn<QString>("marked");
    QTest::newRow("forward") << "if ^{$a@} {b}";
    QTest::newRow("forward, nested") << "^{a {b} [c] @}";
    QTest::newRow("backward") << "set x @[index $l [inc i]^]";
    // The lone "[" has no partner, so a search that counted both kinds of bracket would miss the
    // closing brace.
    QTest::newRow("braces count only braces") << "^{a \"[\" b @}";
    QTest::newRow("a backslash does not escape") << "^{a \\@}";
    QTest::newRow("across lines") << "func f {} ^{\n  print x\n@}";
    // The only closing brace belongs to the inner pair, which leaves the outer one open.
    QTest::newRow("no partner") << "print ^{a {b}";
    QTest::newRow("not a bracket") << "pr^int {x}";
  }
  void matchingBrackets() {
    QFETCH(QString, marked);
    // Both marks are taken out of the text, so a position drops by one when the other mark stands
    // before it. In "if ^{$a@} {b}" the marks are at 3 and 7; the brackets are then at 3 and 6 in
    // "if {$a} {b}".
    const auto caret = static_cast<int>(marked.indexOf('^'));
    const auto at = static_cast<int>(marked.indexOf('@'));
    const int asked = caret - (at >= 0 && at < caret ? 1 : 0);
    const int expected = at < 0 ? -1 : at - (caret < at ? 1 : 0);
    QString text = marked;
    text.remove('^').remove('@');
    QTextDocument document(text);
    // A line break counts as one position in the document, as it does in the string, so string
    // indexes serve as document positions across lines too.
    QCOMPARE(MoxMatchingBracket(&document, asked), expected);
  }

  void theEditorMarksTheCaretsLineAndTheBracketPair() {
    TCodeEditor editor;
    editor.mCode->setPlainText("print a\nif {$x} {print b}\n");
    QTextCursor caret(editor.mCode->document()->findBlockByNumber(1));
    caret.setPosition(caret.position() + 3);  // before "{$x}"
    editor.mCode->setTextCursor(caret);
    QList<int> bracketMarks;
    int lineMarks = 0;
    for (const QTextEdit::ExtraSelection& mark : editor.mCode->extraSelections()) {
      // The editor puts both kinds of mark in one list; the full-width property is what sets the
      // line's mark apart from those of the brackets.
      if (mark.format.property(QTextFormat::FullWidthSelection).toBool()) {
        ++lineMarks;
        QCOMPARE(mark.cursor.blockNumber(), 1);
      } else {
        bracketMarks << mark.cursor.selectionStart();
      }
    }
    QCOMPARE(lineMarks, 1);
    const int block = editor.mCode->document()->findBlockByNumber(1).position();
    // The list is compared in order, the bracket at the caret first. The second line starts at 8,
    // after "print a" and its line break, so the marks are at 11 and 14.
    QCOMPARE(bracketMarks, QList<int>({block + 3, block + 6}));
    // Away from brackets, only the line is marked.
    editor.mCode->moveCursor(QTextCursor::Start);
    QCOMPARE(editor.mCode->extraSelections().size(), 1);
  }

  void aLoadedFileIsColouredThroughout() {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mox");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# one\nprint two\nset x {3}\n");
    // Closing writes the buffered text out before LoadFile opens the same path.
    file.close();
    TCodeEditor editor;
    QVERIFY(LoadFile(&editor, path));
    auto* highlighter = editor.mCode->document()->findChild<TMoxHighlighter*>();
    QVERIFY(highlighter);
    // Part of the reading may be left to the event loop, which this test does not run, so the rest
    // is done here before the formats are looked at.
    highlighter->Finish();
    // These three lines each hold a comment or a command and so must have formats; the empty block
    // after the last line break has none to show and is left out.
    for (int line : {0, 1, 2})
      QVERIFY2(!editor.mCode->document()->findBlockByNumber(line).layout()->formats().isEmpty(),
               qPrintable(QString::number(line)));
  }

  void theGutterGrowsWithTheLineCount() {
    TCodeEditor editor;
    editor.resize(400, 300);
    auto* gutter = editor.mCode->findChild<QWidget*>("LineNumbers");
    QVERIFY(gutter);
    editor.mCode->setPlainText("a\nb");
    const int narrow = editor.mCode->GutterWidth();
    // The final line break adds an empty block, which makes 12346 lines: five digits against the
    // one digit measured before.
    editor.mCode->setPlainText(QString("x\n").repeated(12345));
    QVERIFY(editor.mCode->GutterWidth() > narrow);
    // The text area must begin exactly where the gutter ends, or the numbers would cover the text
    // or leave a gap.
    QCOMPARE(editor.mCode->viewport()->geometry().left(),
             editor.mCode->contentsRect().left() + editor.mCode->GutterWidth());
  }

  void theDocumentIsReadIncrementally() {
    QPlainTextEdit edit;
    QStringList lines;
    // The document has to be longer than the first slice, or nothing would be pending below.
    for (int i = 0; i < 20000; ++i) lines << QString("print %1 # line").arg(i);
    edit.setPlainText(lines.join('\n'));
    auto* highlighter = new TMoxHighlighter(edit.document());
    // A first slice is read at once; the rest waits for the event loop.
    QVERIFY(highlighter->Pending());
    QTRY_VERIFY_WITH_TIMEOUT(!highlighter->Pending(), 20000);
    QTextBlock last = edit.document()->lastBlock();
    QCOMPARE(BlockMask(last).right(6), QString("cccccc"));
    // Opening a block comment near the top re-reads what follows; closing it again
    // gives the lines their own colours back.
    QTextCursor cursor(edit.document()->findBlockByNumber(10));
    cursor.insertText("## ");
    highlighter->Finish();
    QCOMPARE(BlockMask(edit.document()->findBlockByNumber(500)),
             QString(edit.document()->findBlockByNumber(500).text().size(), 'c'));
    cursor.insertText("## ");
    highlighter->Finish();
    QTextBlock later = edit.document()->findBlockByNumber(500);
    // Here x stands for the command "print" and the last six characters are the line's own "#
    // line" comment.
    QCOMPARE(BlockMask(later).left(5), QString("xxxxx"));
    QCOMPARE(BlockMask(later).right(6), QString("cccccc"));
  }
};

QTEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
