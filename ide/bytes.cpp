/*
 * Converts between raw bytes and Qt text without loss, and finds line starts and an unfinished
 * UTF-8 sequence at the end of a buffer. Towards text, DecodeOne reads one sequence at a time and
 * each byte it rejects becomes a placeholder; on the way back placeholders are known by their
 * range alone, so both directions depend on the same kPlaceholderBase. The line functions count in
 * byte offsets, not in characters of the converted text.
 */
#include "bytes.h"

#include <algorithm>

namespace {

constexpr char32_t kPlaceholderBase = 0xF780;  // + byte - 0x80, for bytes 0x80..0xFF

bool IsPlaceholder(char32_t c) {
  return c >= kPlaceholderBase && c < kPlaceholderBase + 0x80;
}

// Length of the valid UTF-8 sequence at `i`, or 0; its code point in `out`.
std::size_t DecodeOne(std::string_view bytes, std::size_t i, char32_t& out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
  unsigned char lead = b(0);
  std::size_t length;
  char32_t cp;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    // Continuation bytes land here, and so do the leads C0, C1 and F5 to FF, which could only
    // begin overlong forms or code points above U+10FFFF.
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0 and ED A0 80 to the
  // surrogate U+D800. Neither would be encoded back into the same three bytes.
  bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return length;
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

QString MoxBytesToText(std::string_view bytes) {
  // Plain ASCII, the common case (all of a long output, say), needs no decoding.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  std::u32string points;
  points.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    std::size_t length = DecodeOne(bytes, i, cp);
    // U+F780 arrives as EF 9E 80; kept as one character it would turn back into the single byte
    // 80. It becomes U+F7EF, U+F79E, U+F780 instead, one byte per pass.
    if (length == 0 || IsPlaceholder(cp)) {
      unsigned char byte = static_cast<unsigned char>(bytes[i]);
      points.push_back(byte < 0x80 ? byte : kPlaceholderBase + (byte - 0x80));
      ++i;
    } else {
      points.push_back(cp);
      i += length;
    }
  }
  return QString::fromStdU32String(points);
}

std::string MoxTextToBytes(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (char32_t cp : text.toStdU32String()) {
    if (IsPlaceholder(cp))
      out.push_back(static_cast<char>(cp - kPlaceholderBase + 0x80));
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      AppendCodePoint(out, 0xFFFD);  // a lone surrogate has no bytes of its own
    else
      AppendCodePoint(out, cp);
  }
  return out;
}

// For bytes ending in E2 82 the loop passes 82 and finds E2, which wants 3 bytes and has 2, so the
// result is 2. Three steps back are enough, since a lead four bytes from the end has all it can
// want.
std::size_t MoxIncompleteUtf8Tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    unsigned char lead = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t wanted = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    return wanted > back ? back : 0;
  }
  return 0;
}

std::vector<uint32_t> MoxLineStarts(std::string_view bytes) {
  std::vector<uint32_t> starts{0};
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
       at = bytes.find('\n', at + 1))
    starts.push_back(static_cast<uint32_t>(at + 1));
  return starts;
}

int MoxLineOfOffset(const std::vector<uint32_t>& starts, std::size_t offset) {
  // A start at the offset is that line's own; one past it belongs to the next.
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<int>(after - starts.begin()) - 1;
}

int MoxLineAtOffset(std::string_view bytes, std::size_t offset) {
  return MoxLineOfOffset(MoxLineStarts(bytes), offset);
}
