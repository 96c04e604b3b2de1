// Syntax colours for MOX in the code editor, read by the parser's own rules: comments
// begin only where a word part may begin (so "a#b" is a word and "{x}#c" ends in a
// comment), "##" opens a block comment and "###" is a line comment, a semicolon ends a
// line comment, braced and bracketed parts end where their own kind of bracket balances
// (nothing else counts, not even quotes or backslashes), quotes span lines and take
// escapes, and "$" names run up to where a bare part ends. The text of braces is shown
// as code, as it mostly is (bodies, conditions), with its braces marked.
//
// The scanner is a pure function of a line and the state before it; TMoxHighlighter
// applies it to a document a slice at a time, so a long text never stops the editor.
#pragma once

#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTimer>
#include <cstdint>
#include <vector>

class QTextDocument;

enum class MoxSyntax : uint8_t {
  Plain,
  Comment,
  Command,   // the first word of a command
  Brace,     // "{" and "}" of a braced part
  Bracket,   // "[" and "]" of a bracketed part
  Quoted,    // a quoted part, its quotes included
  Escape,    // a backslash and the byte it escapes, in quotes
  Variable,  // "$" and the name it reads
  Number,
};

struct MoxSyntaxRange {
  int start = 0;
  int length = 0;
  MoxSyntax kind = MoxSyntax::Plain;
  bool operator==(const MoxSyntaxRange&) const = default;
};

// Where the scanner stands: the parts that are open, innermost last, over the code of
// the text itself (which is always open).
struct MoxHighlightState {
  enum class Kind : uint8_t { Code, Brace, Bracket, Quote, BraceName };
  // Where the scanner stands in a code: between words (where comments and continuations
  // count), right after a quoted, braced or bracketed part, or in a comment.
  enum class Mode : uint8_t { Space, AfterPart, LineComment, BlockComment };
  struct Frame {
    Kind kind = Kind::Code;
    char16_t quote = 0;   // Quote: the byte that closes it
    uint32_t depth = 0;   // Brace, Bracket, BraceName: how many are open
    bool command = true;  // code: the next word is a command's first
    Mode mode = Mode::Space;
    bool operator==(const Frame&) const = default;
  };
  std::vector<Frame> frames{Frame{}};
  bool continued = false;  // the line ended in a continuation backslash
  bool operator==(const MoxHighlightState&) const = default;
};

// The ranges of one line (without its line break) read from `state`, which becomes the
// state after the line break. Ranges are in order and do not overlap; Plain is left out.
std::vector<MoxSyntaxRange> MoxHighlightLine(const QString& line, MoxHighlightState& state);

// The format each kind is shown in.
QTextCharFormat MoxSyntaxFormat(MoxSyntax kind);

// Keeps a document's blocks highlighted. A change re-reads the blocks from the changed one
// on until the state after a block is what it was; long runs of blocks are read in slices
// between events, so typing and scrolling go on meanwhile.
class TMoxHighlighter : public QObject {
  Q_OBJECT
 public:
  explicit TMoxHighlighter(QTextDocument* document);
  // Reads every block that still waits, at once (for tests and callers that must see
  // the whole text coloured).
  void Finish();
  // Whether blocks still wait to be read.
  bool Pending() const { return next_ >= 0; }

 private:
  void Changed(int position, int removed, int added);
  void Slice();
  // Reads from block `next_` on for at most `budget` blocks; true when done.
  bool Run(int budget);
  QTextDocument* document_;
  QTimer timer_;
  int next_ = -1;         // the first block that waits, or -1
  int changedTo_ = -1;    // the last block a change touched: up to it, every block is read
  bool running_ = false;  // the document's change signals come from our own formats
};
