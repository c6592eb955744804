// The colour markup: "!" opens an escape whose letter sets the attribute
// ("A"), writes one character literally ("U") or repeats one ("S").
#include <algorithm>

#include "canvas/canvas.h"
#include "intro/intro.h"

namespace {

constexpr char kEscape = '!';
constexpr Attribute kStartAttribute = MakeAttribute(kLightGrey, kBlack);
constexpr size_t kMaxMarkupBytes = 255;
constexpr size_t kMaxCellTextBytes = 255;

std::string ColorCode(uint8_t attribute) {
  return std::string{kEscape, 'A', static_cast<char>(attribute)};
}

// Each byte is cut at the limit on its own, so a full CellText can end with
// the attribute of a pair whose character did not fit.
void AppendPair(CellText& cells, uint8_t attribute, char character) {
  if (cells.size() < kMaxCellTextBytes) cells.push_back(static_cast<char>(attribute));
  if (cells.size() < kMaxCellTextBytes) cells.push_back(character);
}

}  // namespace

const std::string MarkupColorCodes[kPcColorCount] = {
    ColorCode(0),  ColorCode(1),  ColorCode(2),  ColorCode(3),
    ColorCode(4),  ColorCode(5),  ColorCode(6),  ColorCode(7),
    ColorCode(8),  ColorCode(9),  ColorCode(10), ColorCode(11),
    ColorCode(12), ColorCode(13), ColorCode(14), ColorCode(15),
};

// A command whose argument bytes are missing at the end of the text does
// nothing: reading never goes past the text.
CellText ParseMarkup(const std::string& markup) {
  CellText cells;
  uint8_t attribute = kStartAttribute;
  bool escapeOpen = false;
  size_t length = std::min(markup.size(), kMaxMarkupBytes);
  for (size_t i = 0; i < length; ++i) {
    char c = markup[i];
    if (!escapeOpen) {
      if (c == kEscape) {
        escapeOpen = true;
      } else {
        AppendPair(cells, attribute, c);
      }
      continue;
    }
    // Any letter but these three leaves the escape open, so the next byte
    // is read as a command letter again.
    switch (c) {
      case 'A':
        if (i + 1 >= length) return cells;
        attribute = static_cast<uint8_t>(markup[++i]);
        escapeOpen = false;
        break;
      case 'U':
        if (i + 1 >= length) return cells;
        AppendPair(cells, attribute, markup[++i]);
        escapeOpen = false;
        break;
      case 'S': {
        if (i + 2 >= length) return cells;
        char repeated = markup[i + 1];
        int count = static_cast<uint8_t>(markup[i + 2]);
        i += 2;
        for (int n = 0; n < count; ++n) AppendPair(cells, attribute, repeated);
        escapeOpen = false;
        break;
      }
      default:
        break;
    }
  }
  return cells;
}

// Only whole pairs are written; PutCanvasCell drops what runs past column 80.
void WriteCanvasCells(int16_t column, int16_t line, const CellText& cells) {
  size_t pairs = cells.size() / 2;
  for (size_t j = 0; j < pairs; ++j) {
    int x = column + static_cast<int>(j);
    if (x > kColumns) return;
    PutCanvasCell(static_cast<int16_t>(x), line, static_cast<uint8_t>(cells[2 * j]),
                  static_cast<uint8_t>(cells[2 * j + 1]));
  }
}
