// The 16 PC text colours in the three forms a terminal understands. Only the
// ANSI form depends on the terminal's theme, so it is used only where the
// theme is the VGA palette (the Linux console) or nothing better exists.
#include <cstdio>

#include "console/palette.h"

namespace {

struct PaletteEntry {
  uint32_t rgb;     // the VGA's value
  uint8_t indexed;  // the nearest 256-colour entry outside the theme's 0-15
  uint8_t ansi;     // ANSI numbers red and blue the other way round
};

constexpr PaletteEntry kPalette[16] = {
    {0x000000, 16, 0},    // 0 black
    {0x0000AA, 19, 4},    // 1 blue
    {0x00AA00, 34, 2},    // 2 green
    {0x00AAAA, 37, 6},    // 3 cyan
    {0xAA0000, 124, 1},   // 4 red
    {0xAA00AA, 127, 5},   // 5 magenta
    {0xAA5500, 130, 3},   // 6 brown
    {0xAAAAAA, 248, 7},   // 7 light grey
    {0x555555, 240, 8},   // 8 dark grey
    {0x5555FF, 63, 12},   // 9 light blue
    {0x55FF55, 83, 10},   // 10 light green
    {0x55FFFF, 87, 14},   // 11 light cyan
    {0xFF5555, 203, 9},   // 12 light red
    {0xFF55FF, 207, 13},  // 13 light magenta
    {0xFFFF55, 227, 11},  // 14 yellow
    {0xFFFFFF, 231, 15},  // 15 white
};

void AppendNumber(int value, std::string& out) {
  char digits[4];
  int length = std::snprintf(digits, sizeof digits, "%d", value);
  out.append(digits, static_cast<size_t>(length));
}

}  // namespace

uint32_t VgaRgb(int pcColor) { return kPalette[pcColor & 15].rgb; }
int AnsiColor(int pcColor) { return kPalette[pcColor & 15].ansi; }

void AppendColorParameters(ColorMode mode, bool background, int pcColor, std::string& out) {
  const PaletteEntry& color = kPalette[pcColor & 15];
  switch (mode) {
    case ColorMode::kDirect:
      out.append(background ? "48;2;" : "38;2;");
      AppendNumber(static_cast<int>(color.rgb >> 16), out);
      out.push_back(';');
      AppendNumber(static_cast<int>((color.rgb >> 8) & 0xFF), out);
      out.push_back(';');
      AppendNumber(static_cast<int>(color.rgb & 0xFF), out);
      return;
    case ColorMode::kIndexed:
      out.append(background ? "48;5;" : "38;5;");
      AppendNumber(color.indexed, out);
      return;
    case ColorMode::kAnsi:
      // Bright colours as 90-97 (100-107): the 8-colour bold trick would
      // change the glyph's weight as well.
      if (color.ansi < 8) {
        AppendNumber((background ? 40 : 30) + color.ansi, out);
      } else {
        AppendNumber((background ? 100 : 90) + color.ansi - 8, out);
      }
      return;
  }
}
