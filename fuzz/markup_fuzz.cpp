// The colour markup under any text, written into the canvas at any column
// and line. The cell text never outgrows its 255 bytes, nothing past the
// text (or past its 255-byte limit) is read, and the write touches only the
// cells of its own line inside the drawing: never the spare line, never a
// neighbour. Built with the library's checked indexing, a read past the
// string's end aborts here even where it would stay inside the allocation.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/canvas.h"
#include "intro/intro.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;
constexpr size_t kMaxMarkupBytes = 255;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "markup: %s\n", what);
  std::abort();
}

// The byte the canvas must hold at offset after the write: the pair's
// attribute and character in the cell it lands on, the fill elsewhere.
uint8_t ExpectedByte(size_t offset, int16_t column, int16_t line, const CellText& cells) {
  int cellLine = static_cast<int>(offset / kLineBytes) + 1;
  int cellColumn = static_cast<int>(offset % kLineBytes) / 2 + 1;
  bool characterByte = offset % 2 == 0;
  if (cellLine != line || cellLine > 200) return kUntouched;
  long pair = static_cast<long>(cellColumn) - column;
  if (pair < 0 || static_cast<size_t>(pair) >= cells.size() / 2) return kUntouched;
  return static_cast<uint8_t>(cells[2 * pair + (characterByte ? 1 : 0)]);
}

void CheckCanvasWrite(int16_t column, int16_t line, const CellText& cells) {
  std::memset(canvas.bytes, kUntouched, sizeof canvas.bytes);
  WriteCanvasCells(column, line, cells);
  for (size_t offset = 0; offset < sizeof canvas.bytes; ++offset) {
    if (canvas.bytes[offset] != ExpectedByte(offset, column, line, cells)) {
      std::fprintf(stderr, "canvas byte %zu after a write at column %d, line %d\n", offset, column, line);
      Fail("a canvas cell that the write should not have touched, or missed");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Mostly near the canvas, sometimes anywhere a 16-bit signed value goes.
  bool anywhere = input.ConsumeBool();
  int16_t column = anywhere ? input.ConsumeIntegral<int16_t>() : input.ConsumeIntegralInRange<int16_t>(-5, 85);
  int16_t line = anywhere ? input.ConsumeIntegral<int16_t>() : input.ConsumeIntegralInRange<int16_t>(-1, 203);
  std::string markup = input.ConsumeRemainingBytesAsString();

  CellText cells = ParseMarkup(markup);
  if (cells.size() > 255) Fail("a cell text longer than 255 bytes");
  if (markup.size() > kMaxMarkupBytes && ParseMarkup(markup.substr(0, kMaxMarkupBytes)) != cells) {
    Fail("bytes past the 255-byte limit changed the result");
  }
  // Text without an escape is copied pair by pair in attribute 7.
  if (markup.find('!') == std::string::npos) {
    size_t pairs = std::min(markup.size(), kMaxMarkupBytes);
    if (cells.size() != std::min<size_t>(2 * pairs, 255)) Fail("plain text lost or gained bytes");
  }
  CheckCanvasWrite(column, line, cells);
  return 0;
}
