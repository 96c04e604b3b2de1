// Control-flow and arithmetic natives: "expr", "inc", "dec", "if", "while", "for" and
// "rand". Code arguments run where the native is called, not at function level, so a
// "return" inside them ends the enclosing function.
#include <cmath>
#include <cstdint>

#include "forms.h"
#include "natives.h"

namespace {

// Whether the first word's text (up to a zero byte) is "not"; decided from the first four
// bytes, since every condition passes here.
bool IsNot(uint32_t argc, const MoxValue* const* argv) {
  if (argc == 0 || MoxValue::Length(argv[0]) < 3) return false;
  const char* text = MoxValue::Data(argv[0]);
  return text[0] == 'n' && text[1] == 'o' && text[2] == 't' && text[3] == 0;
}

// The truth of a condition: 1 or 0, or -1 after an error (the loop then ends at once).
int Test(MoxRuntime* runtime, const MoxValue* condition, bool invert) {
  int truth = MoxEvaluateCondition(runtime, condition);
  if (truth < 0 || runtime->errorState != MoxErrorState::None) return -1;
  return (truth != 0) != invert ? 1 : 0;
}

MoxValuePtr Run(MoxRuntime* runtime, const MoxValue* code) {
  return MoxRuntime::EvaluateValue(runtime, code, 0);
}

// inc and dec: the sum in double precision, written back as an integer when it is whole.
MoxValuePtr AddToVariable(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv,
                          double sign) {
  if (argc == 0) return nullptr;
  std::string_view name = MoxArgText(argc, argv, 0);
  MoxValuePtr value =
      MoxAddedValue(MoxRuntime::LookupVariable(runtime, name), argc > 1 ? argv[1] : nullptr, sign);
  MoxRuntime::AssignVariable(runtime, name, value.get(), MoxAssignMode::Visible);
  return value;
}

// A small generator of uniform 15-bit numbers, never seeded: every run draws the same
// sequence (xorshift64*, high bits).
thread_local uint64_t randState = 0x9E3779B97F4A7C15u;

unsigned Draw15() {
  randState ^= randState >> 12;
  randState ^= randState << 25;
  randState ^= randState >> 27;
  return static_cast<unsigned>((randState * 0x2545F4914F6CDD1Du) >> 49);
}

// The sum inc and dec write: in double precision, an integer when it is whole (finite with
// no fraction, what fmod(sum, 1.0) == 0 tells, without a call).
struct AddedSum {
  double sum;
  bool whole;
  int64_t integer;  // when whole
};

// ToDouble, with the reading a number's text keeps taken directly.
inline double DoubleOf(const MoxValue* value) {
  const MoxBuffer* buffer = value ? value->buffer : nullptr;
  return buffer && (buffer->numbers & MOX_KNOWN_DOUBLE) ? buffer->floating
                                                        : MoxValue::ToDouble(value);
}

AddedSum Add(const MoxValue* current, const MoxValue* amount, double sign) {
  const double augend = DoubleOf(current), addend = amount ? DoubleOf(amount) : 1.0;
  // Whole numbers below 2^52 add exactly: the sum is the one the doubles give.
  constexpr double kExact = 4503599627370496.0;
  if (std::fabs(augend) < kExact && std::fabs(addend) < kExact) {
    const auto a = static_cast<int64_t>(augend), b = static_cast<int64_t>(addend);
    if (static_cast<double>(a) == augend && static_cast<double>(b) == addend)
      return {augend + sign * addend, true, sign > 0 ? a + b : a - b};
  }
  double sum = augend + sign * addend;
  if (!(std::isfinite(sum) && std::trunc(sum) == sum)) return {sum, false, 0};
  return {sum, true,
          sum >= -9223372036854775808.0 && sum < 9223372036854775808.0 ? static_cast<int64_t>(sum)
                                                                       : INT64_MIN};
}

}  // namespace

MoxValuePtr MoxAddedValue(const MoxValue* current, const MoxValue* amount, double sign) {
  AddedSum added = Add(current, amount, sign);
  return added.whole ? MoxValue::FromInteger(added.integer) : MoxValue::FromDouble(added.sum);
}

bool MoxAddToValue(MoxValuePtr& target, const MoxValue* amount, double sign) {
  AddedSum added = Add(target.get(), amount, sign);
  if (added.whole && target) return MoxValue::SetInteger(target.get(), added.integer);
  MoxValuePtr value =
      added.whole ? MoxValue::FromInteger(added.integer) : MoxValue::FromDouble(added.sum);
  if (!value) return false;
  target = std::move(value);
  return true;
}

// expr PARTS...: the expression the arguments form, joined by spaces.
MOX_NATIVE(MoxNativeExpr) {
  if (argc == 0) return nullptr;
  if (argc == 1) return MoxRuntime::EvaluateExpression(runtime, argv[0]);
  MoxValuePtr joined = MoxJoinArguments(argc, argv);
  return MoxRuntime::EvaluateExpression(runtime, joined.get());
}

// inc NAME [AMOUNT]: adds to the variable and returns its new value.
MOX_NATIVE(MoxNativeInc) {
  return AddToVariable(runtime, argc, argv, 1.0);
}

// dec NAME [AMOUNT]: subtracts from the variable and returns its new value.
MOX_NATIVE(MoxNativeDec) {
  return AddToVariable(runtime, argc, argv, -1.0);
}

// if ["not"] CONDITION CODE [ELSE-CODE]: runs one of the codes.
MOX_NATIVE(MoxNativeIf) {
  if (argc == 0) return nullptr;
  bool invert = IsNot(argc, argv);
  uint32_t first = invert ? 1 : 0;
  if (argc < first + 2) return nullptr;
  int truth = Test(runtime, argv[first], invert);
  if (truth < 0) return nullptr;
  if (truth) return Run(runtime, argv[first + 1]);
  return argc > first + 2 ? Run(runtime, argv[first + 2]) : nullptr;
}

// while ["not"] CONDITION CODE: runs the code while the condition holds.
MOX_NATIVE(MoxNativeWhile) {
  if (argc == 0) return nullptr;
  bool invert = IsNot(argc, argv);
  uint32_t first = invert ? 1 : 0;
  if (argc < first + 2) return nullptr;
  MoxRepeatedCondition condition{argv[first]};
  MoxRepeatedCode code{argv[first + 1], !runtime->resultDropped};
  return MoxRunLoop(runtime, condition, invert, code, nullptr);
}

// for INIT CONDITION STEP CODE: runs the code while the condition holds, each run
// followed by the step.
MOX_NATIVE(MoxNativeFor) {
  if (argc < 4) return nullptr;
  const bool keep = !runtime->resultDropped;  // before the first code runs
  Run(runtime, argv[0]);
  MoxRepeatedCondition condition{argv[1]};
  MoxRepeatedCode step{argv[2], false};
  MoxRepeatedCode code{argv[3], keep};
  return MoxRunLoop(runtime, condition, false, code, &step);
}

// rand: a number from 0 to 1 in steps of 1/32767.
MOX_NATIVE(MoxNativeRand) {
  (void)runtime;
  (void)argc;
  (void)argv;
  return MoxValue::FromDouble(Draw15() / 32767.0);
}
