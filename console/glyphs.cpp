// Code page 437 as the terminal shows it: every byte has a printable Unicode
// glyph, so no byte of a cell can ever act as a control on the terminal.
#include <array>

#include "console/glyphs.h"

namespace {

struct Utf8Glyph {
  char bytes[4];
  uint8_t length;
};

constexpr Utf8Glyph EncodeUtf8(char32_t c) {
  Utf8Glyph g{};
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> EncodeCodePage() {
  std::array<Utf8Glyph, 256> glyphs{};
  for (int i = 0; i < 256; ++i) glyphs[i] = EncodeUtf8(kCodePage437[i]);
  return glyphs;
}

constexpr std::array<Utf8Glyph, 256> kGlyphsUtf8 = EncodeCodePage();

}  // namespace

std::string_view GlyphUtf8(uint8_t character) {
  const Utf8Glyph& g = kGlyphsUtf8[character];
  return {g.bytes, g.length};
}

int CodePageByte(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
  // 00h and 20h share the blank; the space is the one a key gives.
  for (int i = 1; i < 256; ++i) {
    if (kCodePage437[i] == codePoint) return i;
  }
  return -1;
}

int TypedCharacterByte(char32_t character) {
  int byte = CodePageByte(character);
  return byte < 0x20 ? -1 : byte;
}
