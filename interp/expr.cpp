// The expression evaluator behind "expr" and the loop conditions: one recursive-descent
// pass over the substituted text, a routine per precedence level, integers and doubles.
//
// Choices where the language leaves room, made once here:
// - integer arithmetic wraps (it is computed in unsigned 64-bit); the most negative
//   integer "\" -1 is the most negative integer and "%" -1 is 0;
// - digits that overflow the integer or fraction accumulators wrap the same way;
// - shift counts are taken modulo 64;
// - a double that is not a number or lies outside the 64-bit range truncates to the most
//   negative integer;
// - nesting deeper than the stack allows ends with "too many nested evaluations".
#include <cmath>
#include <string>
#include <vector>

#include "alloc_state.h"
#include "forms.h"
#include "mox.h"
#include "mox_limits.h"
#include "stack_guard.h"
#include "text.h"

namespace {

enum ExprError {
  kNone = 0,
  kSyntax = 1,
  kInvalidTypes = 2,
  kDivisionByZero = 3,
  kNonNumeric = 4,
  kTooDeep = 5
};
enum ExprType { kInteger = 0, kFloating = 1 };

struct Operand {
  int64_t integer;
  double floating;
  int type;
};

struct Compiler;

struct ExprState {
  const char* text;
  uint32_t length;
  uint32_t position = 0;
  int64_t integer = 0;
  double floating = 0.0;
  int type = kInteger;
  int error = kNone;
  uint32_t groups = 0;           // parenthesised groups open at the position
  Compiler* compiler = nullptr;  // set while compiling: steps are written down, not run
};

enum Op {
  kMul,
  kDiv,
  kIntDiv,
  kMod,
  kAdd,
  kSub,
  kShl,
  kShr,
  kLt,
  kGt,
  kLe,
  kGe,
  kEq,
  kNe,
  kBitAnd,
  kBitOr,
  kAnd,
  kOr
};

unsigned char At(const ExprState& s, uint32_t position) {
  return position < s.length ? static_cast<unsigned char>(s.text[position]) : 0;
}

bool IsDigit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}

// Punctuation other than the bytes that may start an operand: after such a byte a single
// operator character is not read as an operator ("2**3" stops after the 2).
bool IsOperatorBlocking(unsigned char byte) {
  return MoxIsPunctuation(byte) && byte != '!' && byte != '~' && byte != '(' && byte != ')' &&
         byte != '-' && byte != '+';
}

void SkipBlanks(ExprState& s) {
  while (s.position < s.length && MoxIsBlank(At(s, s.position))) ++s.position;
}

int64_t Wrap(uint64_t value) {
  return static_cast<int64_t>(value);
}

// Truncation toward zero; what has no 64-bit value becomes the most negative integer.
int64_t Truncate(double value) {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

double AsDouble(const Operand& operand) {
  return operand.type == kFloating ? operand.floating : static_cast<double>(operand.integer);
}

int64_t AsInteger(const Operand& operand) {
  return operand.type == kFloating ? Truncate(operand.floating) : operand.integer;
}

bool IsZero(const Operand& operand) {
  return operand.type == kFloating ? operand.floating == 0.0 : operand.integer == 0;
}

void SetInteger(Operand& s, int64_t value) {
  s.type = kInteger;
  s.integer = value;
}

void SetFloating(Operand& s, double value) {
  s.type = kFloating;
  s.floating = value;
}

void SetInteger(ExprState& s, int64_t value) {
  s.type = kInteger;
  s.integer = value;
}

Operand Current(const ExprState& s) {
  return {s.integer, s.floating, s.type};
}

void SetCurrent(ExprState& s, const Operand& value) {
  s.integer = value.integer;
  s.floating = value.floating;
  s.type = value.type;
}

// `left op right`, left in `s`; an error leaves `s` as it was.
int Apply(Op op, const Operand& left, Operand& s) {
  const Operand right = s;
  if ((left.type != kInteger && left.type != kFloating) ||
      (right.type != kInteger && right.type != kFloating))
    return kInvalidTypes;
  if ((op == kDiv || op == kIntDiv || op == kMod) && IsZero(right)) return kDivisionByZero;
  const bool floating = left.type == kFloating || right.type == kFloating;
  const double l = AsDouble(left), r = AsDouble(right);
  const uint64_t li = static_cast<uint64_t>(left.integer),
                 ri = static_cast<uint64_t>(right.integer);
  switch (op) {
    case kMul:
      floating ? SetFloating(s, l * r) : SetInteger(s, Wrap(li * ri));
      break;
    case kDiv:
      SetFloating(s, l / r);
      break;
    case kIntDiv:
      if (floating)
        SetInteger(s, Truncate(std::trunc(l / r)));
      else
        SetInteger(s, right.integer == -1 ? Wrap(0 - li) : left.integer / right.integer);
      break;
    case kMod:
      if (floating)
        SetFloating(s, l - r * std::trunc(l / r));
      else
        SetInteger(s, right.integer == -1 ? 0 : left.integer % right.integer);
      break;
    case kAdd:
      floating ? SetFloating(s, l + r) : SetInteger(s, Wrap(li + ri));
      break;
    case kSub:
      floating ? SetFloating(s, l - r) : SetInteger(s, Wrap(li - ri));
      break;
    case kShl:
      SetInteger(s, Wrap(static_cast<uint64_t>(AsInteger(left)) << (AsInteger(right) & 63)));
      break;
    case kShr:
      SetInteger(s, AsInteger(left) >> (AsInteger(right) & 63));
      break;
    case kLt:
      SetInteger(s, floating ? l < r : left.integer < right.integer);
      break;
    case kGt:
      SetInteger(s, floating ? l > r : left.integer > right.integer);
      break;
    case kLe:
      SetInteger(s, floating ? l <= r : left.integer <= right.integer);
      break;
    case kGe:
      SetInteger(s, floating ? l >= r : left.integer >= right.integer);
      break;
    case kEq:
      SetInteger(s, floating ? l == r : left.integer == right.integer);
      break;
    case kNe:
      SetInteger(s, floating ? l != r : left.integer != right.integer);
      break;
    case kBitAnd:
      SetInteger(s, AsInteger(left) & AsInteger(right));
      break;
    case kBitOr:
      SetInteger(s, AsInteger(left) | AsInteger(right));
      break;
    case kAnd:
      SetInteger(s, !IsZero(left) && !IsZero(right));
      break;
    case kOr:
      SetInteger(s, !IsZero(left) || !IsZero(right));
      break;
  }
  return kNone;
}

// The common integer operators, as Apply computes them, with the result in `left`; false
// for the others (and for division, which may fail), which take Apply.
inline __attribute__((always_inline)) bool ApplyIntegers(Op op, int64_t& left, int64_t right) {
  const uint64_t l = static_cast<uint64_t>(left), r = static_cast<uint64_t>(right);
  switch (op) {
    case kAdd:
      left = Wrap(l + r);
      return true;
    case kSub:
      left = Wrap(l - r);
      return true;
    case kMul:
      left = Wrap(l * r);
      return true;
    case kLt:
      left = left < right;
      return true;
    case kGt:
      left = left > right;
      return true;
    case kLe:
      left = left <= right;
      return true;
    case kGe:
      left = left >= right;
      return true;
    case kEq:
      left = left == right;
      return true;
    case kNe:
      left = left != right;
      return true;
    case kMod:
      if (right == 0) return false;
      left = right == -1 ? 0 : left % right;
      return true;
    case kAnd:
      left = left != 0 && right != 0;
      return true;
    case kOr:
      left = left != 0 || right != 0;
      return true;
    default:
      return false;
  }
}

// The common operators on a double and a number, as Apply computes them, with the result
// in `left`; false for the others, which take Apply.
bool ApplyDoubles(Op op, Operand& left, const Operand& right) {
  const double l = AsDouble(left), r = AsDouble(right);
  switch (op) {
    case kAdd:
      SetFloating(left, l + r);
      return true;
    case kSub:
      SetFloating(left, l - r);
      return true;
    case kMul:
      SetFloating(left, l * r);
      return true;
    case kLt:
      SetInteger(left, l < r);
      return true;
    case kGt:
      SetInteger(left, l > r);
      return true;
    case kLe:
      SetInteger(left, l <= r);
      return true;
    case kGe:
      SetInteger(left, l >= r);
      return true;
    default:
      return false;
  }
}

// A unary operator applied to the operand in `s`.
void ApplyUnary(unsigned char op, Operand& s) {
  bool floating = s.type == kFloating;
  switch (op) {
    case '-':
      floating ? SetFloating(s, -s.floating)
               : SetInteger(s, Wrap(0 - static_cast<uint64_t>(s.integer)));
      break;
    case '~':
      SetInteger(s, ~(floating ? Truncate(s.floating) : s.integer));
      break;
    case '!':
      floating ? SetFloating(s, s.floating == 0.0 ? 1.0 : 0.0) : SetInteger(s, s.integer == 0);
      break;
    default:
      break;  // '+' changes nothing
  }
}

// Writes down the steps of a parse over a template text, in which each substituted part
// stands as the one-byte operand "1" at a known offset.
struct Compiler {
  std::vector<uint32_t> placeholders;  // offsets, ascending
  std::vector<MoxExprStep> steps;
  uint32_t consumed = 0;  // placeholders met as operands
  int depth = 0, deepest = 0;
  bool failed = false;

  void Push(const MoxExprStep& step) {
    steps.push_back(step);
    if (++depth > deepest) deepest = depth;
  }
  // An operand the reader took from [start, end).
  void Take(const ExprState& s, uint32_t start, uint32_t end) {
    MoxExprStep step;
    for (uint32_t k = 0; k < placeholders.size(); ++k) {
      if (placeholders[k] < start || placeholders[k] >= end) continue;
      // Only an operand that is the placeholder and nothing else may stand for a value.
      if (placeholders[k] != start || end != start + 1 || k != consumed) failed = true;
      ++consumed;
      step.kind = MoxExprStep::Kind::Slot;
      step.slot = static_cast<uint16_t>(k);
      Push(step);
      return;
    }
    step.floating = s.type == kFloating;
    step.integer = s.integer;
    step.real = s.floating;
    Push(step);
  }
  void Binary(Op op, bool errorIsSyntax) {
    MoxExprStep step;
    step.kind = MoxExprStep::Kind::Binary;
    step.op = static_cast<uint8_t>(op);
    step.errorIsSyntax = errorIsSyntax;
    steps.push_back(step);
    --depth;
  }
  void Unary(unsigned char op) {
    if (op == '+') return;
    MoxExprStep step;
    step.kind = MoxExprStep::Kind::Unary;
    step.op = op;
    steps.push_back(step);
  }
};

// Whether only blanks and the ")" of every open group follow the position. An operator
// that fails stops the reading right after its right operand, and each enclosing group's
// ")" check runs there: unless they all find their ")", the error reads as a syntax error.
bool ClosesEveryGroup(const ExprState& s) {
  ExprState rest = s;
  for (uint32_t open = s.groups; open > 0; --open) {
    SkipBlanks(rest);
    if (rest.position >= rest.length || At(rest, rest.position) != ')') return false;
    ++rest.position;
  }
  return true;
}

void Combine(ExprState& s, Op op, const Operand& left) {
  if (s.compiler) {  // the values are placeholders: nothing is computed, nothing can fail
    s.compiler->Binary(op, !ClosesEveryGroup(s));
    return;
  }
  Operand value = Current(s);
  if (int error = Apply(op, left, value)) {
    s.error = error;
    return;
  }
  SetCurrent(s, value);
}

// An operator recognised at the position: which one, and how many bytes it takes.
struct Recognised {
  Op op;
  uint32_t width;  // 0: none
};

// A one-byte operator counts only when no operator-blocking byte follows it.
bool Single(const ExprState& s, char byte) {
  return At(s, s.position) == static_cast<unsigned char>(byte) &&
         !IsOperatorBlocking(At(s, s.position + 1));
}

bool Double(const ExprState& s, const char* pair) {
  return At(s, s.position) == static_cast<unsigned char>(pair[0]) &&
         At(s, s.position + 1) == static_cast<unsigned char>(pair[1]);
}

Recognised Multiplicative(const ExprState& s) {
  if (Single(s, '*')) return {kMul, 1};
  if (Single(s, '/')) return {kDiv, 1};
  if (Single(s, '\\')) return {kIntDiv, 1};
  if (Single(s, '%')) return {kMod, 1};
  return {kMul, 0};
}

Recognised Additive(const ExprState& s) {
  if (Single(s, '+')) return {kAdd, 1};
  if (Single(s, '-')) return {kSub, 1};
  return {kAdd, 0};
}

Recognised Shift(const ExprState& s) {
  if (Double(s, "<<")) return {kShl, 2};
  if (Double(s, ">>")) return {kShr, 2};
  return {kShl, 0};
}

Recognised Relational(const ExprState& s) {
  if (Single(s, '<')) return {kLt, 1};
  if (Single(s, '>')) return {kGt, 1};
  if (Double(s, "<=")) return {kLe, 2};
  if (Double(s, ">=")) return {kGe, 2};
  return {kLt, 0};
}

Recognised Equality(const ExprState& s) {
  if (Double(s, "==")) return {kEq, 2};
  if (Double(s, "!=")) return {kNe, 2};
  return {kEq, 0};
}

Recognised BitAnd(const ExprState& s) {
  return Single(s, '&') ? Recognised{kBitAnd, 1} : Recognised{kBitAnd, 0};
}
Recognised BitOr(const ExprState& s) {
  return Single(s, '|') ? Recognised{kBitOr, 1} : Recognised{kBitOr, 0};
}
Recognised LogicalAnd(const ExprState& s) {
  return Double(s, "&&") ? Recognised{kAnd, 2} : Recognised{kAnd, 0};
}
Recognised LogicalOr(const ExprState& s) {
  return Double(s, "||") ? Recognised{kOr, 2} : Recognised{kOr, 0};
}

void FullExpression(ExprState& s);
void Unary(ExprState& s);

// A left-associative binary level over the next tighter one.
template <void (*Tighter)(ExprState&), Recognised (*Recognise)(const ExprState&)>
void Binary(ExprState& s) {
  Tighter(s);
  for (;;) {
    if (s.error) return;
    SkipBlanks(s);
    if (s.position >= s.length) return;
    Recognised found = Recognise(s);
    if (found.width == 0) return;
    Operand left = Current(s);
    s.position += found.width;
    Tighter(s);
    if (s.error) return;
    Combine(s, found.op, left);
  }
}

void ReadNumber(ExprState& s);

void Number(ExprState& s) {
  SkipBlanks(s);
  uint32_t start = s.position;
  ReadNumber(s);
  if (s.compiler) s.compiler->Take(s, start, s.position);
}

void ReadNumber(ExprState& s) {
  s.type = kInteger;
  uint64_t integer = 0, numerator = 0, denominator = 1;
  for (; s.position < s.length; ++s.position) {
    unsigned char byte = At(s, s.position);
    if (byte == '.') {
      if (s.type == kFloating) break;
      s.type = kFloating;
      continue;
    }
    if (!IsDigit(byte)) break;
    unsigned digit = byte - '0';
    if (s.type == kInteger) {
      integer = integer * 10 + digit;
    } else {
      numerator = numerator * 10 + digit;
      denominator *= 10;
    }
  }
  s.integer = Wrap(integer);
  if (s.type == kFloating)
    s.floating = static_cast<double>(s.integer) +
                 static_cast<double>(Wrap(numerator)) / static_cast<double>(Wrap(denominator));
}

void Primary(ExprState& s) {
  SkipBlanks(s);
  unsigned char byte = At(s, s.position);
  if (byte == '(') {
    ++s.position;
    ++s.groups;
    FullExpression(s);
    --s.groups;
    SkipBlanks(s);
    if (At(s, s.position) == ')' && s.position < s.length)
      ++s.position;
    else if (s.error != kTooDeep)
      s.error = kSyntax;
  } else if (IsDigit(byte)) {
    Number(s);
  } else {
    SetInteger(s, 1);
    s.error = kNonNumeric;
    if (s.compiler) s.compiler->failed = true;
  }
}

void Unary(ExprState& s) {
  if (MoxStackExhausted()) {
    s.error = kTooDeep;
    return;
  }
  SkipBlanks(s);
  unsigned char op = At(s, s.position);
  if (s.position >= s.length || s.error || (op != '-' && op != '+' && op != '~' && op != '!')) {
    Primary(s);
    return;
  }
  ++s.position;
  Unary(s);
  if (s.error) return;
  if (s.compiler) {
    s.compiler->Unary(op);
    return;
  }
  Operand value = Current(s);
  ApplyUnary(op, value);
  SetCurrent(s, value);
}

constexpr auto Level3 = Binary<Unary, Multiplicative>;
constexpr auto Level4 = Binary<Level3, Additive>;
constexpr auto Level5 = Binary<Level4, Shift>;
constexpr auto Level6 = Binary<Level5, Relational>;
constexpr auto Level7 = Binary<Level6, Equality>;
constexpr auto Level8 = Binary<Level7, BitAnd>;
constexpr auto Level9 = Binary<Level8, BitOr>;
constexpr auto Level10 = Binary<Level9, LogicalAnd>;
constexpr auto Level11 = Binary<Level10, LogicalOr>;

// A non-numeric operand ends the group there, and the group is worth 1.
void FullExpression(ExprState& s) {
  Level11(s);
  if (s.error == kNonNumeric) {
    s.error = kNone;
    SetInteger(s, 1);
  }
}

const char* Message(int error) {
  switch (error) {
    case kSyntax:
      return "expression syntax error";
    case kInvalidTypes:
      return "mixing invalid types in expression";
    case kDivisionByZero:
      return "division by zero in expression";
    case kTooDeep:
      return MOX_TOO_DEEP_MESSAGE;
    default:
      return nullptr;
  }
}

// How a whole text reads as one operand of the expression reader: a number (with the
// reader's own arithmetic), optionally after a minus that the reader takes as negation.
__attribute__((noinline)) void ClassifyOperand(MoxBuffer* buffer) {
  if (buffer->numbers & MOX_TEXT_PENDING) MoxValue::WritePendingText(buffer);
  const char* text = buffer->Bytes();
  uint32_t length = buffer->length;
  uint32_t sign = length > 0 && text[0] == '-' ? 1 : 0;
  buffer->numbers |= MOX_KNOWN_OPERAND;
  if (length <= sign || !IsDigit(static_cast<unsigned char>(text[sign]))) return;
  ExprState s{text + sign, length - sign};
  ReadNumber(s);
  if (s.position != s.length) return;
  Operand value = Current(s);
  if (sign) ApplyUnary('-', value);
  if (value.type == kInteger) {
    // The same digits and sign give ToInteger the same wrapped number.
    buffer->integer = value.integer;
    buffer->numbers |= MOX_OPERAND_INTEGER | MOX_KNOWN_INTEGER;
  } else {
    buffer->exprFloating = value.floating;
    buffer->numbers |= MOX_OPERAND_DOUBLE;
  }
}

inline __attribute__((always_inline)) bool OperandOf(const MoxValue* value, Operand& operand) {
  MoxBuffer* buffer = value ? value->buffer : nullptr;
  if (!buffer) return false;
  if (!(buffer->numbers & MOX_KNOWN_OPERAND)) ClassifyOperand(buffer);
  if (buffer->numbers & MOX_OPERAND_INTEGER) {
    operand = {buffer->integer, 0.0, kInteger};
    return true;
  }
  if (buffer->numbers & MOX_OPERAND_DOUBLE) {
    operand = {0, buffer->exprFloating, kFloating};
    return true;
  }
  return false;
}

void SetResult(const Operand& value, MoxExprResult& result) {
  result.floating = value.type == kFloating;
  result.integer = value.integer;
  result.real = value.floating;
}

// Operand stack and substituted parts a compiled program may use.
constexpr uint16_t kMaxCompiledDepth = 32;
constexpr uint16_t kMaxCompiledSlots = kMoxMaxExprSlots;  // MoxCompileExpression's limit
// Stack the reader may need for a program the compiler accepted; nearer the limit than
// this, the text is read, so that running out of stack ends it as it would anyway.
constexpr std::size_t kReaderStack = 64 * 1024;

}  // namespace

MoxValuePtr MoxExprResultValue(const MoxExprResult& result) {
  return result.floating ? MoxValue::FromDouble(result.real)
                         : MoxValue::FromInteger(result.integer);
}

bool MoxExprResultTruth(const MoxExprResult& result) {
  if (!result.floating) return result.integer != 0;
  MoxValuePtr text = MoxValue::FromDouble(result.real);  // "-0.000000" is true, for one
  return MoxValue::ToBoolean(text.get()) != 0;
}

bool MoxReadExpressionText(MoxRuntime* runtime, const MoxValue* text, MoxExprResult& result) {
  result = MoxExprResult();
  if (MoxValue::Length(text) == 0) return true;
  ExprState state{MoxValue::Data(text), MoxValue::Length(text)};
  FullExpression(state);
  if (const char* message = Message(state.error)) {
    MoxRuntime::RaiseError(runtime, message);
    return false;
  }
  SetResult(Current(state), result);
  return true;
}

std::unique_ptr<MoxExprForm> MoxCompileExpression(const MoxFormCommand& list) {
  if (list.abandon) return nullptr;
  // The template: the words joined as substitution joins them, each substituted part "1".
  std::string text;
  Compiler compiler;
  for (const MoxFormWord& word : list.words) {
    if (&word != &list.words.front()) text += ' ';
    for (const MoxFormPart& part : word.parts) {
      if (part.kind == MoxFormPart::Kind::Literal) {
        text.append(MoxValue::Data(part.literal.get()), MoxValue::Length(part.literal.get()));
      } else {
        compiler.placeholders.push_back(static_cast<uint32_t>(text.size()));
        text += '1';
      }
    }
  }
  if (text.empty() || compiler.placeholders.size() > kMaxCompiledSlots) return nullptr;
  ExprState state{text.data(), static_cast<uint32_t>(text.size())};
  state.compiler = &compiler;
  FullExpression(state);
  SkipBlanks(state);
  if (compiler.failed || state.error || state.position != state.length ||
      compiler.consumed != compiler.placeholders.size() || compiler.deepest > kMaxCompiledDepth)
    return nullptr;
  auto form = std::make_unique<MoxExprForm>();
  form->list = &list;
  form->slots = static_cast<uint16_t>(compiler.placeholders.size());
  form->depth = static_cast<uint16_t>(compiler.deepest);
  form->plainReads = true;
  for (const MoxFormWord& word : list.words) {
    for (const MoxFormPart& part : word.parts) {
      if (part.kind == MoxFormPart::Kind::Literal) continue;
      form->parts.push_back(&part);
      if (part.kind != MoxFormPart::Kind::Dollar || !part.plainName) form->plainReads = false;
    }
  }
  form->steps = std::move(compiler.steps);
  auto operand = [](const MoxExprStep& step) {
    return step.kind == MoxExprStep::Kind::Slot || step.kind == MoxExprStep::Kind::Number;
  };
  form->integerNumbers = true;
  for (const MoxExprStep& step : form->steps)
    if (step.kind == MoxExprStep::Kind::Number && step.floating) form->integerNumbers = false;
  form->twoOperands = form->steps.size() == 3 && operand(form->steps[0]) &&
                      operand(form->steps[1]) && form->steps[2].kind == MoxExprStep::Kind::Binary;
  return form;
}

namespace {

// An operand step's value; false when its slot does not hold one number operand.
inline __attribute__((always_inline)) bool StepOperand(const MoxExprStep& step,
                                                       const MoxValue* const* slots,
                                                       Operand& operand) {
  if (step.kind == MoxExprStep::Kind::Slot) return OperandOf(slots[step.slot], operand);
  operand = {step.integer, step.real, step.floating ? kFloating : kInteger};
  return true;
}

// The program on integers alone; false at the first operand that is no integer or operation
// the integers cannot do (the general way then runs it all).
bool RunOnIntegers(const MoxExprForm& form, const MoxValue* const* slots, MoxExprResult& result) {
  int64_t stack[kMaxCompiledDepth];
  uint32_t depth = 0;
  for (const MoxExprStep& step : form.steps) {
    switch (step.kind) {
      case MoxExprStep::Kind::Number:
        stack[depth++] = step.integer;
        break;
      case MoxExprStep::Kind::Slot: {
        Operand operand;
        if (!OperandOf(slots[step.slot], operand) || operand.type != kInteger) {
          form.floatingSeen = true;
          return false;
        }
        stack[depth++] = operand.integer;
        break;
      }
      case MoxExprStep::Kind::Unary: {
        int64_t& top = stack[depth - 1];
        if (step.op == '-')
          top = Wrap(0 - static_cast<uint64_t>(top));
        else if (step.op == '~')
          top = ~top;
        else if (step.op == '!')
          top = top == 0;
        break;
      }
      case MoxExprStep::Kind::Binary:
        --depth;
        if (!ApplyIntegers(static_cast<Op>(step.op), stack[depth - 1], stack[depth])) return false;
        break;
    }
  }
  result.floating = false;
  result.integer = stack[depth - 1];
  result.real = 0.0;
  return true;
}

}  // namespace

bool MoxRunTwoIntegers(const MoxExprForm& form, const MoxValue* const* slots, int64_t& value) {
  Operand left, right;
  if (!form.twoOperands || !StepOperand(form.steps[0], slots, left) ||
      !StepOperand(form.steps[1], slots, right) || left.type != kInteger ||
      right.type != kInteger ||
      !ApplyIntegers(static_cast<Op>(form.steps[2].op), left.integer, right.integer))
    return false;
  value = left.integer;
  return true;
}

int MoxRunExpression(MoxRuntime* runtime, const MoxExprForm& form, const MoxValue* const* slots,
                     MoxExprResult& result, bool quiet) {
  if (MoxStackWithin(kReaderStack)) return 0;
  if (form.twoOperands) {
    Operand left, right;
    if (!StepOperand(form.steps[0], slots, left) || !StepOperand(form.steps[1], slots, right))
      return 0;
    if (left.type == kInteger && right.type == kInteger &&
        ApplyIntegers(static_cast<Op>(form.steps[2].op), left.integer, right.integer)) {
      result.floating = false;
      result.integer = left.integer;
      result.real = 0.0;
      return 1;
    }
    // Anything else takes the general way below, which reads the operands again.
  } else if (form.integerNumbers && !form.floatingSeen && RunOnIntegers(form, slots, result)) {
    return 1;
  }
  // Operands are taken as the program reaches them; an error is raised only once every
  // part is known to be an operand (otherwise the text decides, error or not).
  Operand stack[kMaxCompiledDepth];
  uint32_t depth = 0;  // operands on the stack; the top one is stack[depth - 1]
  for (const MoxExprStep& step : form.steps) {
    switch (step.kind) {
      case MoxExprStep::Kind::Number:
        stack[depth++] = {step.integer, step.real, step.floating ? kFloating : kInteger};
        break;
      case MoxExprStep::Kind::Slot:
        if (!OperandOf(slots[step.slot], stack[depth++])) return 0;
        break;
      case MoxExprStep::Kind::Unary:
        ApplyUnary(step.op, stack[depth - 1]);
        break;
      case MoxExprStep::Kind::Binary: {
        Operand& left = stack[depth - 2];
        Operand& right = stack[depth - 1];
        --depth;
        if (left.type == kInteger && right.type == kInteger) {
          if (ApplyIntegers(static_cast<Op>(step.op), left.integer, right.integer)) break;
        } else if (ApplyDoubles(static_cast<Op>(step.op), left, right)) {
          break;
        }
        if (int error = Apply(static_cast<Op>(step.op), left, right)) {
          if (quiet) return 0;
          Operand unused;
          for (uint16_t k = 0; k < form.slots; ++k)
            if (!OperandOf(slots[k], unused)) return 0;
          MoxRuntime::RaiseError(runtime, Message(step.errorIsSyntax ? kSyntax : error));
          return -1;
        }
        left = right;
        break;
      }
    }
  }
  SetResult(stack[depth - 1], result);
  return 1;
}
