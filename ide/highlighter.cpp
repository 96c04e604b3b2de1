/*
 * Colours a QTextDocument block by block. Each block keeps the parser state reached at its end,
 * and the next block is scanned from a copy of it, so blocks have to be done in order from the
 * first one changed. An edit widens the span to redo and a first batch runs at once; a
 * zero-interval timer takes the rest in slices. The work ends at the end of the text, or at a
 * block past the change whose end state came out as before. The colours go into the block layouts
 * and leave the text itself untouched.
 */
#include "highlighter.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <array>

#include "text.h"

namespace {

using State = MoxHighlightState;
using Kind = State::Kind;
using Mode = State::Mode;
using Frame = State::Frame;

// The parser's byte classes; every byte they name is ASCII.
bool IsEnd(char16_t c) {
  // The bound comes before the cast, which would drop the high byte: U+013B would otherwise pass
  // for ";" (0x3B).
  return c < 128 && MoxIsEndOfCommand(static_cast<unsigned char>(c));
}

bool IsBlank(char16_t c) {
  return c < 128 && MoxIsBlank(static_cast<unsigned char>(c));
}

bool IsSpecial(char16_t c) {
  return c < 128 && MoxIsSpecial(static_cast<unsigned char>(c));
}

// In these kinds the text is read as commands and words; in a quote or a "${...}" name it is plain
// content.
bool IsCode(Kind kind) {
  return kind == Kind::Code || kind == Kind::Brace || kind == Kind::Bracket;
}

bool IsDigit(QChar c) {
  return c >= '0' && c <= '9';
}

// A decimal number as a bare word may spell one: a sign, digits with at most one point,
// an exponent.
bool IsNumber(QStringView word) {
  // "-1.5e3" passes: a sign, two digits around a point, then an exponent of one digit. "." has no
  // digit, "1e" has no exponent digit, and "1.2.3" stops at its second point, short of the end.
  qsizetype i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  qsizetype digits = 0;
  bool point = false;
  for (; i < word.size(); ++i) {
    if (IsDigit(word[i])) {
      ++digits;
    } else if (word[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    qsizetype exponent = 0;
    while (i < word.size() && IsDigit(word[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == word.size();
}

// Scans one line, moving `state` from the line's start to its end in place. The frames are the
// open parts, the innermost last, and at least one has to be open, since Top reads the last
// without a check.
class LineScanner {
 public:
  LineScanner(const QString& line, State& state) : line_(line), state_(state) {}

  std::vector<MoxSyntaxRange> Run() {
    // The flag tells only whether this line ends in a continuation, so the value left by the line
    // before is cleared.
    state_.continued = false;
    const qsizetype length = line_.size();
    for (qsizetype i = 0; i < length;) i = Step(i);
    EndLine();
    return std::move(ranges_);
  }

 private:
  // Past the end this reads as a line break, so callers can look one or two places ahead without
  // checking the length.
  char16_t At(qsizetype i) const { return i < line_.size() ? line_[i].unicode() : u'\n'; }
  Frame& Top() { return state_.frames.back(); }

  void Emit(qsizetype start, qsizetype length, MoxSyntax kind) {
    if (length <= 0 || kind == MoxSyntax::Plain) return;
    // The steps mostly emit one character at a time; joining neighbours of a kind turns the four
    // steps over "# ab" into the single range 0, length 4.
    if (!ranges_.empty() && ranges_.back().kind == kind &&
        ranges_.back().start + ranges_.back().length == start) {
      ranges_.back().length += static_cast<int>(length);
      return;
    }
    ranges_.push_back({static_cast<int>(start), static_cast<int>(length), kind});
  }

  // The code around a part that has just ended: the word goes on or ends, but the
  // command's first word is behind.
  void PartEnded() {
    Frame& top = Top();
    if (IsCode(top.kind)) {
      top.mode = Mode::AfterPart;
      top.command = false;
    }
  }

  // A brace or bracket counted by every open part of its kind, whatever lies between:
  // the one it balances ends, with everything inside it. True when it ended one.
  bool Count(qsizetype i, char16_t c) {
    const bool brace = c == '{' || c == '}';
    if (!brace && c != '[' && c != ']') return false;
    auto counts = [brace](const Frame& f) {
      return brace ? f.kind == Kind::Brace || f.kind == Kind::BraceName : f.kind == Kind::Bracket;
    };
    // An opener only deepens the parts already open. False lets Step go on to the code that may
    // push a frame for it, which starts at depth 1 by itself.
    if (c == '{' || c == '[') {
      for (Frame& f : state_.frames)
        if (counts(f)) ++f.depth;
      return false;
    }
    std::size_t closed = state_.frames.size();
    for (std::size_t k = 0; k < state_.frames.size(); ++k) {
      Frame& f = state_.frames[k];
      if (!counts(f)) continue;
      // In "{a {b} c}" the outer brace is at 2 and the inner at 1 after the second opener. The
      // first closer makes them 1 and 0, so the inner one ends; the second brings the outer to 0.
      if (--f.depth == 0 && closed == state_.frames.size()) closed = k;
    }
    if (closed == state_.frames.size()) return false;
    // Read before the resize, which drops this frame and those above it.
    const bool name = state_.frames[closed].kind == Kind::BraceName;
    state_.frames.resize(closed);
    Emit(i, 1, name ? MoxSyntax::Variable : brace ? MoxSyntax::Brace : MoxSyntax::Bracket);
    // A pending escape or "$" may belong to a part just dropped: in {"\} the closer ends the
    // brace, and with it the quote and its backslash.
    escape_ = false;
    dollar_ = false;
    PartEnded();
    return true;
  }

  void Push(Kind kind, char16_t quote = 0) {
    Frame frame;
    frame.kind = kind;
    frame.quote = quote;
    // Depth 1 stands for the opener itself, which Count saw before this frame existed. A quote is
    // ended by its own character and takes no part in the counting.
    frame.depth = kind == Kind::Quote ? 0 : 1;
    state_.frames.push_back(frame);
  }

  // One step from `i`; returns where the next begins.
  qsizetype Step(qsizetype i) {
    const char16_t c = At(i);
    // Counting goes before everything else, so a closer inside a quote or a comment, or after a
    // backslash, still ends the brace or bracket it balances.
    if (Count(i, c)) return i + 1;
    switch (Top().kind) {
      case Kind::Quote:
        return QuoteStep(i, c);
      case Kind::BraceName:
        Emit(i, 1, MoxSyntax::Variable);
        return i + 1;
      default:
        return CodeStep(i, c);
    }
  }

  // After "$": the name is read as a word part, blanks before it skipped.
  qsizetype NameStep(qsizetype i, char16_t c) {
    // dollar_ stays set over the blank, so the next step looks for the name again.
    if (IsBlank(c) && !IsEnd(c)) return i + 1;
    dollar_ = false;
    if (c == '{') {
      Push(Kind::BraceName);
      Emit(i, 1, MoxSyntax::Variable);
      return i + 1;
    }
    // None of these starts a bare name. With -1 the caller handles the character as usual, dollar_
    // being off by now: in code, $"a b" goes on to open a quote.
    if (c == '[' || c == '"' || c == '\'' || c == '$' || IsEnd(c) || IsSpecial(c)) return -1;
    qsizetype end = i;
    while (end < line_.size() && !IsBlank(At(end)) && !IsSpecial(At(end))) ++end;
    Emit(i, end - i, MoxSyntax::Variable);
    PartEnded();
    return end;
  }

  qsizetype QuoteStep(qsizetype i, char16_t c) {
    if (escape_) {
      escape_ = false;
      Emit(i, 1, MoxSyntax::Escape);
      return i + 1;
    }
    if (dollar_) {
      if (qsizetype next = NameStep(i, c); next >= 0) return next;
    }
    if (c == Top().quote) {
      Emit(i, 1, MoxSyntax::Quoted);
      state_.frames.pop_back();
      PartEnded();
      return i + 1;
    }
    switch (c) {
      case '\\':
        escape_ = true;
        Emit(i, 1, MoxSyntax::Escape);
        return i + 1;
      case '$':
        dollar_ = true;
        Emit(i, 1, MoxSyntax::Variable);
        return i + 1;
      case '[':
        Push(Kind::Bracket);
        Emit(i, 1, MoxSyntax::Bracket);
        return i + 1;
      default:
        Emit(i, 1, MoxSyntax::Quoted);
        return i + 1;
    }
  }

  qsizetype CodeStep(qsizetype i, char16_t c) {
    Frame& top = Top();
    if (top.mode == Mode::LineComment) {
      if (!IsEnd(c)) {
        Emit(i, 1, MoxSyntax::Comment);
        return i + 1;
      }
      // The ending character is not used up here: it goes on to the switch below, where ";" makes
      // the next word a command again.
      top.mode = Mode::Space;
    } else if (top.mode == Mode::BlockComment) {
      // A run of "#" closes with its last two: in "###" the first is still comment text. An
      // opening "###" is different and starts a line comment.
      if (c == '#' && At(i + 1) == '#' && At(i + 2) != '#') {
        Emit(i, 2, MoxSyntax::Comment);
        top.mode = Mode::Space;
        return i + 2;
      }
      Emit(i, 1, MoxSyntax::Comment);
      return i + 1;
    }
    if (dollar_) {
      if (qsizetype next = NameStep(i, c); next >= 0) return next;
    }
    switch (c) {
      case '#':
        top.mode = At(i + 1) == '#' && At(i + 2) != '#' ? Mode::BlockComment : Mode::LineComment;
        if (top.mode == Mode::BlockComment) {
          Emit(i, 2, MoxSyntax::Comment);
          return i + 2;
        }
        Emit(i, 1, MoxSyntax::Comment);
        return i + 1;
      case '\\':
        if (IsEnd(At(i + 1))) {  // a continuation: the command goes on past the line ends
          qsizetype next = i + 1;
          while (next < line_.size() && IsEnd(At(next))) ++next;
          // Only a backslash with nothing but line ends after it reaches the next line; EndLine
          // then leaves `command` as it is, so the next line's first word counts as an argument
          // after "puts a \".
          if (next >= line_.size()) state_.continued = true;
          top.mode = Mode::Space;
          return next;
        }
        break;
      case ';':
      case '\r':
        top.command = true;
        top.mode = Mode::Space;
        return i + 1;
      case '{':
        // Set before Push, which puts another frame on top and may move this one in memory,
        // leaving `top` dangling.
        top.command = false;
        Push(Kind::Brace);
        Emit(i, 1, MoxSyntax::Brace);
        return i + 1;
      case '[':
        top.command = false;
        Push(Kind::Bracket);
        Emit(i, 1, MoxSyntax::Bracket);
        return i + 1;
      case '"':
      case '\'':
        top.command = false;
        Push(Kind::Quote, c);
        Emit(i, 1, MoxSyntax::Quoted);
        return i + 1;
      case '$':
        top.command = false;
        dollar_ = true;
        Emit(i, 1, MoxSyntax::Variable);
        return i + 1;
      case '}':
      case ']':  // a closer no open part takes: the rest of the text is given up
        return i + 1;
      default:
        break;
    }
    if (IsBlank(c)) {
      top.mode = Mode::Space;
      return i + 1;
    }
    // A bare part: up to a blank or a special byte ("#" and "\" are ordinary in it).
    qsizetype end = i;
    while (end < line_.size() && !IsBlank(At(end)) && !IsSpecial(At(end))) ++end;
    // The first word is a command even when it spells a number: in "12 12" only the second is a
    // Number.
    const MoxSyntax kind = top.command                                    ? MoxSyntax::Command
                           : IsNumber(QStringView(line_).mid(i, end - i)) ? MoxSyntax::Number
                                                                          : MoxSyntax::Plain;
    Emit(i, end - i, kind);
    top.command = false;
    top.mode = Mode::AfterPart;
    return end;
  }

  // The line break: it ends a command and a line comment in code, and is text in a quote
  // or a "${...}" name.
  void EndLine() {
    escape_ = false;
    dollar_ = false;
    Frame& top = Top();
    // A quote, a "${...}" name and a block comment go on unchanged into the next line.
    if (!IsCode(top.kind) || top.mode == Mode::BlockComment) return;
    top.mode = Mode::Space;
    if (!state_.continued) top.command = true;
  }

  const QString& line_;
  // Carries over to the next line, unlike the two flags below, which end with this one.
  State& state_;
  std::vector<MoxSyntaxRange> ranges_;
  bool escape_ = false;  // in a quote, the next byte is escaped
  bool dollar_ = false;  // after "$", before its name
};

// What a block keeps: the state after it.
struct BlockState : QTextBlockUserData {
  MoxHighlightState after;
};

}  // namespace

std::vector<MoxSyntaxRange> MoxHighlightLine(const QString& line, MoxHighlightState& state) {
  return LineScanner(line, state).Run();
}

QTextCharFormat MoxSyntaxFormat(MoxSyntax kind) {
  QTextCharFormat format;
  switch (kind) {
    case MoxSyntax::Plain:
      break;
    case MoxSyntax::Comment:
      format.setForeground(QColor(0x6a, 0x8a, 0x5a));
      format.setFontItalic(true);
      break;
    case MoxSyntax::Command:
      format.setForeground(QColor(0x1a, 0x3a, 0x8c));
      format.setFontWeight(QFont::Bold);
      break;
    case MoxSyntax::Brace:
      format.setForeground(QColor(0x8a, 0x2a, 0x8a));
      format.setFontWeight(QFont::Bold);
      break;
    case MoxSyntax::Bracket:
      format.setForeground(QColor(0xb0, 0x5a, 0x00));
      format.setFontWeight(QFont::Bold);
      break;
    case MoxSyntax::Quoted:
      format.setForeground(QColor(0xa0, 0x20, 0x20));
      break;
    case MoxSyntax::Escape:
      format.setForeground(QColor(0xd0, 0x60, 0x00));
      break;
    case MoxSyntax::Variable:
      format.setForeground(QColor(0x00, 0x80, 0x80));
      break;
    case MoxSyntax::Number:
      format.setForeground(QColor(0x20, 0x60, 0xd0));
      break;
  }
  return format;
}

TMoxHighlighter::TMoxHighlighter(QTextDocument* document) : QObject(document), document_(document) {
  // With single shot and no interval, each start gives one slice once the waiting events are
  // handled.
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TMoxHighlighter::Slice);
  connect(document, &QTextDocument::contentsChange, this, &TMoxHighlighter::Changed);
  // Takes the whole text as just added. The count includes the final block separator, so even an
  // empty document gets past the test for no change.
  Changed(0, 0, document->characterCount());
}

void TMoxHighlighter::Changed(int position, int removed, int added) {
  if (running_ || (removed == 0 && added == 0)) return;  // formats only: ours
  const int first = document_->findBlock(position).blockNumber();
  // The end of a change may be the end of the text, where no block starts.
  QTextBlock end = document_->findBlock(position + added);
  const int last = end.isValid() ? end.blockNumber() : document_->lastBlock().blockNumber();
  // With work waiting at block 40, a change in block 12 moves the start back to 12, and one in
  // block 60 leaves it at 40.
  next_ = next_ < 0 ? first : std::min(next_, first);
  changedTo_ = std::max(changedTo_, last);
  // What the typing touched shows at once; a long tail follows between events.
  if (!Run(200)) timer_.start();
}

void TMoxHighlighter::Slice() {
  QElapsedTimer clock;
  clock.start();
  while (!Run(500)) {
    // The clock is read only between batches of 500 blocks, so a slice can run past 15 ms by up to
    // one batch.
    if (clock.elapsed() >= 15) {
      timer_.start();
      return;
    }
  }
}

// Does all the waiting work before it returns, so the pending timer has nothing left to do.
void TMoxHighlighter::Finish() {
  while (!Run(100000)) {
  }
  timer_.stop();
}

// Does up to `budget` blocks from next_ on; true when nothing is left. A negative next_ means no
// work is waiting.
bool TMoxHighlighter::Run(int budget) {
  if (next_ < 0) return true;
  // Indexed by the value of MoxSyntax, so the size has to grow with the enumeration.
  static const std::array<QTextCharFormat, 9> kFormats = [] {
    std::array<QTextCharFormat, 9> formats;
    for (std::size_t k = 0; k < formats.size(); ++k)
      formats[k] = MoxSyntaxFormat(static_cast<MoxSyntax>(k));
    return formats;
  }();
  running_ = true;
  // Clears the flag on every way out, the early returns included; left set, it would make Changed
  // ignore later edits.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  QTextBlock block = document_->findBlockByNumber(next_);
  for (; block.isValid() && budget > 0; block = block.next(), --budget) {
    QTextBlock previous = block.previous();
    auto* before = previous.isValid() ? static_cast<BlockState*>(previous.userData()) : nullptr;
    // Without a kept state before it, as for the first block, a block starts from a fresh one.
    MoxHighlightState state = before ? before->after : MoxHighlightState{};
    const std::vector<MoxSyntaxRange> ranges = MoxHighlightLine(block.text(), state);
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(static_cast<qsizetype>(ranges.size()));
    for (const MoxSyntaxRange& range : ranges)
      formats.append({range.start, range.length, kFormats[static_cast<std::size_t>(range.kind)]});
    block.layout()->setFormats(formats);
    // Formats set on a layout do not show by themselves; this has the document lay out and paint
    // the block again.
    document_->markContentsDirty(block.position(), block.length());
    auto* kept = static_cast<BlockState*>(block.userData());
    // Compared before the new state overwrites the old. A block with no kept state is never the
    // same, so the work goes on past it.
    const bool same = kept && kept->after == state;
    if (!kept) {
      kept = new BlockState;
      // The block owns the data from here on and deletes it.
      block.setUserData(kept);
    }
    kept->after = std::move(state);
    // Past the change, a block that ends as it did leaves the rest as it was.
    if (same && block.blockNumber() >= changedTo_) {
      next_ = changedTo_ = -1;
      return true;
    }
  }
  if (!block.isValid()) {
    next_ = changedTo_ = -1;
    return true;
  }
  next_ = block.blockNumber();
  return false;
}
