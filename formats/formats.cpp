// The file format screen. None of the formats it lists exists: whatever key
// is pressed only closes it, and no file is ever opened.
#include "formats/formats.h"

#include <string_view>

#include "app/app.h"
#include "console/console.h"

namespace {

// Screen rows 2 to 10, columns 1 to 80. Attributes one letter a column, in
// groups of ten: g 7 light grey, d 8 dark grey, b 9 light blue, W 15 white.
struct FormatRow {
  std::string_view text;
  std::string_view attributes;
};
constexpr FormatRow kFormatRowsAsText[kFormatScreenRows] = {
    {"    ▄■▀▀▀▀ ▀▀▀▀▀▀ ▀ ▀▀▀▀ ▀■▄ choose the file format ▄■▀▀ ▀▀  ▀ ▀▀▀▀ ▀▀▀▀▀▀■▄    ",
     "ggggdddddd dddddddddd dddddddddW WWWWWWWWWW WWWWWWWWWW Wddddddddd dddddddddd ddddddgggg"},
    {"   █                                                                        █   ",
     "gggddggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg ggggggdggg"},
    {"   ▀  (1) QOR : Qor format   (6) BIN : Binary colors  (B) ASM : ASM table   ▄   ",
     "gggdggdgdg bbbgddgggg gggggggggd gdgbbbgddg gggggggggg ggggdgddbb bdddgggggg gggdggdggg"},
    {"   █  (2) ANS : ANSI         (7) PAS : Pascal table   (C) PCX : PCX file    █   ",
     "gggdggdgdg bbbdddgggg dggggggggd gdgbbbdddg gggggggggg ggggdgddbb bdddgggggg gggdggdggg"},
    {"   ▀  (3) ASC : ASCII        (8) BAS : Basic table    (D) AN2 : ANSI²       ▄   ",
     "gggdggdgdg bbbdddgggg gddddggggd gdgbbbdddg gggggggggg ggggdgdgbb bdddgggggg ggggggdggg"},
    {"   ▓  (4) PCB : PCB codes    (9) COM : Com file       (E) EXE : scroller    █   ",
     "gggdggdgdg bbbdddgggg gggggggggd gddbbbdddg gggggggggg ggggdgdgbb bbdbgggggg ggggggdggg"},
    {"   █  (5) BIN : no cols BIN  (A) C   : C table        (F) EXE : qor exe     █   ",
     "gggdggdgdg bbbdddgggg gggggggggd gddbdddddg dgggggddgg ggggdgdgbb bgdggggggg ggggggdggg"},
    {"   █                                                                        ▓   ",
     "gggdgggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg gggggggggg ggggdgdggg"},
    {"    ▀■▄▄▄▄▄ ▄▄ ▄▄ ▄▄▄▄▄▄ ▄▄▄ ▄ ▄▄▄▄▄ ▄▄▄▄▄ ▄▄▄▄ ▄▄▄ ▄▄▄▄▄ ▄▄▄▄▄ ▄▄▄▄  ▄ ▄▄■▀    ",
     "gggddddddd dddddddddd dddddddddd dddddddddd dddddddddd dddddddddd dddddddddd ddddddgggg"},
};

constexpr int kFirstRow = 2;

constexpr uint8_t AttributeOfLetter(char letter, int) {
  switch (letter) {
    case 'g': return kLightGrey;
    case 'd': return kDarkGrey;
    case 'b': return kLightBlue;
    case 'W': return kWhite;
    default: ImageRowHasAnUnknownAttributeLetter(); return 0;
  }
}

constexpr std::array<uint8_t, kFormatScreenBytes> BuildFormatScreenImage() {
  std::array<uint8_t, kFormatScreenBytes> image{};
  for (int row = 0; row < kFormatScreenRows; ++row) {
    std::array<uint8_t, kColumns> characters = ImageRowFromText(kFormatRowsAsText[row].text);
    std::array<uint8_t, kColumns> attributes =
        ImageRowAttributes(kFormatRowsAsText[row].attributes, AttributeOfLetter);
    for (int column = 0; column < kColumns; ++column) {
      image[row * kRowBytes + column * 2] = characters[column];
      image[row * kRowBytes + column * 2 + 1] = attributes[column];
    }
  }
  return image;
}

constexpr bool HoldsNoTransparentByte(const std::array<uint8_t, kFormatScreenBytes>& image) {
  for (uint8_t byte : image) {
    if (byte == 255) return false;
  }
  return true;
}

}  // namespace

constinit const std::array<uint8_t, kFormatScreenBytes> FormatScreenImage =
    BuildFormatScreenImage();
// A 255 would let the editor screen show through the list.
static_assert(HoldsNoTransparentByte(BuildFormatScreenImage()));

// The key is read whole, an extended key's scan code too, and dropped: the
// caller clears lastKey so that nothing of it reaches the edit loop.
void ShowFormatScreen() {
  CopyCellsTransparent(FormatScreenImage.data(), ScreenBytesAt(1, kFirstRow), kFormatScreenBytes);
  while (!KeyAvailable()) {
  }
  editor.lastKey = ReadKeyCode();
  if (editor.lastKey == 0) editor.lastKey = ReadKeyCode();
}
