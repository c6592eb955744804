// The VGA's text mode drawn dot by dot from nothing but the VGA BIOS image's
// own character tables and the colour rule, so that the picture's tests
// compare what the program draws with the hardware's picture rather than
// with the program's own tables. The image is read here, by a search of its
// own, not through the tables the build made of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef VELLUMARK_VGA_BIOS_IMAGE
#error "the build names the VGA BIOS image the reference is drawn from"
#endif

struct ReferenceFonts {
  uint8_t font8x16[256][16] = {};
  uint8_t font8x8[256][8] = {};
  std::string problem;  // empty when both tables were found
};

// A table starts where a blank glyph is followed by the smiling face.
inline bool FindReferenceTable(const std::vector<uint8_t>& image, int height, const uint8_t* smile,
                               uint8_t* table) {
  std::vector<uint8_t> start(static_cast<size_t>(height), 0);
  start.insert(start.end(), smile, smile + height);
  for (size_t at = 0; at + 256u * height <= image.size(); ++at) {
    if (std::memcmp(&image[at], start.data(), start.size()) == 0) {
      std::memcpy(table, &image[at], 256u * height);
      return true;
    }
  }
  return false;
}

inline ReferenceFonts LoadReferenceFonts() {
  ReferenceFonts fonts;
  std::vector<uint8_t> image;
  if (std::FILE* file = std::fopen(VELLUMARK_VGA_BIOS_IMAGE, "rb")) {
    int byte;
    while ((byte = std::fgetc(file)) != EOF) image.push_back(static_cast<uint8_t>(byte));
    std::fclose(file);
  }
  const uint8_t smile8x16[16] = {0, 0, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0, 0, 0, 0};
  const uint8_t smile8x8[8] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
  if (image.empty()) {
    fonts.problem = "cannot read " VELLUMARK_VGA_BIOS_IMAGE;
  } else if (!FindReferenceTable(image, 16, smile8x16, &fonts.font8x16[0][0]) ||
             !FindReferenceTable(image, 8, smile8x8, &fonts.font8x8[0][0])) {
    fonts.problem = "no 8x16 or 8x8 table in " VELLUMARK_VGA_BIOS_IMAGE;
  }
  return fonts;
}

inline const ReferenceFonts& BiosFonts() {
  static const ReferenceFonts fonts = LoadReferenceFonts();
  return fonts;
}

// The VGA's sixteen colours from their rule, not from the program's table:
// each channel 00h, AAh for the colour's bit, plus 55h for the intensity
// bit; brown is dark yellow with its green halved.
inline uint32_t ReferenceColor(int pcColor) {
  uint32_t intensity = (pcColor & 8) != 0 ? 0x55 : 0;
  uint32_t red = ((pcColor & 4) != 0 ? 0xAA : 0) + intensity;
  uint32_t green = ((pcColor & 2) != 0 ? 0xAA : 0) + intensity;
  uint32_t blue = ((pcColor & 1) != 0 ? 0xAA : 0) + intensity;
  if (pcColor == 6) green = 0x55;
  return 0xFF000000 | red << 16 | green << 8 | blue;
}

struct ReferenceView {
  const uint8_t* screen;  // video memory: character, attribute, from row 1
  int rows;               // 25 or 50
  int cursorX, cursorY;   // from 1; 0: none
  bool blinkShown, cursorShown;
};

// One dot of the 720x400 picture as the attribute controller makes it: the
// glyph's eight dots and a ninth that is background, or a copy of the
// eighth for C0h-DFh; bit 7 blinks the glyph away and leaves bits 4-6 for
// the background; the cursor's two scan lines in the foreground.
inline uint32_t ReferenceDot(const ReferenceView& view, int px, int py) {
  int lines = 400 / view.rows;
  int column = px / 9, dot = px % 9;
  int row = py / lines, line = py % lines;
  uint8_t character = view.screen[(row * 80 + column) * 2];
  uint8_t attribute = view.screen[(row * 80 + column) * 2 + 1];
  uint32_t foreground = ReferenceColor(attribute % 16);
  uint32_t background = ReferenceColor((attribute / 16) % 8);
  bool cursorCell = view.cursorShown && column + 1 == view.cursorX && row + 1 == view.cursorY;
  int underline = view.rows == 25 ? 13 : 6;
  if (cursorCell && (line == underline || line == underline + 1)) return foreground;
  if (attribute >= 128 && !view.blinkShown) return background;
  const ReferenceFonts& fonts = BiosFonts();
  uint8_t glyphRow = view.rows == 25 ? fonts.font8x16[character][line] : fonts.font8x8[character][line];
  int fontDot = dot;
  if (dot == 8) {
    if (character < 0xC0 || character > 0xDF) return background;
    fontDot = 7;
  }
  return (glyphRow >> (7 - fontDot)) % 2 == 1 ? foreground : background;
}

// Video memory that holds every code 01h-FFh in each of the sixteen
// foregrounds and on each of the eight backgrounds twice, never on its own
// foreground's colour (so that every dot shows), spread over
// as many screens of `rows` rows as it takes. Part counts from 0; cells past
// the end are spaces.
constexpr int kEveryCodeCells = 255 * 16;
inline int EveryCodeScreens(int rows) { return (kEveryCodeCells + rows * 80 - 1) / (rows * 80); }
inline void FillEveryCodeInEveryColour(uint8_t* screen, int rows, int part) {
  for (int cell = 0; cell < rows * 80; ++cell) {
    int n = part * rows * 80 + cell;
    int code = 1 + n % 255, foreground = (n / 255) % 16;
    int background = (foreground + 1 + code % 7) % 8;
    screen[cell * 2] = n < kEveryCodeCells ? static_cast<uint8_t>(code) : ' ';
    screen[cell * 2 + 1] = static_cast<uint8_t>(foreground | background << 4);
  }
}
