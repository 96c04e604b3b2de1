// MoxValue: construction, conversions, appending and buffer sharing.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Truth is decided by characters, not by numeric value. A sign or a blank already makes a text
// true, so "-0" and " 0" are true although both read as the number zero, and "0..0" is true
// because of its second point.
TEST(ValueTest, ToBooleanIsFalseOnlyForZerosWithAtMostOnePoint) {
  const std::pair<const char*, int> cases[] = {
      {"", 0},     {"0", 0}, {"000", 0}, {"0.0", 0}, {".", 0},  {"0.", 0},
      {"0..0", 1}, {"1", 1}, {"0.5", 1}, {"-0", 1},  {" 0", 1}, {"false", 1},
  };
  for (auto [text, expected] : cases) {
    MoxValuePtr value = Text(text);
    EXPECT_EQ(MoxValue::ToBoolean(value.get()), expected) << "\"" << text << "\"";
  }
  EXPECT_EQ(MoxValue::ToBoolean(nullptr), 0);
}

// Reading stops at the first character that does not fit: "0x1F" gives 0 and "--1" has no digits
// after its first sign. Too many digits wrap modulo 2^64: twenty nines are 10^20 - 1, and taking
// away 5 * 2^64 leaves 7766279631452241919.
TEST(ValueTest, ToIntegerReadsSignAndDigitsAndWraps) {
  const std::pair<const char*, int64_t> cases[] = {
      {" -7", -7},
      {"+12abc", 12},
      {"abc", 0},
      {"", 0},
      {"0x1F", 0},
      {"3.99", 3},
      {"99999999999999999999", 7766279631452241919},
      {"\t\n 42", 42},
      {"--1", 0},
      {"-9223372036854775808", INT64_MIN},
  };
  for (auto [text, expected] : cases) {
    MoxValuePtr value = Text(text);
    EXPECT_EQ(MoxValue::ToInteger(value.get()), expected) << "\"" << text << "\"";
  }
  EXPECT_EQ(MoxValue::ToInteger(nullptr), 0);
}

// An exponent counts only if it has digits, so "7e+" reads as 7. Hexadecimal and "inf" are not
// recognised, while numbers too large or too small become infinity and zero.
TEST(ValueTest, ToDoubleReadsTheLongestDecimalPrefix) {
  const std::pair<const char*, double> cases[] = {
      {"2.5", 2.5},  {" -0.25x", -0.25}, {"+1e3", 1000.0},    {"1E-2", 0.01},  {"7e", 7.0},
      {"7e+", 7.0},  {".5", 0.5},        {"5.", 5.0},         {"abc", 0.0},    {"", 0.0},
      {"0x10", 0.0}, {"inf", 0.0},       {"1e400", HUGE_VAL}, {"1e-400", 0.0},
  };
  for (auto [text, expected] : cases) {
    MoxValuePtr value = Text(text);
    EXPECT_EQ(MoxValue::ToDouble(value.get()), expected) << "\"" << text << "\"";
  }
}

TEST(ValueTest, FromDoubleUsesSixDecimalsAndNoExponent) {
  const std::pair<double, const char*> cases[] = {
      {2.5, "2.500000"},
      {-0.1, "-0.100000"},
      {0.1, "0.100000"},
      {0.0, "0.000000"},
      {1e20, "100000000000000000000.000000"},
      {1.0000005, "1.000001"},
  };
  for (auto [number, expected] : cases)
    EXPECT_EQ(Bytes(MoxValue::FromDouble(number).get()), expected);
  std::string huge = Bytes(MoxValue::FromDouble(1e300).get());
  // 1e300 has 301 digits before the point; the point and six decimals add seven more.
  EXPECT_EQ(huge.size(), 301u + 7u);
  EXPECT_EQ(huge.substr(0, 2), "10");
  EXPECT_EQ(huge.substr(301), ".000000");
}

// Doubles of every size, millionths just either side of a rounding step, exact ties (they
// round to even), signs, zeros and the limits of the exact writer.
std::vector<double> AssortedDoubles() {
  std::vector<double> numbers = {0.0,  -0.0,   1e-300, -1e-300, 4.9e-324, 0.0000005,
                                 5e-7, -5e-7,  0.5,    2.5,     1e15,     1e18,
                                 1e19, 1.1e18, 9.9e17, 1.0000005, 123456.7890125,
                                 0.0078125, 0.4296875, -43104204396949.4296875, 2.0000015};
  // Powers of two around 2^63 and 2^64, each with the nearest double below it, where a number
  // stops fitting a 64-bit integer.
  for (int e = 55; e <= 65; ++e) {
    numbers.push_back(std::ldexp(1.0, e));
    numbers.push_back(std::nextafter(std::ldexp(1.0, e), 0.0));
  }
  // A fixed seed gives the same numbers on every run, so a failure can be repeated. It must not be
  // zero, because the shifts and xors below would then yield zero for ever.
  uint64_t state = 0x243F6A8885A308D3u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    // The upper 53 bits divided by 2^53 give an exact fraction from 0 up to, but not including, 1.
    double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
    // Scales by powers of two from -40 to 59, so that tiny and very large numbers both occur.
    int exponent = static_cast<int>(next() % 100) - 40;
    double number = std::ldexp(unit, exponent) * (next() & 1 ? -1 : 1);
    numbers.push_back(number);
    // Rounds to a whole millionth and adds half of one: a number near 2.3 becomes about 2.3000005,
    // where the sixth decimal is hardest to get right. The double just towards zero from it is
    // tested too.
    double step = std::round(number * 1e6) / 1e6 + 5e-7;  // near a rounding point
    numbers.push_back(step);
    numbers.push_back(std::nextafter(step, 0.0));
  }
  return numbers;
}

// Each is written as to_chars writes "%f".
TEST(ValueTest, FromDoubleWritesWhatToCharsWrites) {
  for (double number : AssortedDoubles()) {
    char expected[400];
    auto [end, ec] =
        std::to_chars(expected, expected + sizeof expected, number, std::chars_format::fixed, 6);
    ASSERT_EQ(ec, std::errc());
    // to_chars writes no zero byte at the end, so the expected text is built from the two
    // pointers.
    ASSERT_EQ(Bytes(MoxValue::FromDouble(number).get()), std::string(expected, end)) << number;
  }
}

// A number's value knows what its text reads as; a fresh copy of the text must read the same.
TEST(ValueTest, NumbersReadFromMadeValuesMatchTheirTexts) {
  MoxRuntimePtr runtime = MoxRuntime::Create();
  // One expression value serves every round, so anything the runtime remembers about it must still
  // hold after both variables have changed.
  MoxValuePtr expression = Text("$made * 3 - $read");
  std::vector<MoxValuePtr> made;
  for (double number : AssortedDoubles()) made.push_back(MoxValue::FromDouble(number));
  for (int64_t number : {int64_t{0}, int64_t{-1}, int64_t{42}, INT64_MIN, INT64_MAX})
    made.push_back(MoxValue::FromInteger(number));
  for (const MoxValuePtr& value : made) {
    // Built from bytes alone, the copy carries nothing the made value knows about its number and
    // has to be read as text.
    MoxValuePtr copy = MoxValue::FromBytes(MoxValue::Data(value.get()), MoxValue::Length(value.get()));
    ASSERT_EQ(MoxValue::ToInteger(value.get()), MoxValue::ToInteger(copy.get())) << Bytes(copy.get());
    double madeDouble = MoxValue::ToDouble(value.get()), readDouble = MoxValue::ToDouble(copy.get());
    // Compares the bits, because == would accept 0.0 for the -0.0 that "-0.000000" reads as.
    ASSERT_EQ(std::memcmp(&madeDouble, &readDouble, sizeof madeDouble), 0) << Bytes(copy.get());
    MoxRuntime::AssignVariable(runtime.get(), "made", value.get(), MoxAssignMode::Global);
    MoxRuntime::AssignVariable(runtime.get(), "read", copy.get(), MoxAssignMode::Global);
    MoxValuePtr result = MoxRuntime::EvaluateExpression(runtime.get(), expression.get());
    // Evaluating the same value a second time must give the same result as the first run and as
    // the plain text below.
    MoxValuePtr again = MoxRuntime::EvaluateExpression(runtime.get(), expression.get());
    // Parentheses keep a minus sign with its number: for -1 the text is (-1) * 3 - (-1).
    std::string text = "(" + Bytes(copy.get()) + ") * 3 - (" + Bytes(copy.get()) + ")";
    MoxValuePtr plain = MoxRuntime::EvaluateExpression(runtime.get(), Text(text).get());
    ASSERT_EQ(Bytes(again.get()), Bytes(plain.get())) << Bytes(copy.get());
    ASSERT_EQ(Bytes(result.get()), Bytes(plain.get())) << Bytes(copy.get());
  }
}

// Every length of decimal text, at both sides of each power of ten, made afresh and
// written over a value's own text (in place when it fits, in a new buffer when not).
TEST(ValueTest, FromIntegerAndSetIntegerWritePlainDecimal) {
  std::vector<int64_t> numbers = {0, -42, INT64_MIN, INT64_MAX};
  // The bound keeps power * 10 from overflowing. The last round has power 10^17 and adds numbers
  // up to 10^18 - 1; the nineteen-digit lengths come from INT64_MIN and INT64_MAX.
  for (int64_t power = 1; power <= INT64_MAX / 10; power *= 10)
    for (int64_t number : {power - 1, power, power + 1, power * 10 - 1})
      for (int64_t sign : {1, -1}) numbers.push_back(sign * number);
  MoxValuePtr reused = MoxValue::FromInteger(7);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::string expected = std::to_string(numbers[i]);
    ASSERT_EQ(Bytes(MoxValue::FromInteger(numbers[i]).get()), expected);
    // Every other time a second value shares the old text, which must keep it.
    MoxValuePtr shared = i % 2 ? MoxValue::Clone(reused.get()) : nullptr;
    std::string before = Bytes(reused.get());
    // When `shared` holds the same text, writing in place would change it too, so the number must
    // then go into a buffer of its own.
    ASSERT_TRUE(MoxValue::SetInteger(reused.get(), numbers[i]));
    ASSERT_EQ(Bytes(reused.get()), expected);
    ASSERT_EQ(MoxValue::ToInteger(reused.get()), numbers[i]);
    if (shared) {
      ASSERT_EQ(Bytes(shared.get()), before);
    }
  }
}

TEST(ValueTest, AbsentReadsAsEmpty) {
  EXPECT_STREQ(MoxValue::ToText(nullptr), "");
  EXPECT_EQ(MoxValue::Length(nullptr), 0u);
  EXPECT_EQ(MoxValue::Clone(nullptr), nullptr);
  // The original is a temporary that is gone after this statement, so the clone has to keep the
  // bytes alive itself. Cloning an empty value gives a real value, whereas cloning null gives
  // null.
  MoxValuePtr empty = MoxValue::Clone(MoxValue::FromText("").get());
  ASSERT_TRUE(empty);
  EXPECT_EQ(MoxValue::Length(empty.get()), 0u);
  MoxValue::Free(nullptr);
}

TEST(ValueTest, ZeroBytesEndTheTextButNotTheValue) {
  // The length is passed because the literal has a zero byte inside. Length and Data cover all
  // five bytes; ToText and TextView end at the zero.
  MoxValuePtr value = MoxValue::FromBytes("ab\0cd", 5);
  EXPECT_EQ(MoxValue::Length(value.get()), 5u);
  EXPECT_STREQ(MoxValue::ToText(value.get()), "ab");
  EXPECT_EQ(MoxValue::TextView(value.get()), "ab");
  MoxValuePtr joined = Text("x");
  MoxValue::AppendValue(joined.get(), value.get());
  // Appending a value copies by length and not up to the zero byte: one byte and five more make
  // six.
  EXPECT_EQ(Bytes(joined.get()), std::string("xab\0cd", 6));
  EXPECT_EQ(MoxValue::Data(joined.get())[6], 0) << "a zero byte follows the bytes";
}

// A text once read whole, then given a zero byte in place (and a made number, then given
// one), ends at that byte from then on.
TEST(ValueTest, ATextThatGainsAZeroByteEndsThere) {
  MoxValuePtr text = MoxValue::FromBytes("abc", 3);
  MoxValuePtr number = MoxValue::FromInteger(12345);
  for (MoxValue* value : {text.get(), number.get()}) {
    std::string before(MoxValue::TextView(value));
    // The literal is a zero byte followed by 'x', since x is no octal digit and cannot belong to
    // the escape.
    ASSERT_TRUE(MoxValue::AppendBytes(value, "\0x", 2));
    EXPECT_EQ(MoxValue::TextView(value), before);
    EXPECT_EQ(MoxValue::Length(value), before.size() + 2);
  }
}

TEST(ValueTest, ClonesAreIndependentOfTheOriginal) {
  MoxValuePtr original = Text("abc");
  MoxValuePtr copy = MoxValue::Clone(original.get());
  // Both values are changed after the clone, so neither change may show through a buffer they
  // share.
  MoxValue::AppendText(copy.get(), "def");
  MoxValue::AppendChar(original.get(), '!');
  EXPECT_EQ(Bytes(original.get()), "abc!");
  EXPECT_EQ(Bytes(copy.get()), "abcdef");
  // Gives up the original's hold on any shared bytes; the clone must not notice.
  original.reset();
  EXPECT_EQ(Bytes(copy.get()), "abcdef");
}

TEST(ValueTest, AppendingAValueToItselfDoublesIt) {
  MoxValuePtr value = Text("ab");
  // Source and target are one value, so growing must not lose the bytes still to be copied. Four
  // doublings turn 2 bytes into 32, which is "ab" sixteen times.
  for (int i = 0; i < 4; ++i) MoxValue::AppendValue(value.get(), value.get());
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "ab";
  EXPECT_EQ(Bytes(value.get()), expected);
  MoxValuePtr empty = MoxValue::FromBytes(nullptr, 0);
  MoxValue::AppendValue(empty.get(), empty.get());
  EXPECT_EQ(MoxValue::Length(empty.get()), 0u);
}

TEST(ValueTest, ManyAppendsKeepEveryByte) {
  // A null pointer with length zero gives a real empty value that can be appended to.
  MoxValuePtr value = MoxValue::FromBytes(nullptr, 0);
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    char byte = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(MoxValue::AppendChar(value.get(), byte));
    expected.push_back(byte);
  }
  EXPECT_EQ(Bytes(value.get()), expected);
  // Appending null counts as success and changes nothing, for text and for values alike.
  EXPECT_TRUE(MoxValue::AppendText(value.get(), nullptr));
  EXPECT_TRUE(MoxValue::AppendValue(value.get(), nullptr));
  EXPECT_EQ(MoxValue::Length(value.get()), 100000u);
}

// Counts its living instances through a pointer it does not own, so a test can see exactly when a
// form is destroyed. The counter must outlive each form.
struct CountingForm : MoxCachedForm {
  explicit CountingForm(int* alive) : alive_(alive) { ++*alive_; }
  ~CountingForm() override { --*alive_; }
  int* alive_;
};

TEST(ValueTest, CachedFormsAreSharedByClonesAndDroppedWhenBytesChange) {
  // Declared before the values, so it is still there when their forms are destroyed at the end of
  // the test.
  int alive = 0;
  MoxValuePtr value = Text("code");
  MoxValue::SetCachedForm(value.get(), std::make_unique<CountingForm>(&alive));
  MoxValuePtr copy = MoxValue::Clone(value.get());
  // The clone refers to the very same form instead of a copy, so the count stays at one.
  EXPECT_EQ(MoxValue::CachedForm(copy.get()), MoxValue::CachedForm(value.get()));
  MoxValue::AppendChar(copy.get(), 'x');  // the copy gets bytes of its own, without the form
  EXPECT_EQ(MoxValue::CachedForm(copy.get()), nullptr);
  // Only the clone has let go of the form; the original's bytes are unchanged, so it keeps the
  // form.
  EXPECT_EQ(alive, 1);
  copy.reset();
  MoxValue::AppendChar(value.get(), 'y');  // sole owner: changed in place, form dropped
  EXPECT_EQ(MoxValue::CachedForm(value.get()), nullptr);
  EXPECT_EQ(alive, 0);
}

}  // namespace
