// The page store: the blocks that keep the drawings not in the canvas.
#include <cstring>
#include <new>

#include "canvas/canvas.h"

PageStore pageStore;

namespace {

// Offsets of the five saved state bytes, after the drawing.
constexpr int kSavedCursorCol = kSavedStateOffset + 0;
constexpr int kSavedCursorRow = kSavedStateOffset + 1;
constexpr int kSavedTopLine = kSavedStateOffset + 2;
constexpr int kSavedRenderedTopLine = kSavedStateOffset + 3;
constexpr int kSavedColor = kSavedStateOffset + 4;

// Lets tests stand in for a heap that has room for only so many blocks, or
// that refuses one request.
int pageBlockLimit = kMaxPages;
int refusedPageBlock = 0;

// A failed request simply ends the pages: there is nothing to report.
Page* ObtainPageBlock(int page) {
  if (page > pageBlockLimit || page == refusedPageBlock) return nullptr;
  return new (std::nothrow) Page;
}

void FillWithBlankPage(Page& block) {
  for (int offset = 0; offset < kCanvasBytes; offset += 2) {
    block.bytes[offset] = kBlankCell.character;
    block.bytes[offset + 1] = kBlankCell.attribute;
  }
  // Row 1 is the status line's row: the first turn after a first visit
  // moves the cursor down to row 2.
  block.bytes[kSavedCursorCol] = 1;
  block.bytes[kSavedCursorRow] = 1;
  block.bytes[kSavedTopLine] = 1;
  block.bytes[kSavedRenderedTopLine] = 1;
  block.bytes[kSavedColor] = MakeAttribute(kLightGrey, kBlack);
}

// Every saved field fits in its low byte: columns to 80, rows to 50, top
// lines to 177, colours to 255.
void SaveCanvasInto(Page& block) {
  std::memcpy(block.bytes, canvas.bytes, kCanvasBytes);
  block.bytes[kSavedCursorCol] = static_cast<uint8_t>(editor.cursorCol);
  block.bytes[kSavedCursorRow] = static_cast<uint8_t>(editor.cursorRow);
  block.bytes[kSavedTopLine] = static_cast<uint8_t>(editor.topLine);
  block.bytes[kSavedRenderedTopLine] = static_cast<uint8_t>(editor.renderedTopLine);
  block.bytes[kSavedColor] = static_cast<uint8_t>(editor.color);
}

// The saved bytes are unsigned: a colour of 240 comes back as 240.
void LoadCanvasFrom(const Page& block) {
  std::memcpy(canvas.bytes, block.bytes, kCanvasBytes);
  editor.cursorCol = block.bytes[kSavedCursorCol];
  editor.cursorRow = block.bytes[kSavedCursorRow];
  editor.topLine = block.bytes[kSavedTopLine];
  editor.renderedTopLine = block.bytes[kSavedRenderedTopLine];
  editor.color = block.bytes[kSavedColor];
}

}  // namespace

void SetPageBlockLimitForTesting(int limit, int refused) {
  pageBlockLimit = limit;
  refusedPageBlock = refused;
}

uint8_t* PageDrawing(int n) {
  if (n == editor.currentPage) return canvas.bytes;
  if (n < 1 || n > pageStore.pageCount) return nullptr;
  return pageStore.pageBlocks[n - 1]->bytes;
}

uint64_t FingerprintOfDrawing(const uint8_t* drawing) {
  uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < kCanvasBytes; ++i) hash = (hash ^ drawing[i]) * 1099511628211ull;
  return hash;
}

void AllocatePages() {
  pageStore.pageCount = 0;
  for (int page = 1; page <= kMaxPages; ++page) {
    Page* block = ObtainPageBlock(page);
    if (block == nullptr) break;
    pageStore.pageBlocks[page - 1] = block;
    pageStore.pageCount = static_cast<int16_t>(page);
  }
}

void InitPages() {
  for (int page = 1; page <= pageStore.pageCount; ++page) {
    FillWithBlankPage(*pageStore.pageBlocks[page - 1]);
  }
}

// The spare line lies past the 32000 bytes copied, so it stays with the
// canvas whichever page is in it.
void SwitchPage(int16_t n) {
  SaveCanvasInto(*pageStore.pageBlocks[editor.currentPage - 1]);
  LoadCanvasFrom(*pageStore.pageBlocks[n - 1]);
}

void ReleasePages() {
  for (Page*& block : pageStore.pageBlocks) {
    delete block;
    block = nullptr;
  }
  pageStore.pageCount = 0;
}
