// The canvas and the window onto it.
#include "canvas/canvas.h"

#include <cstring>

#include "console/console.h"

Canvas canvas;

namespace {

// The bottom of the scroll range: the page's last line on the last row.
int16_t BottomTopLimit() {
  return static_cast<int16_t>(editor.pageLines[editor.currentPage - 1] - editor.screenRows + 2);
}

}  // namespace

void PutCanvasCell(int16_t column, int16_t line, uint8_t attribute, uint8_t character) {
  if (line < 1 || line > kCanvasLines || column < 1 || column > kColumns) return;
  uint8_t* cell = CanvasCell(column, line);
  cell[0] = character;
  cell[1] = attribute;
}

void ClearCanvas() { std::memset(canvas.bytes, 0, kCanvasBytes); }

void RenderViewport(int16_t top) {
  for (int row = 2; row <= editor.screenRows; ++row) {
    int line = top + row - 2;
    Cell* screen = TextScreen + ScreenIndex(1, row);
    // Past the spare line there is no canvas: those rows show empty cells.
    const uint8_t* source = (line >= 1 && line <= kSpareLine) ? CanvasCell(1, line) : nullptr;
    for (int x = 0; x < kColumns; ++x) {
      uint8_t character = source ? source[2 * x] : 0;
      uint8_t attribute = source ? source[2 * x + 1] : 0;
      bool empty = character == 0 || attribute == 0;
      // An empty cell shows as a blank one.
      screen[x] = empty ? kBlankCell : Cell{character, attribute};
    }
  }
}

void ClampViewport() {
  if (editor.cursorRow > editor.screenRows) {
    editor.topLine = static_cast<int16_t>(editor.topLine + (editor.cursorRow - editor.screenRows));
    editor.cursorRow = editor.screenRows;
    if (editor.topLine > BottomTopLimit()) editor.topLine = BottomTopLimit();
  }
  if (editor.cursorRow < 2) {
    editor.topLine = static_cast<int16_t>(editor.topLine - (2 - editor.cursorRow));
    editor.cursorRow = 2;
    if (editor.topLine < 1) editor.topLine = 1;
  }
  if (editor.renderedTopLine != editor.topLine) {
    RenderViewport(editor.topLine);
    editor.renderedTopLine = editor.topLine;
  }
  if (editor.cursorCol < 1) editor.cursorCol = 1;
  if (editor.cursorCol > kColumns) editor.cursorCol = kColumns;
}
