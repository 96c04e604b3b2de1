// MoxValue: length-counted byte strings on shared, reference-counted buffers.
#include <atomic>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "alloc_state.h"
#include "block_store.h"
#include "mox.h"
#include "mox_limits.h"
#include "platform.h"

namespace {

std::atomic<uint64_t> maxLength{uint64_t{1} << 30};

// Buffers for short texts (most numbers, names and words) all take one block size, so
// that freed ones can be handed out again.
constexpr std::size_t kSmallBlock = 64;
constexpr uint64_t kSmallCapacity = kSmallBlock - sizeof(MoxBuffer) - 1;
static_assert(kSmallBlock > sizeof(MoxBuffer) + 8);
thread_local MoxBlockStore<4096> smallBuffers;
// The next size up, for the lines and fields that text functions make by the thousand.
constexpr std::size_t kMediumBlock = 128;
constexpr uint64_t kMediumCapacity = kMediumBlock - sizeof(MoxBuffer) - 1;
thread_local MoxBlockStore<1024> mediumBuffers;

MoxBuffer* AllocateBuffer(uint64_t capacity) {
  if (capacity > MoxMaxLength()) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  void* block;
  if (capacity <= kSmallCapacity) {
    capacity = kSmallCapacity;
    block = smallBuffers.Take(kSmallBlock);
  } else if (capacity <= kMediumCapacity) {
    capacity = kMediumCapacity;
    block = mediumBuffers.Take(kMediumBlock);
  } else {
    block = std::malloc(sizeof(MoxBuffer) + capacity + 1);
  }
  if (!block) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  auto* buffer = static_cast<MoxBuffer*>(block);
  buffer->refs = 1;
  buffer->length = 0;
  buffer->capacity = static_cast<uint32_t>(capacity);
  buffer->numbers = 0;
  buffer->cache = nullptr;
  buffer->Bytes()[0] = 0;
  return buffer;
}

}  // namespace

void MoxValue::FreeBuffer(MoxBuffer* buffer) {
  delete buffer->cache;
  if (buffer->capacity == kSmallCapacity)
    smallBuffers.Give(buffer);
  else if (buffer->capacity == kMediumCapacity)
    mediumBuffers.Give(buffer);
  else
    std::free(buffer);
}

namespace {

void ReleaseBuffer(MoxBuffer* buffer) {
  if (buffer && --buffer->refs == 0) MoxValue::FreeBuffer(buffer);
}

// Capacity for `needed` bytes: exact for a first fill, grown by half beyond that so a
// value built by repeated appends costs amortised constant time per byte.
uint64_t GrownCapacity(uint64_t current, uint64_t needed) {
  if (current == 0) return needed;
  uint64_t grown = current + current / 2 + 16;
  if (grown > MoxMaxLength()) grown = MoxMaxLength();
  return grown < needed ? needed : grown;
}

bool IsBlank(unsigned char byte) {
  return byte == ' ' || (byte >= 9 && byte <= 13);
}

bool IsDigit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}

int64_t ReadInteger(const char* text);
double ReadDouble(const char* text);

// A text of up to 15 digits after an optional "-", nothing else (most numbers scripts
// read), read at once as both ReadInteger and ReadDouble read it: exactly, "-0" as the
// double -0. False, having read nothing, for any other text.
bool ReadShortWhole(MoxBuffer* buffer) {
  const uint32_t length = buffer->length;
  const char* text = buffer->Bytes();
  const uint32_t sign = length > 0 && text[0] == '-' ? 1 : 0;
  if (length <= sign || length > 15 + sign) return false;
  int64_t whole = 0;
  for (uint32_t at = sign; at < length; ++at) {
    if (!IsDigit(static_cast<unsigned char>(text[at]))) return false;
    whole = whole * 10 + (text[at] - '0');
  }
  if (!(buffer->numbers & MOX_KNOWN_INTEGER)) buffer->integer = sign ? -whole : whole;
  buffer->floating = sign ? -static_cast<double>(whole) : static_cast<double>(whole);
  buffer->numbers |= MOX_KNOWN_INTEGER | MOX_KNOWN_DOUBLE;
  return true;
}

}  // namespace

uint64_t MoxMaxLength() {
  return maxLength.load(std::memory_order_relaxed);
}


void MoxRuntime::SetMaxValueLength(uint64_t bytes) {
  maxLength.store(bytes < MOX_MAX_VALUE_LENGTH ? bytes : MOX_MAX_VALUE_LENGTH,
                  std::memory_order_relaxed);
}

uint64_t MoxRuntime::MaxValueLength() {
  return MoxMaxLength();
}

namespace {

thread_local MoxBlockStore<4096> freeHandles;

}  // namespace

void* MoxValue::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return freeHandles.Take(size);
}

void* MoxValue::operator new(std::size_t size) {
  void* block = operator new(size, std::nothrow);
  if (!block) throw std::bad_alloc();
  return block;
}

void MoxValue::operator delete(void* block) noexcept {
  if (block) freeHandles.Give(block);
}

void MoxValue::ReleaseFreeHandles() {
  freeHandles.Release();
  smallBuffers.Release();
  mediumBuffers.Release();
  MoxReleaseVariableStores();
}

MoxValuePtr MoxValue::FromBytes(const char* bytes, std::size_t count) {
  MoxValuePtr value(new (std::nothrow) MoxValue);
  if (!value) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  if (!bytes || count == 0) return value;
  MoxBuffer* buffer = AllocateBuffer(count);
  if (!buffer) return nullptr;
  std::memcpy(buffer->Bytes(), bytes, count);
  buffer->Bytes()[count] = 0;
  buffer->length = static_cast<uint32_t>(count);
  value->buffer = buffer;
  return value;
}

MoxValuePtr MoxValue::FromText(const char* text) {
  return FromBytes(text, text ? std::strlen(text) : 0);
}

MoxValuePtr MoxValue::FromText(std::string_view text) {
  return FromBytes(text.data(), text.size());
}

MoxValuePtr MoxValue::Joined(const MoxValue* const* pieces, uint32_t count) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += Length(pieces[i]);
  MoxValuePtr value(new (std::nothrow) MoxValue);
  if (!value) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  if (total == 0) return value;
  MoxBuffer* buffer = AllocateBuffer(total);
  if (!buffer) return nullptr;
  char* at = buffer->Bytes();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = Length(pieces[i]);
    if (length) std::memcpy(at, Data(pieces[i]), length);
    at += length;
  }
  *at = 0;
  buffer->length = static_cast<uint32_t>(total);
  value->buffer = buffer;
  return value;
}

void MoxValue::Share(MoxValue* target, const MoxValue* source) {
  MoxBuffer* buffer = source && source->buffer && source->buffer->length > 0 ? source->buffer
                                                                             : nullptr;
  if (buffer) ++buffer->refs;  // first: the target may hold the same buffer
  ReleaseBuffer(target->buffer);
  target->buffer = buffer;
}

MoxValuePtr MoxValue::Clone(const MoxValue* value) {
  if (!value) return nullptr;
  MoxValuePtr copy(new (std::nothrow) MoxValue);
  if (!copy) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  if (value->buffer && value->buffer->length > 0) {
    copy->buffer = value->buffer;
    ++copy->buffer->refs;
  }
  return copy;
}

namespace {

uint64_t Magnitude(int64_t number) {
  return number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
}

// Bytes of the decimal text of a number of this magnitude, sign included.
uint32_t DecimalLength(int64_t number, uint64_t magnitude) {
  static constexpr uint64_t kPowers[20] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};
  // From the bit length: log10(2) is about 1233 / 4096, which may fall one digit short.
  const auto bits = static_cast<uint32_t>(64 - __builtin_clzll(magnitude | 1));
  uint32_t digits = (bits * 1233) >> 12;
  if (digits < 20 && magnitude >= kPowers[digits]) ++digits;
  if (digits == 0) digits = 1;
  return digits + (number < 0 ? 1 : 0);
}

// Makes a buffer with room for it the decimal text of `number`: its length and the
// readings every reader of that text gets back (the nearest double for ToDouble) now, the
// bytes when they are first read (WritePendingText).
void FillInteger(MoxBuffer* buffer, int64_t number, uint32_t length) {
  buffer->length = length;
  buffer->integer = number;
  buffer->floating = static_cast<double>(number);
  buffer->numbers = MOX_KNOWN_INTEGER | MOX_KNOWN_DOUBLE | MOX_KNOWN_OPERAND |
                    MOX_OPERAND_INTEGER | MOX_TEXT_PENDING | MOX_TEXT_WHOLE;
}

}  // namespace

void MoxValue::WritePendingText(MoxBuffer* buffer) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const int64_t number = buffer->integer;
  char* start = buffer->Bytes() + buffer->length;
  *start = 0;
  uint64_t rest = Magnitude(number);
  while (rest >= 100) {  // two digits at a time, from the end
    const char* pair = kPairs + (rest % 100) * 2;
    rest /= 100;
    *--start = pair[1];
    *--start = pair[0];
  }
  if (rest >= 10) {
    *--start = kPairs[rest * 2 + 1];
    *--start = kPairs[rest * 2];
  } else {
    *--start = static_cast<char>('0' + rest);
  }
  if (number < 0) *--start = '-';
  buffer->numbers &= static_cast<uint8_t>(~MOX_TEXT_PENDING);
}

MoxValuePtr MoxValue::FromInteger(int64_t number) {
  uint32_t length = DecimalLength(number, Magnitude(number));
  MoxValuePtr value(new (std::nothrow) MoxValue);
  MoxBuffer* buffer = value ? AllocateBuffer(length) : nullptr;
  if (!buffer) {
    if (!value) MoxNoteAllocationFailure();
    return nullptr;
  }
  FillInteger(buffer, number, length);
  value->buffer = buffer;
  return value;
}

bool MoxValue::SetInteger(MoxValue* value, int64_t number) {
  uint32_t length = DecimalLength(number, Magnitude(number));
  MoxBuffer* buffer = value->buffer;
  if (buffer && buffer->refs == 1 && buffer->capacity >= length) {
    delete buffer->cache;
    buffer->cache = nullptr;
  } else {
    buffer = AllocateBuffer(length);
    if (!buffer) return false;
    ReleaseBuffer(value->buffer);
    value->buffer = buffer;
  }
  FillInteger(buffer, number, length);
  return true;
}

namespace {

// The "%f" form of a double below 2^60 in magnitude, computed exactly: the value times
// 10^6 in 128-bit integers, rounded to nearest with ties to even, as the C library rounds.
// Also gives the numbers the text reads as, so that reading it back costs nothing.
struct FixedNumber {
  bool negative = false;
  uint64_t whole = 0;   // the digits before the point
  uint32_t part = 0;    // the six after it
  uint32_t length = 0;  // of the text
};

bool ScaleFixed(double number, FixedNumber& out) {
  if (!std::isfinite(number) || std::fabs(number) >= 1152921504606846976.0) return false;
  // |number| = mantissa * 2^shift, read off the bits (subnormals have no hidden bit).
  uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased) mantissa |= uint64_t{1} << 52;
  const int shift = (biased ? biased : 1) - 1075;
  if (shift >= 0) {  // a whole number below 2^60
    out.whole = mantissa << shift;
    out.part = 0;
  } else if (-shift >= 120) {
    out.whole = 0;
    out.part = 0;
  } else {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (-shift - 1);
    unsigned __int128 rounded = scaled >> -shift;
    const unsigned __int128 rest = scaled & ((half << 1) - 1);
    if (rest > half || (rest == half && (rounded & 1))) ++rounded;
    if (rounded >> 64) {
      out.whole = static_cast<uint64_t>(rounded / 1000000u);
      out.part = static_cast<uint32_t>(rounded % 1000000u);
    } else {  // the usual size, divided without the 128-bit library routine
      const auto millionths = static_cast<uint64_t>(rounded);
      out.whole = millionths / 1000000u;
      out.part = static_cast<uint32_t>(millionths % 1000000u);
    }
  }
  out.negative = std::signbit(number);
  out.length = DecimalLength(0, out.whole) + 7 + (out.negative ? 1 : 0);
  return true;
}

void WriteFixed(const FixedNumber& fixed, char* text) {
  char* cursor = text + fixed.length;
  *cursor = 0;
  uint32_t part = fixed.part;
  for (int i = 0; i < 6; ++i, part /= 10) *--cursor = static_cast<char>('0' + part % 10);
  *--cursor = '.';
  uint64_t rest = fixed.whole;
  do {
    *--cursor = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest);
  if (fixed.negative) *--cursor = '-';
}

}  // namespace

MoxValuePtr MoxValue::FromDouble(double number) {
  FixedNumber fixed;
  if (ScaleFixed(number, fixed)) {
    MoxValuePtr value(new (std::nothrow) MoxValue);
    MoxBuffer* buffer = value ? AllocateBuffer(fixed.length) : nullptr;
    if (!buffer) {
      if (!value) MoxNoteAllocationFailure();
      return nullptr;
    }
    WriteFixed(fixed, buffer->Bytes());
    buffer->length = fixed.length;
    const auto whole = static_cast<int64_t>(fixed.whole);
    buffer->integer = fixed.negative ? -whole : whole;
    const double read = static_cast<double>(whole) + static_cast<double>(fixed.part) / 1000000.0;
    buffer->exprFloating = fixed.negative ? -read : read;
    buffer->numbers = MOX_KNOWN_INTEGER | MOX_KNOWN_OPERAND | MOX_OPERAND_DOUBLE | MOX_TEXT_WHOLE;
    value->buffer = buffer;
    return value;
  }
  // to_chars is the "%f" form without the locale: a program that sets a locale with a
  // decimal comma must still write "2.500000".
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 6);
  if (ec != std::errc()) return FromText("0.000000");
  return FromBytes(text, static_cast<std::size_t>(end - text));
}

const char* MoxValue::ToText(const MoxValue* value) {
  return Data(value);
}

std::string_view MoxValue::ScanText(const MoxValue* value) {
  const char* data = Data(value);
  uint32_t length = Length(value);
  MoxBuffer* buffer = value ? value->buffer : nullptr;
  if (buffer && (buffer->numbers & MOX_TEXT_WHOLE)) return {data, length};
  const void* zero = std::memchr(data, 0, length);
  if (zero)
    length = static_cast<uint32_t>(static_cast<const char*>(zero) - data);
  else if (buffer)
    buffer->numbers |= MOX_TEXT_WHOLE;
  return {data, length};
}

int64_t MoxValue::ToInteger(const MoxValue* value) {
  MoxBuffer* buffer = value ? value->buffer : nullptr;
  if (!buffer) return 0;
  if (!(buffer->numbers & MOX_KNOWN_INTEGER)) {
    buffer->integer = ReadInteger(buffer->Bytes());
    buffer->numbers |= MOX_KNOWN_INTEGER;
  }
  return buffer->integer;
}

double MoxValue::ToDouble(const MoxValue* value) {
  MoxBuffer* buffer = value ? value->buffer : nullptr;
  if (!buffer) return 0.0;
  if (!(buffer->numbers & MOX_KNOWN_DOUBLE) && !ReadShortWhole(buffer)) {
    buffer->floating = ReadDouble(buffer->Bytes());
    buffer->numbers |= MOX_KNOWN_DOUBLE;
  }
  return buffer->floating;
}

namespace {

int64_t ReadInteger(const char* bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(bytes);
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint64_t number = 0;  // unsigned: the accumulation wraps modulo 2^64 by design
  while (IsDigit(*text)) number = number * 10 + static_cast<uint64_t>(*text++ - '0');
  if (negative) number = 0 - number;
  return static_cast<int64_t>(number);
}

double ReadDouble(const char* text) {
  while (IsBlank(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Scan the longest decimal prefix ourselves (strtod would follow the locale and accept
  // hexadecimal and "inf"); from_chars then converts exactly that prefix.
  const char* end = text;
  bool digits = false;
  while (IsDigit(static_cast<unsigned char>(*end))) ++end, digits = true;
  // A whole number of up to 15 digits is exact as a double: no conversion of the general
  // kind is needed (most numbers scripts read are such, and many are read only once).
  if (digits && end - text <= 15 && *end != '.' && *end != 'e' && *end != 'E') {
    int64_t whole = 0;
    for (const char* at = text; at < end; ++at) whole = whole * 10 + (*at - '0');
    return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
  }
  if (*end == '.') {
    const char* fraction = end + 1;
    while (IsDigit(static_cast<unsigned char>(*fraction))) ++fraction, digits = true;
    if (digits) end = fraction;
  }
  if (!digits) return 0.0;
  if (*end == 'e' || *end == 'E') {
    const char* exponent = end + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (IsDigit(static_cast<unsigned char>(*exponent))) {
      while (IsDigit(static_cast<unsigned char>(*exponent))) ++exponent;
      end = exponent;
    }
  }
  double number = 0.0;
  auto [stop, ec] = std::from_chars(text, end, number, std::chars_format::general);
  (void)stop;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the number unset; strtod in the C locale rounds to infinity or 0.
    std::string prefix(text, end);
    number = MoxStrtodInCLocale(prefix.c_str());
  }
  return negative ? -number : number;
}

}  // namespace

int MoxValue::ToBoolean(const MoxValue* value) {
  const char* text = ToText(value);
  if (!*text) return 0;
  bool point = false;
  for (; *text; ++text) {
    if (*text == '.') {
      if (point) return 1;
      point = true;
    } else if (*text != '0') {
      return 1;
    }
  }
  return 0;
}

bool MoxValue::AppendBytes(MoxValue* value, const char* bytes, std::size_t count) {
  if (!value) return false;
  if (!bytes || count == 0) return true;
  MoxBuffer* old = value->buffer;
  uint64_t length = old ? old->length : 0;
  uint64_t needed = length + count;
  if (needed > MoxMaxLength()) {
    MoxNoteAllocationFailure();
    return false;
  }
  if (old && (old->numbers & MOX_TEXT_PENDING)) WritePendingText(old);
  if (old && old->refs == 1 && needed <= old->capacity) {
    delete old->cache;
    old->cache = nullptr;
    old->numbers = 0;
    std::memcpy(old->Bytes() + length, bytes, count);
  } else {
    // A new buffer even for a sole owner: `bytes` may point into the old one. Only a sole
    // owner's text is growing; a copy of a shared one gets just its room (which the block
    // stores round up), so that copying a short text stays out of the C library.
    MoxBuffer* grown =
        AllocateBuffer(GrownCapacity(old && old->refs == 1 ? old->capacity : 0, needed));
    if (!grown) return false;
    if (length) std::memcpy(grown->Bytes(), old->Bytes(), length);
    std::memcpy(grown->Bytes() + length, bytes, count);
    ReleaseBuffer(old);
    value->buffer = grown;
  }
  value->buffer->length = static_cast<uint32_t>(needed);
  value->buffer->Bytes()[needed] = 0;
  return true;
}

bool MoxValue::Reserve(MoxValue* value, std::size_t count) {
  if (!value) return false;
  MoxBuffer* old = value->buffer;
  if (old && (old->numbers & MOX_TEXT_PENDING)) WritePendingText(old);
  uint64_t length = old ? old->length : 0;
  uint64_t needed = length + count;
  if (old && old->refs == 1 && needed <= old->capacity) return true;
  if (needed > MoxMaxLength()) {
    MoxNoteAllocationFailure();
    return false;
  }
  // Grown by half as appending grows, so that reserving before each of many appends costs
  // no more than appending.
  MoxBuffer* grown = AllocateBuffer(GrownCapacity(old ? old->capacity : 0, needed));
  if (!grown) return false;
  if (length) std::memcpy(grown->Bytes(), old->Bytes(), length);
  grown->length = static_cast<uint32_t>(length);
  grown->Bytes()[length] = 0;
  ReleaseBuffer(old);
  value->buffer = grown;
  return true;
}

bool MoxValue::AppendChar(MoxValue* value, char byte) {
  return AppendBytes(value, &byte, 1);
}

bool MoxValue::AppendText(MoxValue* value, const char* text) {
  return AppendBytes(value, text, text ? std::strlen(text) : 0);
}

bool MoxValue::AppendValue(MoxValue* value, const MoxValue* other) {
  if (!value) return false;
  if (!value->buffer && other && other->buffer && other != value) {
    // Appending to an empty value shares the other buffer instead of copying it.
    value->buffer = other->buffer;
    ++value->buffer->refs;
    return true;
  }
  return AppendBytes(value, Data(other), Length(other));
}

void MoxValue::Free(MoxValue* value) {
  delete value;
}

MoxCachedForm* MoxValue::CachedForm(const MoxValue* value) {
  return value && value->buffer ? value->buffer->cache : nullptr;
}

void MoxValue::SetCachedForm(const MoxValue* value, std::unique_ptr<MoxCachedForm> form) {
  if (!value || !value->buffer) return;
  delete value->buffer->cache;
  value->buffer->cache = form.release();
}
