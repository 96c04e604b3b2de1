// Colours as scripts see them: a signed 32-bit integer with red in bits 0-7, green in
// 8-15 and blue in 16-23, written as decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

using ColorValue = int32_t;

// The drawing colour of every drawing function; "color" with a colour value sets it.
extern ColorValue DrawColor;

// The value of a colour name ("red", "light gray", "light-gray", ...), case-sensitive.
std::optional<ColorValue> MoxColorByName(std::string_view name);
// The sixteen-colour palette by number; 0 outside 0..15.
ColorValue MoxCgaColor(int64_t number);
// Packs three components, each clamped to 0..255.
ColorValue MoxRgb(int64_t red, int64_t green, int64_t blue);
