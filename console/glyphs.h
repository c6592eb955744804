// Code page 437 glyphs as Unicode, for every backend: the table itself is in
// console.h (the stored images are built from it while compiling); these
// are its UTF-8 forms, the reverse map and the rule for typed characters.
// Private to console/.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

// The UTF-8 form of a code page 437 byte as the screen shows it (1 to 3 bytes,
// never a control character).
std::string_view GlyphUtf8(uint8_t character);
// The code page 437 byte whose glyph is this Unicode character, or -1.
int CodePageByte(char32_t codePoint);
// A typed, pasted or composed character as the key byte it gives: its code
// page 437 byte, or -1 when it has none or the byte is a control code.
// Every backend types text through this one rule: an arrow glyph typed or
// pasted must not act as Ctrl-X and end the editor with the drawings lost.
int TypedCharacterByte(char32_t character);
