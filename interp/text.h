// Byte classes shared by values, lists and the parser.
#pragma once

#include <string_view>

#include "mox.h"

// Tab, newline, vertical tab, form feed, carriage return and space.
constexpr bool MoxIsBlank(unsigned char byte) {
  return byte == ' ' || (byte >= 9 && byte <= 13);
}

// The 32 printable ASCII bytes that are neither letters, digits nor space.
constexpr bool MoxIsPunctuation(unsigned char byte) {
  return (byte >= 33 && byte <= 47) || (byte >= 58 && byte <= 64) || (byte >= 91 && byte <= 96) ||
         (byte >= 123 && byte <= 126);
}

// Byte classes for quoting, by table: 0 for a byte quoting leaves as it is (letters,
// digits, bytes 128 and up), 1 for a blank or punctuation byte (the item goes in braces),
// 2 for a zero byte, "$" and "[" (bytes a kept list's text must not gain).
struct MoxQuotingClasses {
  unsigned char of[256];
  constexpr MoxQuotingClasses() : of() {
    for (int byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<unsigned char>(byte);
      of[byte] = b == 0 || b == '$' || b == '[' ? 2 : MoxIsBlank(b) || MoxIsPunctuation(b) ? 1 : 0;
    }
  }
};
inline constexpr MoxQuotingClasses kMoxQuoting{};

// Newline, carriage return and semicolon end a command outside list mode.
inline bool MoxIsEndOfCommand(unsigned char byte) {
  return byte == '\n' || byte == '\r' || byte == ';';
}

// Bytes that end a bare word part.
constexpr bool MoxIsSpecial(unsigned char byte) {
  switch (byte) {
    case '$':
    case '{':
    case '}':
    case '[':
    case ']':
    case '"':
    case '\'':
    case ';':
      return true;
    default:
      return false;
  }
}

// Bytes that end a bare part of a word: blanks and special bytes, in a table, for words
// that may be megabytes long.
struct MoxBareEnds {
  bool of[256];
  constexpr MoxBareEnds() : of() {
    for (int byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<unsigned char>(byte);
      of[byte] = MoxIsBlank(b) || MoxIsSpecial(b);
    }
  }
};
inline constexpr MoxBareEnds kMoxBareEnds{};
inline bool MoxEndsBare(unsigned char byte) {
  return kMoxBareEnds.of[byte];
}

// How MoxList::ToText with quoting writes an item: as it is (a plain word), or in braces
// (its text up to a first zero byte is empty or holds a blank or punctuation byte), with
// its own braces escaped. An item holding a zero byte does not read back as itself.
struct MoxQuoting {
  bool braces = false;
  bool escapes = false;  // in braces, and it holds a brace
  bool zero = false;
};
MoxQuoting MoxQuotingOf(std::string_view item);
// Appends the item as quoting writes it; false (the allocation noted) when `out` cannot
// grow.
bool MoxAppendQuoted(MoxValue* out, std::string_view item, const MoxQuoting& quoting);

// A name ends at its first zero byte, whoever hands it in: names are texts.
inline std::string_view MoxNameText(std::string_view name) {
  std::size_t zero = name.find('\0');
  return zero == std::string_view::npos ? name : name.substr(0, zero);
}
