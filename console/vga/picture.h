// The PC text screen as a VGA monitor showed it: a 720x400 picture of
// 9-pixel cells in the VGA's fonts and colours, with blink and the hardware
// cursor. One pure function draws it for every backend that shows pixels
// (the window and the browser), so that a glyph looks the same in both;
// both blink by the VGA's frame clock (clock.h). Private to console/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/clock.h"
#include "console/pc.h"

constexpr int kPictureWidth = 720, kPictureHeight = 400;  // 80 x 9 pixels; 25 x 16 or 50 x 8
constexpr int kPictureCellWidth = 9;
constexpr size_t kPictureBytes = size_t{kPictureWidth} * kPictureHeight * 4;  // 0xAARRGGBB pixels

// Scan lines of a cell: 16 with 25 rows, 8 with 50.
constexpr int PictureCellHeight(int rows) { return rows == 50 ? 8 : 16; }

struct PictureRect { int x, y, width, height; };          // in picture pixels

struct PictureState {              // what the picture shows now
  bool redrawAll = true;           // contents unknown: the next draw paints every cell
  int rows = 25;                   // rows the picture was last drawn for
  uint32_t shown[80 * 50];         // per cell: character | attribute << 8 | blink and cursor bits
};

// Paints into pixels (kPictureWidth x kPictureHeight, 0xAARRGGBB, row pitch
// kPictureWidth) every cell that changed since state was drawn, for a screen of `rows`
// rows (25: 8x16 font, 50: 8x8 font). blinkShown: the character blink's phase (bit 7
// cells show only their background when false); cursorShown: the cursor blink's phase.
// Appends the changed rectangles (one per run of changed cells in a row) to changed.
// screen is video memory from row 1; any rows but 50 draw as 25.
// cursorX and cursorY count from 1; a cursor outside the screen is drawn nowhere.
void DrawPicture(const Cell* screen, int rows, int cursorX, int cursorY,
                 bool blinkShown, bool cursorShown, PictureState& state,
                 uint32_t* pixels, std::vector<PictureRect>& changed);

// The bytes of pixels these rectangles hold (4 a pixel): what an upload of
// just the changed cells costs.
size_t ChangedBytes(const std::vector<PictureRect>& changed);
