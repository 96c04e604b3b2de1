// Parsed forms of code texts, kept beside a value's bytes so that code run again is not
// read again. A form records what the parser would do with the text, step by step:
// which words and parts it would read, where its read position would stand whenever the
// evaluator or a native could look at it, and where it would give up on a stray closer.
// Evaluating a form replays that record and substitutes exactly as the parser would at
// the same points; nothing in a form depends on variables, functions or a runtime.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mox.h"

struct MoxCodeForm;

// The tier's program of a bracket (tier/pure_calls.cpp), private to it.
struct MoxPureBracket;
struct MoxPureBracketFree {
  void operator()(MoxPureBracket* program) const;
};
using MoxPureBracketPtr = std::unique_ptr<MoxPureBracket, MoxPureBracketFree>;

// FindLocalVariable and FindVariable of a name known to hold no zero byte, inline: the
// evaluator looks names up in every new call's environment.
inline MoxVar* MoxFindNamedVariable(const MoxEnv* env, std::string_view name) {
  if (env->vars.size() > kMoxScannedVariables)
    return static_cast<MoxVar*>(MoxHashMap::Get(&env->varMap, name));
  // Names are short and mostly differ in length or first byte: those decide before any
  // comparison of the rest.
  const std::size_t size = name.size();
  if (size == 0) return nullptr;
  for (std::size_t i = env->vars.size(); i-- > 0;) {
    const std::string& held = env->vars[i]->name;
    if (held.size() != size || held[0] != name[0]) continue;
    std::size_t k = 1;
    while (k < size && held[k] == name[k]) ++k;
    if (k == size) return env->vars[i].get();
  }
  return nullptr;
}

inline MoxVar* MoxFindVisibleVariable(const MoxRuntime* runtime, const MoxEnv* env,
                                      std::string_view name) {
  MoxVar* var = MoxFindNamedVariable(env, name);
  if (!var && env != runtime->rootEnv) var = MoxFindNamedVariable(runtime->rootEnv, name);
  return var;
}

// A new variable of `target` (the name must be a non-empty text without zero bytes); null
// with the allocation noted when it cannot be made.
MoxVar* MoxCreateVariable(MoxEnv* target, std::string_view name, MoxValuePtr value);

// What assigning VALUE to the variable NAME does once the callbacks have had their say and
// before any watch code runs, for the evaluator's own assignments: the variable NAME found
// (`var`; null: none) takes the value, or a new variable of `target` is made with it,
// which `var` then names (null when it cannot be made, the allocation noted).
inline __attribute__((always_inline)) void MoxStoreVariable(MoxEnv* target, MoxVar*& var,
                                                            const MoxValue* name,
                                                            MoxValuePtr value) {
  if (var)
    var->value = std::move(value);
  else
    var = MoxCreateVariable(target, MoxValue::TextView(name), std::move(value));
}

// The loop variable of "foreach", assigned as a local on every pass. The variable found
// last is assigned directly while no variable has been created here or in the root since
// (the name then finds it again), and no watch code or callback could see the assignment.
class MoxLoopVariable {
 public:
  MoxLoopVariable(MoxRuntime* runtime, std::string_view name) : runtime_(runtime), name_(name) {}
  void Assign(const MoxValue* value);

 private:
  MoxRuntime* runtime_;
  std::string_view name_;
  MoxVar* var_ = nullptr;
  uint64_t envStamp_ = 0, rootStamp_ = 0;
};

// The variable a plain name found from one environment, remembered while neither that
// environment nor the root has gained a variable since (their stamps are unchanged).
struct MoxVarCache {
  uint64_t envStamp = 0;
  uint64_t rootStamp = 0;
  // The environment's shape then (MoxEnvRecord::shape), and where the name found a variable of
  // the environment itself, its place in `vars` (-1: `var` is the root's, or null).
  uint64_t shape = 0;
  int32_t place = -1;
  MoxVar* var = nullptr;  // null: the name found nothing
};

// One part of a word: literal bytes (bare, braced, or the escapes and text of a quote
// already resolved), a dollar reference, a bracketed command or a quoted part.
struct MoxFormPart {
  enum class Kind : uint8_t { Literal, Dollar, Bracket, Quoted };
  Kind kind = Kind::Literal;
  MoxValuePtr literal;                  // Literal
  uint32_t afterOpen = 0;               // Dollar: position after "$"
  uint32_t after = 0;                   // Dollar: after the name; Bracket: after "]"
  std::unique_ptr<MoxFormPart> name;    // Dollar: the word part that names the variable
  uint32_t start = 0, end = 0;          // Bracket: the bracketed text
  std::unique_ptr<MoxCodeForm> inner;   // Bracket: its form, null when the text is empty
  std::vector<MoxFormPart> pieces;      // Quoted: literals, dollars and brackets in order
  // Dollar with a literal name: the command text last built for it, and the prefix it
  // was built with, so that "$x" does not build "set x" again while the prefix stays.
  mutable MoxValuePtr command;
  mutable std::string commandPrefix;
  // Dollar: the name is one plain word ("set NAME" reads as just those two words) and
  // not "global", so that while the prefix is "set " and "set" is the standard native
  // the reference is a plain variable read.
  bool plainName = false;
  mutable MoxVarCache var;  // Dollar with a plain name: what the name found last
  // Bracket: its program of the tier (tier/pure_calls.h), made when first asked for, and
  // whether it may run under the runtime epoch `tierEpoch`.
  mutable MoxPureBracketPtr tier;
  mutable uint64_t tierEpoch = 0;
  mutable bool tierReady = false;
};

struct MoxFormWord {
  std::vector<MoxFormPart> parts;
  bool abandon = false;  // after its parts the parser meets a stray closer
  // The word is this one literal (and no stray closer follows): it can be lent as it is.
  const MoxValue* literal = nullptr;
  // The word's parts, or the pieces of its one quoted part, when there are several (at
  // most kMoxMostJoined) and each is a literal or a plain read: while the reads are plain
  // the word is their bytes joined. (The parts' own storage: it stays where it is when
  // the form's vectors move.)
  const MoxFormPart* joined = nullptr;
  uint32_t joinedCount = 0;
};

constexpr std::size_t kMoxMostJoined = 16;
// The most words of a command of simple words (MoxFormCommand::simpleWords).
constexpr std::size_t kMoxSimpleWords = 8;

// One pass of the evaluation loop: the read position it polls at, the command's words,
// where the parser stands after them and after the separators that follow.
struct MoxFormCommand {
  uint32_t start = 0;
  std::vector<MoxFormWord> words;
  bool abandon = false;  // the last word ends at a stray closer: the rest is given up
  // "set NAME $NAME..." where the rest of the last word is literals and plain reads of
  // other names: the variable may grow in place (see RunGrowingSet).
  bool growsVariable = false;
  // The first word is one literal part: the function it names may be remembered.
  bool literalName = false;
  mutable uint64_t functionEpoch = 0;  // the MoxRuntime::epoch `function` was found in
  mutable MoxFunc* function = nullptr;      // what the name found then (null: nothing)
  // Commands the evaluator runs itself while their name finds the standard native:
  // "set NAME VALUE", "inc NAME [AMOUNT]" and "append NAME ITEMS..." with a plain literal
  // NAME, "expr WORD", "return WORD", "list ...", and "if", "while" and "for" of literal
  // words (their codes and conditions run as the natives run them, see MoxRunLoop).
  enum class Fast : uint8_t { None, Set, Inc, Expr, Append, Return, List, If, While, For };
  Fast fast = Fast::None;
  // Inc: the standard native the name must find for the evaluator to add to the variable
  // itself ("inc", or "dec", which subtracts).
  MoxStandardNative adding = MoxStandardNative::Inc;
  mutable MoxVarCache var;  // Fast: what NAME found last
  // Set and Return whose last word is one bracketed "expr WORD" with a literal WORD: that
  // bracket part (the value may then be computed without making the bracket's result).
  const MoxFormPart* valueExpression = nullptr;
  // Its expression turned out to substitute more than plain reads: the value is then
  // always made the usual way.
  mutable bool valueExpressionSubstitutes = false;
  // Set, Inc and Append of three words and Return of two whose last word is one bracketed
  // code (valueExpression aside): that bracket part, whose value is all the command waits
  // for once the other words, all literals, are lent.
  const MoxFormPart* valueBracket = nullptr;
  // Any of valueExpression, simpleArguments and valueBracket: the evaluator may run it
  // itself.
  bool own = false;
  // Set, Inc and Append whose words after NAME (one at most), and Return whose word, are
  // each a literal or a plain "$NAME": the values they stand for are all there is to them.
  // List whose words are all literals: nothing to it but its result. If of three or four
  // literal words, the condition not "not".
  bool simpleArguments = false;
  // At most kMoxSimpleWords words, the first a literal, each of one part (see
  // RunBracketCall).
  bool simpleWords = false;
  uint32_t end = 0;
  uint32_t next = 0;
};

// Whether an Inc command subtracts ("dec").
inline bool MoxDecreases(const MoxFormCommand& command) {
  return command.adding == MoxStandardNative::Dec;
}

struct MoxCodeForm {
  uint32_t first = 0;  // position after the leading blanks and comments
  std::vector<MoxFormCommand> commands;
  // The code's one command with words, when it is the last and only empty passes (a
  // leading line end) come before it: what running the code amounts to.
  const MoxFormCommand* lone = nullptr;
  // No command has words (the code holds only blanks, line ends and comments): running
  // it does nothing.
  bool idle = false;
};

// A text read as an expression, compiled: the operators the expression reader would apply
// to the operands it would find, as a program for a stack machine. Its operands are the
// numbers written in the text and the values of the substituted parts, which may stand in
// only while each reads as exactly one number operand (otherwise the substituted text is
// read afresh).
struct MoxExprStep {
  enum class Kind : uint8_t { Number, Slot, Binary, Unary };
  Kind kind = Kind::Number;
  uint8_t op = 0;       // Binary: the operator; Unary: its byte
  uint16_t slot = 0;    // Slot: which substituted part, in substitution order
  bool floating = false;
  bool errorIsSyntax = false;  // Binary: a failure here reads as "expression syntax error"
  int64_t integer = 0;  // Number
  double real = 0.0;    // Number
};

// The most substituted parts a compiled expression may have.
constexpr uint16_t kMoxMaxExprSlots = 32;

struct MoxExprForm {
  const MoxFormCommand* list = nullptr;  // the text's list form: what substitution runs
  std::vector<const MoxFormPart*> parts; // its substituted parts, in order
  uint16_t slots = 0;                    // substituted (non-literal) parts
  uint16_t depth = 0;                    // the deepest the operand stack goes
  bool plainReads = false;               // every substituted part is "$NAME" of a plain name
  // The program is one binary operator applied to two operands (slots or numbers), the
  // commonest expression: it is run without the stack machine's loop while both operands
  // are integers.
  bool twoOperands = false;
  // Every number written in the text is an integer: while the substituted operands are
  // integers too, the program runs on integers alone.
  bool integerNumbers = false;
  // A substituted operand was once no integer: the integer run is not tried again (the
  // general program handles integers as well).
  mutable bool floatingSeen = false;
  // Under the runtime epoch `lentEpoch`, every substituted part is a plain "$NAME" or a
  // bracket that the tier may run (MoxPureBracketReady), one bracket at least.
  mutable uint64_t lentEpoch = 0;
  mutable bool lentParts = false;
  std::vector<MoxExprStep> steps;
};

// Compiles the expression that substituting `list` gives; null when the compiled program
// could not stand for the text whatever the operands (a syntax error, a non-numeric
// operand, text after the expression, substituted parts that do not sit where one operand
// goes).
std::unique_ptr<MoxExprForm> MoxCompileExpression(const MoxFormCommand& list);
// An expression's value, before it becomes a text.
struct MoxExprResult {
  bool floating = false;
  int64_t integer = 0;
  double real = 0.0;
};
MoxValuePtr MoxExprResultValue(const MoxExprResult& result);
// The truth of the result's text (MoxValue::ToBoolean), without making an integer's text.
bool MoxExprResultTruth(const MoxExprResult& result);

// Runs a compiled expression over its substituted parts. Returns 0 when one of them does
// not read as a single number operand (the text must then be read), 1 with `result` set,
// or -1 after raising the expression's error; a quiet run raises nothing and returns 0
// instead.
int MoxRunExpression(MoxRuntime* runtime, const MoxExprForm& form, const MoxValue* const* slots,
                     MoxExprResult& result, bool quiet = false);
// The value of a program of one operator (MoxExprForm::twoOperands) on two integer
// operands that the integers compute at once; false, having raised nothing, otherwise.
bool MoxRunTwoIntegers(const MoxExprForm& form, const MoxValue* const* slots, int64_t& value);
// Reads a substituted expression text (what EvaluateExpression does after substituting);
// false after raising its error.
bool MoxReadExpressionText(MoxRuntime* runtime, const MoxValue* text, MoxExprResult& result);
// EvaluateExpression's truth for a condition: 1 or 0, or -1 after an error.
int MoxEvaluateCondition(MoxRuntime* runtime, const MoxValue* expression);

// The forms of one buffer: as code (with and without list mode, which nested
// evaluations inherit) and as a list. Each is built on its second use, so text run
// once costs no more than before, and once built it never changes while it may run.
// (Use counts stop at the recording; a failed recording is not tried again.)
// The items a list text reads as, held compactly: an item whose bytes stand in the text
// as they are (a bare word, the inside of braces) is a run of the text, the others (quoted
// words with escapes, words of several parts) have their bytes in `own`. Eight bytes an
// item beside its bytes, where values would take a handle and a buffer each.
struct MoxItems {
  struct Run {
    uint32_t offset;  // into the text, or into `own` when `length` has kOwn
    uint32_t length;
  };
  static constexpr uint32_t kOwn = 0x80000000u;
  std::vector<Run> runs;
  std::string own;
  // The text is what quoting the items writes, so appending to it may add to them.
  bool canonical = false;
  // Values of the items, kept so that an item used again (a row of a table read by index,
  // a number summed again) is the same value, with whatever forms and readings it gained.
  // Long items are kept from their first use. Short ones are made afresh until their list
  // has made twice as many of them as it has items, so that a list walked once or twice
  // keeps nothing and a list of millions of items costs a few bytes an item; a list read
  // again and again keeps them all.
  static constexpr uint32_t kKeptValue = 64;
  struct Made;                         // list_items.cpp
  mutable std::unique_ptr<Made> made;  // made on the first item kept
  // Kept on its text's forms (not read for one use), so that keeping the values of short
  // items can pay.
  bool lasting = false;
  mutable uint32_t madeAfresh = 0;  // short items made afresh
  MoxItems();
  ~MoxItems();

  uint32_t Count() const { return static_cast<uint32_t>(runs.size()); }
  // The bytes of item `i` of `text` (the text these items were read from), zero bytes
  // included.
  std::string_view Bytes(const MoxValue* text, uint32_t i) const {
    const Run run = runs[i];
    if (run.length & kOwn) return {own.data() + run.offset, run.length & ~kOwn};
    return {MoxValue::Data(text) + run.offset, run.length};
  }
  // Adds an item; false, the allocation noted, when the items would grow beyond the value
  // limit or cannot grow.
  bool AddRun(uint32_t offset, uint32_t length);
  bool AddOwn(std::string_view bytes);
};

// A new value of item `i`.
MoxValuePtr MoxItemValue(const MoxItems& items, const MoxValue* text, uint32_t i);

// Reads the text as a list into `items` (emptied first) when reading it substitutes
// nothing: true then, with the items or, after an interrupt or a failed allocation, with
// the error or the note of it. False when reading would substitute: MoxReadList must read
// it.
bool MoxReadItems(MoxRuntime* runtime, const MoxValue* text, MoxItems& items);

constexpr uint32_t kMoxValueFormsKind = 0x666f726d;  // "form"

struct MoxValueForms final : MoxCachedForm {
  MoxValueForms() { kind = kMoxValueFormsKind; }
  std::unique_ptr<MoxCodeForm> code[2];
  std::unique_ptr<MoxFormCommand> list;
  std::unique_ptr<MoxExprForm> expr;
  uint8_t codeUses[2] = {0, 0};
  uint8_t listUses = 0;
  bool codeFailed[2] = {false, false};  // the text cannot be recorded (too deep)
  bool listFailed = false;
  bool exprFailed = false;  // the text does not compile as an expression
  // The items reading the text as a list gives, for a text whose reading substitutes
  // nothing (it then gives the same items every time).
  std::unique_ptr<MoxItems> items;
  uint8_t itemsUses = 0;
  bool itemsUnsettled = false;  // reading the text substitutes: it must be read every time
  // Where the bytes came from (MoxRuntime::SetOrigin), kept in plain mode too.
  MoxOrigin origin;
};

// The use of a text on which its form is recorded (2, or 1 under MOX_RECORD_EAGERLY).
uint8_t MoxRecordOnUse();
void MoxSetRecordOnUse(uint8_t use);

// MoxRuntime::PlainMode, read inline.
extern std::atomic<bool> moxPlainMode;

// A new forms record for a value's buffer, in place of whatever form it held; null when it
// cannot be made.
MoxValueForms* MoxCreateForms(const MoxValue* value);

// The forms record of a value's buffer, created when missing; null for an empty value or
// in plain mode.
inline MoxValueForms* MoxFormsOf(const MoxValue* value) {
  if (!value || !value->buffer || moxPlainMode.load(std::memory_order_relaxed)) return nullptr;
  MoxCachedForm* cached = value->buffer->cache;
  if (cached && cached->kind == kMoxValueFormsKind) return static_cast<MoxValueForms*>(cached);
  return MoxCreateForms(value);
}

// Records `length` bytes of code as the evaluation loop would read them in the given
// mode; null when the nesting is too deep to record.
std::unique_ptr<MoxCodeForm> MoxRecordCode(MoxRuntime* runtime, const char* code,
                                           uint32_t length, bool ignoreEol);
// Records the single list-mode command that reading the text as a list parses.
std::unique_ptr<MoxFormCommand> MoxRecordList(MoxRuntime* runtime, const char* text,
                                              uint32_t length);

// The items a text reads as, from its forms (kept there on its second reading), or null
// when there are none: in plain mode, on a first reading, for a text whose reading
// substitutes. Borrowed from the text's buffer: valid while the text's bytes live unchanged.
const MoxItems* MoxListItems(MoxRuntime* runtime, const MoxValue* text);
// The items already kept on the text's forms, or null (always in plain mode): MoxListItems
// without counting a use. A text whose items are kept reads as them without substituting.
inline const MoxItems* MoxKeptItems(const MoxValue* text) {
  if (moxPlainMode.load(std::memory_order_relaxed)) return nullptr;
  const MoxBuffer* buffer = text ? text->buffer : nullptr;
  const MoxCachedForm* cached = buffer ? buffer->cache : nullptr;
  if (!cached || cached->kind != kMoxValueFormsKind) return nullptr;
  const auto* forms = static_cast<const MoxValueForms*>(cached);
  return forms->itemsUnsettled ? nullptr : forms->items.get();
}
// A list of new values of the items.
MoxListPtr MoxCopyList(MoxRuntime* runtime, const MoxItems& items, const MoxValue* text);

// Writes a list's quoted text (as MoxList::ToText with quoting writes it) an item at a
// time, noting where each item stands, so that the list a native makes is kept beside its
// text compactly for the next reader.
class MoxListWriter {
 public:
  // `keep`: whether the text keeps its items (false for a text only written).
  explicit MoxListWriter(bool keep = true);
  // Adds an item; a failed allocation is noted (Finish then gives what it can).
  void Add(std::string_view bytes);
  void Add(const MoxValue* item) { Add({MoxValue::Data(item), MoxValue::Length(item)}); }
  // The text, with its items kept beside it; null when it could not be made.
  MoxValuePtr Finish();

 private:
  MoxValuePtr text_;
  std::unique_ptr<MoxItems> items_;  // null when they cannot or need not be kept
  bool first_ = true;
};
// Reads the text as a list afresh (SubstituteToList without the kept items).
MoxListPtr MoxReadList(MoxRuntime* runtime, const MoxValue* text);

// The items of a list text, for a native that reads them while it holds the text: kept
// ones, or read now, compactly when reading substitutes nothing.
class MoxListReader {
 public:
  MoxListReader(MoxRuntime* runtime, const MoxValue* text);
  uint32_t Count() const;
  // Item `i` (below Count): its bytes, zero bytes included, and a new value of them.
  std::string_view Bytes(uint32_t i) const;
  MoxValuePtr Value(uint32_t i) const;

 private:
  MoxValue text_;                   // holds the bytes, which the items' runs are runs of
  const MoxItems* items_ = nullptr;  // kept or read_
  std::optional<MoxItems> read_;     // made only for a text that keeps no items
  MoxListPtr list_;  // the words, when reading the text substitutes
};

// "append NAME ITEMS..." done in place when the variable's text is the quoted form of its
// kept items and nothing but the variable holds it, nothing can see the assignment and the
// items read back as themselves: the items and their quoted text grow at the end, in time
// proportional to the items added. Returns the new text, or null to take the usual way.
MoxValuePtr MoxAppendInPlace(MoxRuntime* runtime, std::string_view name, uint32_t count,
                             const MoxValue* const* items);
// MoxAppendInPlace on the variable the name found (null: none): true when it was done,
// with the new text put into *text when `text` is given.
bool MoxAppendToVariable(MoxRuntime* runtime, MoxVar* var, uint32_t count,
                         const MoxValue* const* items, MoxValuePtr* text);

// A code or condition argument that a native runs on every pass of a loop, while the
// caller keeps the value alive. Its recorded or compiled form is looked up until it exists
// and then kept for the passes that follow.
struct MoxRepeatedCode {
  const MoxValue* code;
  bool keepResult = true;  // false: the caller drops what Run returns (which may be null)
  const MoxCodeForm* form = nullptr;
  bool formMode = false;  // the list mode the form was looked up in
  bool ownOnly = false;   // every command of the form with words may be the evaluator's own
  // EvaluateValue of the code at the current level; null for an empty result.
  MoxValuePtr Run(MoxRuntime* runtime);
};

struct MoxRepeatedCondition {
  const MoxValue* expression;
  const MoxExprForm* form = nullptr;
  // MoxEvaluateCondition of the expression.
  int Test(MoxRuntime* runtime);
};

// The passes of "while" and "for": while the condition holds (with `invert`, while it does
// not), the code runs, then the step when there is one. The step runs after every run of
// the code, even one that returned or failed, before the loop looks at the flags again.
// The loop stops after an error or a "return", and polls for an interrupt on every pass
// (a loop like "while 1 {}" runs no command at all). Returns the last pass's result.
MoxValuePtr MoxRunLoop(MoxRuntime* runtime, MoxRepeatedCondition& condition, bool invert,
                       MoxRepeatedCode& code, MoxRepeatedCode* step);
