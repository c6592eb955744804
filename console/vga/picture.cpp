// Cells into pixels the way the VGA's attribute controller turns them into
// dots: 9 dots a cell, the glyph's eight and a ninth that is background, or
// a copy of the eighth for the line-drawing characters so that their lines
// join across cells.
#include "console/vga/picture.h"

#include "console/palette.h"
#include "console/pc.h"
#include "console/vga/font.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000;

// Phase bits of PictureState::shown, above the character and attribute: a
// cell is drawn again only when what it shows changes.
constexpr uint32_t kBlinkHiddenBit = 1u << 16;  // a blinking character in its hidden phase
constexpr uint32_t kCursorBit = 1u << 17;       // the cursor's underline is on the cell

// The VGA repeats the eighth dot into the ninth for C0h to DFh only: the
// box-drawing characters that reach the cell's right edge.
constexpr bool RepeatsEighthColumn(uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

// The cursor's two scan lines, counted from 0: 13 and 14 of the 8x16 font,
// 6 and 7 of the 8x8 one (the BIOS's underline cursor in each mode).
constexpr int CursorFirstLine(int rows) { return rows == 50 ? 6 : 13; }
constexpr int kCursorLines = 2;

uint32_t PixelOf(int pcColor) { return kOpaque | VgaRgb(pcColor); }

// What a cell shows, as PictureState::shown keeps it.
uint32_t ShownKey(Cell cell, bool blinkShown, bool cursorOnCell) {
  uint32_t key = cell.character | uint32_t{cell.attribute} << 8;
  if ((cell.attribute & kBlinkBit) != 0 && !blinkShown) key |= kBlinkHiddenBit;
  if (cursorOnCell) key |= kCursorBit;
  return key;
}

// The nine dots of one scan line of a cell, leftmost in bit 8. The cursor's
// underline takes all nine, in the foreground colour, whatever the
// character and its blink phase.
unsigned CellDots(uint32_t key, int line, int rows) {
  auto character = static_cast<uint8_t>(key);
  if ((key & kCursorBit) != 0 && line >= CursorFirstLine(rows) &&
      line < CursorFirstLine(rows) + kCursorLines) {
    return 0x1FF;
  }
  if ((key & kBlinkHiddenBit) != 0) return 0;
  unsigned glyphRow = rows == 50 ? kVgaFont8x8[character][line] : kVgaFont8x16[character][line];
  unsigned ninth = RepeatsEighthColumn(character) ? glyphRow & 1 : 0;
  return glyphRow << 1 | ninth;
}

void PaintCell(int column, int row, uint32_t key, int rows, uint32_t* pixels) {
  auto attribute = static_cast<Attribute>(key >> 8);
  // Bit 7 blinks, so only bits 4-6 choose the background: never a bright one.
  uint32_t foreground = PixelOf(ForegroundOf(attribute));
  uint32_t background = PixelOf(BackgroundOf(attribute) & 7);
  int height = PictureCellHeight(rows);
  uint32_t* topLeft = pixels + (row * height) * kPictureWidth + column * kPictureCellWidth;
  for (int line = 0; line < height; ++line) {
    unsigned dots = CellDots(key, line, rows);
    uint32_t* out = topLeft + line * kPictureWidth;
    for (int dot = 0; dot < kPictureCellWidth; ++dot) {
      out[dot] = (dots & (0x100u >> dot)) != 0 ? foreground : background;
    }
  }
}

void AppendRun(int firstColumn, int endColumn, int row, int rows, std::vector<PictureRect>& changed) {
  int height = PictureCellHeight(rows);
  changed.push_back({firstColumn * kPictureCellWidth, row * height,
                     (endColumn - firstColumn) * kPictureCellWidth, height});
}

}  // namespace

void DrawPicture(const Cell* screen, int rows, int cursorX, int cursorY,
                 bool blinkShown, bool cursorShown, PictureState& state,
                 uint32_t* pixels, std::vector<PictureRect>& changed) {
  rows = rows == 50 ? 50 : 25;
  if (rows != state.rows) {
    state.rows = rows;
    state.redrawAll = true;
  }
  bool cursorDrawn = cursorShown && cursorX >= 1 && cursorX <= kColumns && cursorY >= 1 &&
                     cursorY <= rows;
  for (int row = 0; row < rows; ++row) {
    int runStart = -1;
    for (int column = 0; column < kColumns; ++column) {
      int cell = row * kColumns + column;
      bool cursorOnCell = cursorDrawn && column == cursorX - 1 && row == cursorY - 1;
      uint32_t key = ShownKey(screen[cell], blinkShown, cursorOnCell);
      if (state.redrawAll || key != state.shown[cell]) {
        state.shown[cell] = key;
        PaintCell(column, row, key, rows, pixels);
        if (runStart < 0) runStart = column;
      } else if (runStart >= 0) {
        AppendRun(runStart, column, row, rows, changed);
        runStart = -1;
      }
    }
    if (runStart >= 0) AppendRun(runStart, kColumns, row, rows, changed);
  }
  state.redrawAll = false;
}

size_t ChangedBytes(const std::vector<PictureRect>& changed) {
  size_t bytes = 0;
  for (const PictureRect& rect : changed) {
    bytes += size_t{4} * static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
  }
  return bytes;
}
