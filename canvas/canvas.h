// The canvas of 200 lines and a spare line, the window onto it, and the
// page store that keeps the other drawings.
#pragma once

#include <cstdint>

#include "app/app.h"

constexpr int kLineBytes = kColumns * static_cast<int>(sizeof(Cell));
constexpr int kSpareLine = 201;         // belongs to no page
constexpr int kCanvasBufferLines = 201;

// Lines 1 to 200 are the drawing (the first kCanvasBytes bytes); line 201 is
// the spare line. Cell (x, L) starts at (L - 1) * 160 + (x - 1) * 2: the
// character, then its attribute.
struct Canvas {
  uint8_t bytes[kCanvasBufferLines * kLineBytes];
};
extern Canvas canvas;

// Address of cell (x, line); only for lines 1 to 201 and columns 1 to 80.
inline uint8_t* CanvasCell(int x, int line) {
  return canvas.bytes + (line - 1) * kLineBytes + (x - 1) * 2;
}

void PutCanvasCell(int16_t column, int16_t line, uint8_t attribute, uint8_t character);
void ClearCanvas();
void RenderViewport(int16_t top);
void ClampViewport();

// A page block: the drawing at offset 0, then the five saved state bytes.
constexpr int kSavedStateOffset = kCanvasBytes;
struct Page {
  uint8_t bytes[kPageBlockBytes];
};

struct PageStore {
  Page* pageBlocks[kMaxPages];  // slots of pages 1 to 10; 1 to pageCount are filled
  int16_t pageCount;            // blocks obtained, the highest page that can be selected
};
extern PageStore pageStore;

// Page n's drawing (1 to pageCount) where it lies now: in the canvas while
// it is the current page, else in its block; nullptr for a page not
// obtained. kCanvasBytes bytes in the canvas layout.
uint8_t* PageDrawing(int n);
// FNV-1a over a drawing: equal drawings give equal fingerprints, and any
// change of a cell gives another (but by a chance of one in 2^64).
uint64_t FingerprintOfDrawing(const uint8_t* drawing);

void AllocatePages();
void InitPages();
void SwitchPage(int16_t n);
void ReleasePages();

// Tests only: the heap gives no more than this many page blocks (the
// default is all ten), and refuses the request for page `refused` (0: none)
// even where it would have room for the ones after it. Nothing in the
// program calls it.
void SetPageBlockLimitForTesting(int limit, int refused = 0);
