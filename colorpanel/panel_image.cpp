// ColorPanelImage as data: one text row and one attribute row per panel row,
// columns 1 to 80, so each can be checked against the panel's description.
#include <string_view>

#include "colorpanel/colorpanel.h"

namespace {

// Code page 437 codes of the block characters the panel is drawn with;
// every other character of the rows is plain ASCII.
struct Glyph {
  std::string_view utf8;
  uint8_t code;
};
constexpr Glyph kPanelGlyphs[] = {
    {"▄", 0xDC}, {"▀", 0xDF}, {"▌", 0xDD}, {"▐", 0xDE}, {"█", 0xDB},
    {"■", 0xFE}, {"░", 0xB0}, {"▒", 0xB1}, {"▓", 0xB2},
};

// In the text rows "." marks a transparent cell; the panel shows no ".".
// In the attribute rows, one letter a column, in groups of ten:
//   . transparent   g 7 light grey   d 8 dark grey   W 15 white
//   s the sample of the colour whose label stands above it (row 4)
struct PanelRow {
  std::string_view text;
  std::string_view attributes;
};
constexpr PanelRow kPanelRowsAsText[kPanelRows] = {
    {"....▄ ■▓▄▄░▄ ▄▄▄ ▄▄  ▄▄▒▄■ choose foreground color ■ ▄■▄ ▄▄ ▄▄▒▄ ▄▄▄ ▄▄▄▄■▄.....",
     "....dddddd ddgdddgddg dddddddWWW WWWWWWWWWW WWWWWWWWWW dddddddddd ddddddddgd ddddd....."},
    {"..▄▀                                                                       ▀▄...",
     "..ddgggggg gggWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWggdd..."},
    {".▐   ▄■   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F  ▄   ▌..",
     ".ddggddggg WgggWgggWg ggWgggWggg WgggWgggWg gWWgggWggg WgggWgggWg ggWgggWggg Wggdggdd.."},
    {".▌  ▀                                    ███ ███ ███ ███ ███ ███ ███ ███  ▀  ▐..",
     ".dggdggggs ssgsssgsss gsssgsssgs ssgsssgsss gsssgsssgs ssgsssgsss gsssgsssgs ssggdggd.."},
    {"▄■▀▀■ ■▄                                                                  ■▀▀■▄.",
     "dddddgddgg gWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW ggggddddd."},
    {".....▀■▄▄▄ ▄▄▒ ▄▄ ▄▄ ▄  ░▄   ▄  ▄▄ ▄▄░▄ ▄ ▄▄ ▄ ▄ ▄▄░ ▄▄ ▄ ▄▄▄░▄ ▄ ▄▄ ▄▄▄■▀......",
     ".....ddddd gdddgddgdd gdggddgggd ggddgddddd dddddddddd dddddddddd dddddddddd dddd......"},
};

constexpr uint8_t kTransparentCharacter = 255;
constexpr int kColumns = 80;

// Not constexpr on purpose: reaching one of these while the image is built
// stops the build, so a mistyped row cannot ship.
void RowHasAnUnknownGlyph() {}
void RowIsNotEightyColumns() {}
void RowHasAnUnknownAttributeLetter() {}
void TransparencyDiffersBetweenTextAndAttributes() {}

constexpr uint8_t SampleAttribute(int column) {
  int colour = (column - 10) / 4;
  if (colour == 0) return 15;               // black would not show: white blanks
  if (colour < 8) return colour * 16;       // blanks on background colour
  return static_cast<uint8_t>(colour);      // full blocks in foreground colour
}

constexpr std::array<uint8_t, kColumns> DecodeText(std::string_view text) {
  std::array<uint8_t, kColumns> characters{};
  int column = 0;
  for (size_t i = 0; i < text.size(); ++column) {
    if (column == kColumns) RowIsNotEightyColumns();
    auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x80) {
      characters[column] = byte == '.' ? kTransparentCharacter : byte;
      ++i;
      continue;
    }
    bool known = false;
    for (const Glyph& glyph : kPanelGlyphs) {
      if (text.substr(i, glyph.utf8.size()) == glyph.utf8) {
        characters[column] = glyph.code;
        i += glyph.utf8.size();
        known = true;
        break;
      }
    }
    if (!known) RowHasAnUnknownGlyph();
  }
  if (column != kColumns) RowIsNotEightyColumns();
  return characters;
}

constexpr uint8_t AttributeOfLetter(char letter, int column) {
  switch (letter) {
    case '.': return 0;
    case 'g': return 7;
    case 'd': return 8;
    case 'W': return 15;
    case 's': return SampleAttribute(column);
    default: RowHasAnUnknownAttributeLetter(); return 0;
  }
}

constexpr std::array<uint8_t, kPanelBytes> BuildColorPanelImage() {
  std::array<uint8_t, kPanelBytes> image{};
  for (int row = 0; row < kPanelRows; ++row) {
    std::array<uint8_t, kColumns> characters = DecodeText(kPanelRowsAsText[row].text);
    int column = 0;
    for (char letter : kPanelRowsAsText[row].attributes) {
      if (letter == ' ') continue;  // the groups of ten
      if (column == kColumns) RowIsNotEightyColumns();
      bool transparentText = characters[column] == kTransparentCharacter;
      if (transparentText != (letter == '.')) TransparencyDiffersBetweenTextAndAttributes();
      int offset = row * 160 + column * 2;
      image[offset] = characters[column];
      image[offset + 1] = AttributeOfLetter(letter, column + 1);
      ++column;
    }
    if (column != kColumns) RowIsNotEightyColumns();
  }
  return image;
}

}  // namespace

constinit const std::array<uint8_t, kPanelBytes> ColorPanelImage = BuildColorPanelImage();
