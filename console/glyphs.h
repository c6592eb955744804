// Code page 437 glyphs as Unicode, for every backend: the table itself is in
// console.h (the stored images are built from it while compiling); these
// are its UTF-8 forms and the reverse map. Private to console/.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

// The UTF-8 form of a code page 437 byte as the screen shows it (1 to 3 bytes,
// never a control character).
std::string_view GlyphUtf8(uint8_t character);
// The code page 437 byte whose glyph is this Unicode character, or -1.
int CodePageByte(char32_t codePoint);
