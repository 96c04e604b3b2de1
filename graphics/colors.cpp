// The colour functions: "color", "cga", "rgb", "red", "green" and "blue".
#include "colors.h"

#include <string>

#include "ide_natives.h"

ColorValue DrawColor = 0;

namespace {

struct NamedColor {
  const char* name;
  ColorValue value;
};

// Searched in this order; the first whole, case-sensitive match wins.
const NamedColor kColorNames[] = {
    {"black", 0},
    {"blue", 11141120},
    {"green", 43520},
    {"cyan", 11184640},
    {"red", 170},
    {"magenta", 11141290},
    {"brown", 21930},
    {"light gray", 11184810},
    {"light-gray", 11184810},
    {"gray", 5592405},
    {"light blue", 16733525},
    {"light-blue", 16733525},
    {"light green", 5635925},
    {"light-green", 5635925},
    {"light cyan", 16777045},
    {"light-cyan", 16777045},
    {"light red", 5592575},
    {"light-red", 5592575},
    {"light magenta", 16733695},
    {"light-magenta", 16733695},
    {"yellow", 5636095},
    {"light brown", 5636095},
    {"light-brown", 5636095},
    {"white", 16777215},
};

const ColorValue kCgaPalette[16] = {0,       11141120, 43520,   11184640, 170,     11141290,
                                    21930,   11184810, 5592405, 16733525, 5635925, 16777045,
                                    5592575, 16733695, 5636095, 16777215};

}  // namespace

std::optional<ColorValue> MoxColorByName(std::string_view name) {
  for (const NamedColor& color : kColorNames)
    if (name == color.name) return color.value;
  return std::nullopt;
}

ColorValue MoxCgaColor(int64_t number) {
  return number >= 0 && number < 16 ? kCgaPalette[number] : 0;
}

ColorValue MoxRgb(int64_t red, int64_t green, int64_t blue) {
  auto clamp = [](int64_t c) { return c < 0 ? 0 : c > 255 ? 255 : static_cast<int32_t>(c); };
  return clamp(red) + 256 * clamp(green) + 65536 * clamp(blue);
}

// color NAME | color VALUE: a name gives its value; a colour value in canonical decimal
// becomes the drawing colour; anything else is black ("0").
MOX_IDE_NATIVE(MoxIdeColor) {
  if (argc < 1) return MoxIdeMissing(runtime, "color, use like color <name> or color <color>");
  std::string_view text = MoxValue::TextView(argv[0]);
  if (std::optional<ColorValue> named = MoxColorByName(text)) return MoxValue::FromInteger(*named);
  int32_t number = MoxIdeInt32(argv[0]);
  if (std::to_string(number) == text) {
    DrawColor = number;
    return nullptr;
  }
  return MoxValue::FromInteger(0);
}

// cga NUMBER: one of the sixteen palette colours.
MOX_IDE_NATIVE(MoxIdeCga) {
  if (argc < 1) return MoxIdeMissing(runtime, "cga, use like cga <color number>");
  return MoxValue::FromInteger(MoxCgaColor(MoxIdeInt32(argv[0])));
}

// rgb RED GREEN BLUE: the packed colour, each component clamped to 0..255.
MOX_IDE_NATIVE(MoxIdeRgb) {
  if (argc < 3) return MoxIdeMissing(runtime, "rgb, use like rgb <red> <green> <blue>");
  return MoxValue::FromInteger(
      MoxRgb(MoxIdeInt32(argv[0]), MoxIdeInt32(argv[1]), MoxIdeInt32(argv[2])));
}

namespace {

MoxValuePtr Component(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv,
                      const char* missing, int shift) {
  if (argc < 1) return MoxIdeMissing(runtime, missing);
  return MoxValue::FromInteger((static_cast<uint32_t>(MoxIdeInt32(argv[0])) >> shift) & 255);
}

}  // namespace

// red / green / blue COLOR: one component, 0..255.
MOX_IDE_NATIVE(MoxIdeRed) {
  return Component(runtime, argc, argv, "red, use like red <color>", 0);
}
MOX_IDE_NATIVE(MoxIdeGreen) {
  return Component(runtime, argc, argv, "green, use like green <color>", 8);
}
MOX_IDE_NATIVE(MoxIdeBlue) {
  return Component(runtime, argc, argv, "blue, use like blue <color>", 16);
}
