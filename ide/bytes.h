// The one place where MOX bytes and Qt text meet.
//
// Valid UTF-8 shows as its characters. Every byte that is not part of valid UTF-8 shows as
// a placeholder character of its own (U+F780 + byte - 0x80, from the private use area) and
// turns back into the same byte, so bytes -> text -> bytes never changes anything. A valid
// sequence that encodes a placeholder character is itself shown byte by byte, which keeps
// the round trip exact for such text too.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

QString MoxBytesToText(std::string_view bytes);
std::string MoxTextToBytes(const QString& text);

// The length (1 to 3) of a UTF-8 sequence that the bytes end in and that is not complete
// yet but could become valid with more bytes; 0 otherwise.
std::size_t MoxIncompleteUtf8Tail(std::string_view bytes);

// The starts of the lines of a text whose lines end in LF or CR LF, as the editor counts
// them: 0, and the byte after each LF.
std::vector<uint32_t> MoxLineStarts(std::string_view bytes);
// The line (from 0) that holds the byte at `offset`, from such starts: the line breaks
// before it. An offset past the end counts every break.
int MoxLineOfOffset(const std::vector<uint32_t>& starts, std::size_t offset);
// Both for one offset.
int MoxLineAtOffset(std::string_view bytes, std::size_t offset);
