// The VGA's two text fonts in code page 437 order, made into tables while
// the program builds (tools/fontgen.cpp), so that nothing is read at run
// time. Row 0 is the top of the glyph; bit 7 of a row byte is its leftmost
// pixel. Private to console/.
#pragma once

#include <cstdint>

// 80x25: 16 scan lines a cell.
extern const uint8_t kVgaFont8x16[256][16];
// 80x50: the 8x8 font loaded into font block 0 halves the cell height.
extern const uint8_t kVgaFont8x8[256][8];
