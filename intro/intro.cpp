// SCAFFOLD: the intro page is built in its own change.
#include "intro/intro.h"

#include "app/app.h"

const std::string MarkupColorCodes[16] = {};

CellText ParseMarkup(const std::string&) { return {}; }
void WriteCanvasCells(int16_t, int16_t, const CellText&) {}

void InitEditor() {
  editor.cursorCol = 1;
  editor.cursorRow = 2;
  editor.renderedTopLine = 1;
  editor.topLine = 1;
  editor.color = 7;
  editor.currentPage = 1;
  for (uint8_t& lines : editor.pageLines) lines = kCanvasLines;
  editor.charSet = 0;
}
