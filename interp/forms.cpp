// Recording code forms: the parser's walk over a text, with the same steps in the same
// order as evaluation takes them, written down instead of run.
#include "forms.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "alloc_state.h"
#include "parse_steps.h"
#include "stack_guard.h"
#include "text.h"

using moxparse::AtEndOfCommand;
using moxparse::ByteAt;
using moxparse::Escape;
using moxparse::ParseBare;
using moxparse::ParseBraced;
using moxparse::SkipToCloser;

namespace {

// An unset variable, an empty one and exactly "0" leave plain mode off. The comparison covers the
// whole string, so "00" or "no" turns it on.
bool PlainFromEnvironment() {
  const char* plain = std::getenv("MOX_PLAIN");
  return plain && *plain && std::strcmp(plain, "0") != 0;
}

// Forms are recorded on a text's second use; the tests set MOX_RECORD_EAGERLY to record
// them on the first, so that every text of a test script runs through its form.
uint8_t recordOnUse = std::getenv("MOX_RECORD_EAGERLY") ? 1 : 2;

// Points the runtime's parser at a text for the recording, with nothing allowed to run,
// and puts everything back after.
class RecordingPosition {
 public:
  // The members are initialised in the order they are declared, so position_ is built and both
  // flags are saved before the body overwrites the runtime's fields. The text is pointed at, not
  // copied, so its bytes must stay in place until the recording is over.
  RecordingPosition(MoxRuntime* runtime, const char* code, uint32_t length, bool ignoreEol)
      : position_(runtime),
        runtime_(runtime),
        parseOnly_(runtime->parseOnly),
        unterminated_(runtime->unterminated) {
    runtime->code = code;
    runtime->codeLength = length;
    runtime->head = 0;
    runtime->ignoreEol = ignoreEol;
    runtime->parseOnly = true;
  }
  // Puts back the two flags this class saved itself; position_ is destroyed after this body. It
  // runs on an exception too, so a recording that runs out of memory does not leave the runtime in
  // parse-only mode.
  ~RecordingPosition() {
    runtime_->parseOnly = parseOnly_;
    runtime_->unterminated = unterminated_;
  }
  RecordingPosition(const RecordingPosition&) = delete;
  RecordingPosition& operator=(const RecordingPosition&) = delete;

 private:
  moxparse::ParserPosition position_;
  MoxRuntime* runtime_;
  bool parseOnly_, unterminated_;
};

// Bytes that a bare word takes in whole and that mean nothing else anywhere in a word.
bool IsPlainNameByte(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' || byte == '.' ||
         byte == ':' || byte >= 0x80;
}

// Tells whether a name can be taken as written: a non-empty literal made up of plain name bytes.
// The word "global" is refused although its bytes would pass, and so is a literal whose text view
// does not span its full length. For example "a.b:1" passes and "a b" does not.
bool IsPlainName(const MoxFormPart& name) {
  if (name.kind != MoxFormPart::Kind::Literal) return false;
  std::string_view text = MoxValue::TextView(name.literal.get());
  if (text.empty() || text.size() != MoxValue::Length(name.literal.get()) || text == "global")
    return false;
  for (char byte : text)
    if (!IsPlainNameByte(static_cast<unsigned char>(byte))) return false;
  return true;
}

// Sets *text only when it returns true, and the view points into the word's own literal. It does
// not look at abandon, so callers rule out an abandoned command first.
bool IsLiteralWord(const MoxFormWord& word, std::string_view* text) {
  if (word.parts.size() != 1 || word.parts[0].kind != MoxFormPart::Kind::Literal) return false;
  *text = MoxValue::TextView(word.parts[0].literal.get());
  return true;
}

// Recognises a "set" whose new value starts with the variable's own old value, as in a value word
// with the parts $s and $t given to s. Such a command can be carried out by adding to the end of
// s.
bool GrowsVariable(const MoxFormCommand& command) {
  std::string_view set, name;
  if (command.abandon || command.words.size() != 3 || !IsLiteralWord(command.words[0], &set) ||
      set != "set" || !IsLiteralWord(command.words[1], &name) ||
      !IsPlainName(command.words[1].parts[0]))
    return false;
  const std::vector<MoxFormPart>& parts = command.words[2].parts;
  // A quoted value is a single Quoted part, so it fails the lower bound here. The first part has
  // to be a plain reference to the very variable being set, since otherwise the old value is not
  // the start of the new one.
  if (parts.size() < 2 || parts.size() > 8 || parts[0].kind != MoxFormPart::Kind::Dollar ||
      !parts[0].plainName || MoxValue::TextView(parts[0].name->literal.get()) != name)
    return false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const MoxFormPart& part = parts[i];
    if (part.kind == MoxFormPart::Kind::Literal) continue;
    // The later parts may not name the variable itself, as they would read it while it is being
    // extended: $s followed by $s is refused.
    if (part.kind != MoxFormPart::Kind::Dollar || !part.plainName ||
        MoxValue::TextView(part.name->literal.get()) == name)
      return false;
  }
  return true;
}

// Picks the shortcut by literal name and word count, the name itself included, so a "for" with
// four arguments has 5 words. The value and argument checks below index words on the strength of
// these counts, so a change to a count here has to be carried through to them.
MoxFormCommand::Fast FastKind(const MoxFormCommand& command) {
  std::string_view name, variable;
  if (command.abandon || command.words.empty() || !IsLiteralWord(command.words[0], &name))
    return MoxFormCommand::Fast::None;
  if (name == "list") return MoxFormCommand::Fast::List;
  if (name == "if" && (command.words.size() == 3 || command.words.size() == 4))
    return MoxFormCommand::Fast::If;
  if (name == "while" && command.words.size() == 3) return MoxFormCommand::Fast::While;
  if (name == "for" && command.words.size() == 5) return MoxFormCommand::Fast::For;
  // Keeps the reads of words[1] below within the vector; the kinds accepted above did not need it.
  if (command.words.size() < 2) return MoxFormCommand::Fast::None;
  if (name == "expr" && command.words.size() == 2) return MoxFormCommand::Fast::Expr;
  if (name == "return" && command.words.size() == 2) return MoxFormCommand::Fast::Return;
  // The kinds that follow write to a variable, so its name must be fixed when the form is
  // recorded. "set $n 5" gets no shortcut, because its target is known only at run time.
  if (!IsLiteralWord(command.words[1], &variable) || !IsPlainName(command.words[1].parts[0]))
    return MoxFormCommand::Fast::None;
  if (name == "set" && command.words.size() == 3) return MoxFormCommand::Fast::Set;
  if ((name == "inc" || name == "dec") && command.words.size() <= 3)
    return MoxFormCommand::Fast::Inc;
  if (name == "append" && command.words.size() >= 3) return MoxFormCommand::Fast::Append;
  return MoxFormCommand::Fast::None;
}

// The bracket part of a last word that is exactly "[expr WORD]" with a literal WORD.
const MoxFormPart* ValueExpression(const MoxFormCommand& command) {
  // Set has exactly 3 words and Return exactly 2, so the last word is the value in both cases.
  if (command.fast != MoxFormCommand::Fast::Set && command.fast != MoxFormCommand::Fast::Return)
    return nullptr;
  const MoxFormWord& word = command.words.back();
  if (word.abandon || word.parts.size() != 1 || word.parts[0].kind != MoxFormPart::Kind::Bracket)
    return nullptr;
  const MoxCodeForm* inner = word.parts[0].inner.get();
  // inner is null for an empty bracket. The single command inside has been through Command
  // already, so its fast kind and literal fields can be relied on here.
  if (!inner || inner->commands.size() != 1) return nullptr;
  const MoxFormCommand& expression = inner->commands[0];
  // The Expr kind guarantees two words, which makes words[1] valid. "set x [expr {1 + 2}]"
  // qualifies, while "set x [expr $e]" does not, as its word is no literal.
  if (expression.fast != MoxFormCommand::Fast::Expr || !expression.words[1].literal)
    return nullptr;
  return &word.parts[0];
}

// The bracket part of a last word that is one bracketed code, for the commands whose
// other words are literals (see MoxFormCommand::valueBracket).
const MoxFormPart* ValueBracket(const MoxFormCommand& command) {
  // The expression case takes precedence, so valueExpression must be filled in before this is
  // called, and at most one of the two pointers is set.
  if (command.valueExpression) return nullptr;
  switch (command.fast) {
    case MoxFormCommand::Fast::Set:
    case MoxFormCommand::Fast::Inc:
    case MoxFormCommand::Fast::Append:
      // "inc n" has no value word, and "append s a b" has more than one, so neither has a single
      // bracket to point at.
      if (command.words.size() != 3) return nullptr;
      break;
    case MoxFormCommand::Fast::Return:
      break;
    default:
      return nullptr;
  }
  const MoxFormWord& word = command.words.back();
  if (word.abandon || word.parts.size() != 1 || word.parts[0].kind != MoxFormPart::Kind::Bracket ||
      !word.parts[0].inner)
    return nullptr;
  return &word.parts[0];
}

// A word that is one literal or one plain "$NAME" reference.
bool IsSimpleArgument(const MoxFormWord& word) {
  if (word.literal) return true;
  return !word.abandon && word.parts.size() == 1 &&
         word.parts[0].kind == MoxFormPart::Kind::Dollar && word.parts[0].plainName;
}

// Decides whether the arguments can be had without running any nested code. "inc n" and "inc n
// $step" qualify; "append s a b" does not, because of its 4 words. The control commands need their
// conditions and bodies as literals.
bool SimpleArguments(const MoxFormCommand& command) {
  switch (command.fast) {
    case MoxFormCommand::Fast::Set:
    case MoxFormCommand::Fast::Append:
      return command.words.size() == 3 && IsSimpleArgument(command.words[2]);
    case MoxFormCommand::Fast::Inc:
      return command.words.size() == 2 || IsSimpleArgument(command.words[2]);
    case MoxFormCommand::Fast::Return:
      return IsSimpleArgument(command.words[1]);
    case MoxFormCommand::Fast::List:
      for (const MoxFormWord& word : command.words)
        if (!word.literal) return false;
      return true;
    case MoxFormCommand::Fast::If:
    case MoxFormCommand::Fast::While:
    case MoxFormCommand::Fast::For: {
      for (const MoxFormWord& word : command.words)
        if (!word.literal) return false;
      if (command.fast == MoxFormCommand::Fast::For) return true;
      // "not" (up to a zero byte) inverts the condition of "if" and "while": the natives
      // read that form.
      const MoxValue* first = command.words[1].literal;
      const char* text = MoxValue::Data(first);
      // A value of exactly three bytes makes text[3] the byte just past it, so this counts on Data
      // ending in a zero byte. "not" alone is refused, while "note" passes because its fourth byte
      // is 'e'.
      return !(MoxValue::Length(first) >= 3 && std::memcmp(text, "not", 3) == 0 && text[3] == 0);
    }
    default:
      return false;
  }
}

// MoxFormWord::joined of a word.
void NoteJoinedParts(MoxFormWord& word) {
  // Marks words that can be built by joining literals and plain variable values. A word that is
  // one quoted string is judged by its pieces: "a$b" in quotes gives a literal and a reference, so
  // joinedCount is 2. One bracket among the parts rules the word out.
  if (word.abandon || word.parts.empty()) return;
  const std::vector<MoxFormPart>* parts = &word.parts;
  if (parts->size() == 1 && (*parts)[0].kind == MoxFormPart::Kind::Quoted)
    parts = &(*parts)[0].pieces;
  if (parts->size() < 2 || parts->size() > kMoxMostJoined) return;
  for (const MoxFormPart& part : *parts)
    if (part.kind != MoxFormPart::Kind::Literal &&
        !(part.kind == MoxFormPart::Kind::Dollar && part.plainName))
      return;
  // Points into the vector's own storage, so the parts or pieces must not be added to or removed
  // once this is set.
  word.joined = parts->data();
  word.joinedCount = static_cast<uint32_t>(parts->size());
}

// A command passes when its name is literal and its other words are single parts of whatever kind,
// brackets included, up to the kMoxSimpleWords limit.
bool SimpleWords(const MoxFormCommand& command) {
  if (command.abandon || !command.literalName || command.words.size() > kMoxSimpleWords) return false;
  for (const MoxFormWord& word : command.words)
    if (!word.literal && (word.abandon || word.parts.size() != 1)) return false;
  return true;
}

// Walks the text by moving the runtime's head, so a RecordingPosition must be in force while it is
// used. Once failed_ is set it stays set and the loops wind down, leaving an incomplete result
// that the caller has to throw away.
class Recorder {
 public:
  explicit Recorder(MoxRuntime* runtime) : runtime_(runtime) {}
  bool failed() const { return failed_; }

  // The evaluation loop over the text the runtime points at.
  std::unique_ptr<MoxCodeForm> Code() {
    auto form = std::make_unique<MoxCodeForm>();
    MoxRuntime::SkipSpace(runtime_);
    form->first = runtime_->head;
    while (runtime_->head < runtime_->codeLength && !failed_) {
      form->commands.emplace_back();
      MoxFormCommand& command = form->commands.back();
      command.start = runtime_->head;
      Command(command);
      // Nothing after a stray closer is recorded, and the end and next offsets of this command are
      // not filled in.
      if (command.abandon) break;
      // Adjacent command ends are passed over together. Ends with blanks between them leave the
      // head on another end, so the next round records a command with no words and then moves on.
      MoxRuntime::SkipSpace(runtime_);
      while (AtEndOfCommand(runtime_)) ++runtime_->head;
      MoxRuntime::SkipSpace(runtime_);
      command.next = runtime_->head;
    }
    // A text with no words at all is idle, whether it gave no commands or just empty ones.
    form->idle = !failed_;
    for (const MoxFormCommand& command : form->commands)
      form->idle = form->idle && command.words.empty() && !command.abandon;
    if (!failed_ && !form->commands.empty() && !form->commands.back().words.empty()) {
      bool emptyBefore = true;
      for (std::size_t i = 0; i + 1 < form->commands.size(); ++i)
        emptyBefore = emptyBefore && form->commands[i].words.empty();
      // Set after the loop because adding to the vector can move its elements. The last command
      // must be the one that has words: an empty command after it leaves lone unset. An abandoned
      // command may be the lone one, since its word was added before the closer was met.
      if (emptyBefore) form->lone = &form->commands.back();
    }
    return form;
  }

  // One command: the words up to its end, or up to a stray closer.
  void Command(MoxFormCommand& command) {
    MoxRuntime::SkipSpace(runtime_);
    while (runtime_->head < runtime_->codeLength && !AtEndOfCommand(runtime_) && !failed_) {
      command.words.emplace_back();
      MoxFormWord& word = command.words.back();
      // Parts that touch belong to one word: "a"[f] gives a Quoted part and a Bracket part. The
      // word ends at a blank, a command end or the end of the text.
      for (;;) {
        uint32_t before = runtime_->head;
        MoxFormPart part = Word();
        // Without this test a byte that Word does not consume would keep the loop going for good.
        // Word also leaves the head alone when it gives up on stack or cost, so that case leaves
        // here too, and failed_ tells the two apart. The early return skips the derived fields
        // below.
        if (runtime_->head == before) {  // a stray closer
          word.abandon = command.abandon = true;
          return;
        }
        word.parts.push_back(std::move(part));
        if (runtime_->head >= runtime_->codeLength || failed_) break;
        unsigned char next = ByteAt(runtime_, runtime_->head);
        if (MoxIsEndOfCommand(next) || MoxIsBlank(next)) break;
      }
      MoxRuntime::SkipSpace(runtime_);
    }
    command.end = runtime_->head;
    // The derived fields build on one another, so their order matters: literal comes first, fast
    // before the value and argument checks, valueExpression before valueBracket, literalName
    // before simpleWords, and own last.
    for (MoxFormWord& word : command.words)
      if (word.parts.size() == 1 && word.parts[0].kind == MoxFormPart::Kind::Literal &&
          !word.abandon)
        word.literal = word.parts[0].literal.get();
    for (MoxFormWord& word : command.words) NoteJoinedParts(word);
    command.growsVariable = GrowsVariable(command);
    command.literalName = !command.words.empty() && command.words[0].parts.size() == 1 &&
                          command.words[0].parts[0].kind == MoxFormPart::Kind::Literal &&
                          !command.words[0].abandon;
    command.fast = FastKind(command);
    std::string_view name;
    // "dec" shares the Inc kind, so this field is what keeps the two commands apart.
    if (command.fast == MoxFormCommand::Fast::Inc && IsLiteralWord(command.words[0], &name) &&
        name == "dec")
      command.adding = MoxStandardNative::Dec;
    command.valueExpression = ValueExpression(command);
    command.valueBracket = ValueBracket(command);
    command.simpleArguments = SimpleArguments(command);
    command.simpleWords = SimpleWords(command);
    command.own = command.valueExpression || command.simpleArguments || command.valueBracket;
  }

 private:
  // A null value is taken as memory running out. The exception ends the recording and turns into a
  // null form in MoxRecordCode or MoxRecordList.
  static MoxFormPart Literal(MoxValuePtr value) {
    MoxFormPart part;
    part.literal = std::move(value);
    if (!part.literal) throw std::bad_alloc();
    return part;
  }

  MoxFormPart Word() {
    // A form takes some hundreds of bytes a word part, which count against the value limit:
    // a text whose form would go beyond it is read afresh each time instead.
    cost_ += sizeof(MoxFormPart) + sizeof(MoxFormWord) + sizeof(MoxValue) + sizeof(MoxBuffer);
    // Word calls itself through Dollar, and through Bracket by way of a nested recording, so
    // deeply nested text could use up the stack. The empty literal returned is a filler that goes
    // out with the failed form.
    if (MoxStackExhausted() || cost_ > MoxMaxLength()) {
      failed_ = true;
      return Literal(MoxValue::FromBytes(nullptr, 0));
    }
    MoxRuntime::SkipSpace(runtime_);
    switch (ByteAt(runtime_, runtime_->head)) {
      case '$':
        return Dollar();
      case '{':
        return Literal(ParseBraced(runtime_));
      case '[':
        return Bracket();
      case '"':
      case '\'':
        return Quoted();
      default:
        return Literal(ParseBare(runtime_));
    }
  }

  // The name is itself a word, so it can be bare, braced, bracketed or another reference, as in
  // $$x. The offsets on both sides of it are kept along with it.
  MoxFormPart Dollar() {
    MoxFormPart part;
    part.kind = MoxFormPart::Kind::Dollar;
    part.afterOpen = ++runtime_->head;
    part.name = std::make_unique<MoxFormPart>(Word());
    part.after = runtime_->head;
    part.plainName = IsPlainName(*part.name);
    return part;
  }

  MoxFormPart Bracket() {
    MoxFormPart part;
    part.kind = MoxFormPart::Kind::Bracket;
    // For "[f x]" at offset 0, start is 1 and end is 4, so the three bytes "f x" are recorded. An
    // empty "[]" has end equal to start and leaves inner null, which is not a failure.
    part.start = runtime_->head + 1;
    part.end = SkipToCloser(runtime_, '[', ']');
    part.after = runtime_->head;
    if (runtime_->interrupted) {  // heard while the closer was sought: the run is ending
      failed_ = true;
    } else if (part.end > part.start) {
      moxparse::CloserScope closers(runtime_, runtime_->code + part.start, part.end - part.start,
                                     '[', ']');
      // The nested call uses its own Recorder and moves the runtime to the inner text and back.
      // Offsets in the inner form therefore count from part.start, not from the start of the outer
      // text.
      part.inner = MoxRecordCode(runtime_, runtime_->code + part.start, part.end - part.start,
                                 false);
      // An inner code that cannot be recorded fails the outer form as well, so a null inner in a
      // finished form means an empty bracket.
      if (!part.inner) failed_ = true;
    }
    return part;
  }

  MoxFormPart Quoted() {
    MoxFormPart part;
    part.kind = MoxFormPart::Kind::Quoted;
    // The string closes at the same kind of quote that opened it; the other kind is ordinary text
    // inside. A string with no closing quote runs to the end of the text.
    char quote = runtime_->code[runtime_->head++];
    std::string text;  // literal bytes not yet added as a piece
    auto flush = [&] {
      if (text.empty()) return;
      part.pieces.push_back(Literal(MoxValue::FromBytes(text.data(), text.size())));
      text.clear();
    };
    while (runtime_->head < runtime_->codeLength && !failed_) {
      char byte = runtime_->code[runtime_->head];
      if (byte == '$' || byte == '[') {
        // The pending text must become a piece before the reference or bracket does, or the pieces
        // would be out of order.
        flush();
        part.pieces.push_back(byte == '$' ? Dollar() : Bracket());
      } else if (byte == '\\') {
        // The byte after the backslash is consumed here, so an escaped quote, '$' or '[' does not
        // reach the tests that would end the string or start a part.
        ++runtime_->head;
        if (runtime_->head >= runtime_->codeLength) break;  // a lone backslash at the end
        text.push_back(Escape(ByteAt(runtime_, runtime_->head)));
        ++runtime_->head;
      } else if (byte == quote) {
        ++runtime_->head;
        break;
      } else {
        text.push_back(byte);
        ++runtime_->head;
      }
    }
    flush();
    return part;
  }

  MoxRuntime* runtime_;
  bool failed_ = false;
  uint64_t cost_ = 0;  // bytes the form takes, roughly
};

}  // namespace

std::atomic<bool> moxPlainMode{PlainFromEnvironment()};

void MoxRuntime::SetPlainMode(bool plain) {
  // Relaxed order is enough because the flag is a lone switch and no other data is published
  // through it.
  moxPlainMode.store(plain, std::memory_order_relaxed);
}

bool MoxRuntime::PlainMode() {
  return moxPlainMode.load(std::memory_order_relaxed);
}

uint8_t MoxRecordOnUse() {
  return recordOnUse;
}

void MoxSetRecordOnUse(uint8_t use) {
  // Uses are counted from 1, so 0 is raised to 1, which records on the first use.
  recordOnUse = use < 1 ? 1 : use;
}

MoxValueForms* MoxCreateForms(const MoxValue* value) {
  auto* forms = new (std::nothrow) MoxValueForms;
  if (!forms) return nullptr;
  // Ownership passes to the value here, so the pointer returned is borrowed and must not be
  // deleted by the caller.
  MoxValue::SetCachedForm(value, std::unique_ptr<MoxCachedForm>(forms));
  return forms;
}

std::unique_ptr<MoxCodeForm> MoxRecordCode(MoxRuntime* runtime, const char* code,
                                           uint32_t length, bool ignoreEol) {
  try {
    RecordingPosition position(runtime, code, length, ignoreEol);
    Recorder recorder(runtime);
    std::unique_ptr<MoxCodeForm> form = recorder.Code();
    // Null stands for any recording given up: stack, cost, an interrupt or a failed inner code. A
    // stray closer is not among them; it gives a form whose last command is marked abandon.
    return recorder.failed() ? nullptr : std::move(form);
  } catch (const std::bad_alloc&) {
    return nullptr;  // the plain path reads the text instead
  }
}

std::unique_ptr<MoxFormCommand> MoxRecordList(MoxRuntime* runtime, const char* text,
                                              uint32_t length) {
  try {
    RecordingPosition position(runtime, text, length, true);
    Recorder recorder(runtime);
    auto command = std::make_unique<MoxFormCommand>();
    // One call reads the text as the words of a single command, with ends of line ignored. If the
    // walk stops at a command end, the rest is not recorded and command->end holds the place; next
    // is not set on this path.
    recorder.Command(*command);
    return recorder.failed() ? nullptr : std::move(command);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
