// ColorPanelImage as data: one text row and one attribute row per panel row,
// columns 1 to 80, so each can be checked against the panel's description.
#include "colorpanel/colorpanel.h"
#include "console/console.h"

namespace {

// In the text rows "." marks a transparent cell; the panel shows no ".".
// In the attribute rows, one letter a column, in groups of ten:
//   . transparent   g 7 light grey   d 8 dark grey   W 15 white
//   s the sample of the colour whose label stands above it (row 4)
constexpr ImageRowAsText kPanelRowsAsText[kPanelRows] = {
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

constexpr uint8_t SampleAttribute(int column) {
  int colour = (column - 10) / 4;
  if (colour == kBlack) return MakeAttribute(kWhite, kBlack);  // black would not show: white blanks
  if (colour < kDarkGrey) return MakeAttribute(kBlack, colour);  // blanks on background colour
  return MakeAttribute(colour, kBlack);                          // full blocks in foreground colour
}

constexpr uint8_t AttributeOfLetter(char letter, int column) {
  switch (letter) {
    case '.': return 0;
    case 'g': return kLightGrey;
    case 'd': return kDarkGrey;
    case 'W': return kWhite;
    case 's': return SampleAttribute(column);
    default: ImageRowHasAnUnknownAttributeLetter(); return 0;
  }
}

}  // namespace

static_assert(kTransparentCharacter == kTransparentByte, "the panel's transparent cells are the image builder's");
constinit const std::array<uint8_t, kPanelBytes> ColorPanelImage = ImageFromRows(kPanelRowsAsText, AttributeOfLetter);
