// The page's first screen as a ZSoft PCX picture (version 5, run-length
// coded): 720x400 dots in four bit planes, the VGA's sixteen colours in the
// header's palette, drawn by the same VGA picture the window shows.
#include <algorithm>
#include <memory>

#include "console/console.h"
#include "formats/art_programs.h"

namespace {

constexpr int kPcxHeaderBytes = 128;
constexpr int kPcxPlanes = 4;
constexpr int kPcxPlaneBytes = kScreenPictureWidth / 8;  // 90: even, as the format asks
constexpr uint8_t kPcxRunMark = 0xC0;
constexpr int kPcxLongestRun = 63;

void PutWord(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void WriteHeader(const ScreenPicture& picture, uint8_t* header) {
  std::fill(header, header + kPcxHeaderBytes, 0);
  header[0] = 10;  // ZSoft
  header[1] = 5;   // version 5
  header[2] = 1;   // run-length coded
  header[3] = 1;   // bits per dot in a plane
  PutWord(header + 8, kScreenPictureWidth - 1);   // last column
  PutWord(header + 10, kScreenPictureHeight - 1);  // last line
  PutWord(header + 12, 72);                        // dots per inch, as paint programs expect
  PutWord(header + 14, 72);
  for (int color = 0; color < 16; ++color) {
    uint32_t rgb = picture.palette[color];
    header[16 + color * 3] = static_cast<uint8_t>(rgb >> 16);
    header[17 + color * 3] = static_cast<uint8_t>(rgb >> 8);
    header[18 + color * 3] = static_cast<uint8_t>(rgb);
  }
  header[65] = kPcxPlanes;
  PutWord(header + 66, kPcxPlaneBytes);
  PutWord(header + 68, 1);  // a colour palette
  PutWord(header + 70, kScreenPictureWidth);
  PutWord(header + 72, kScreenPictureHeight);
}

// Bit `plane` of each dot of one line, eight dots a byte, leftmost in bit 7.
void PlaneOfLine(const uint8_t* colors, int plane, uint8_t* bits) {
  for (int byte = 0; byte < kPcxPlaneBytes; ++byte) {
    uint8_t value = 0;
    for (int dot = 0; dot < 8; ++dot) {
      value = static_cast<uint8_t>(value << 1 | (colors[byte * 8 + dot] >> plane & 1));
    }
    bits[byte] = value;
  }
}

}  // namespace

Cell ShownCell(const ArtPage& page, int column, int line) {
  if (line < 1 || line > kArtLines || column < 1 || column > kArtColumns) return kBlankCell;
  const uint8_t* cell = page.bytes + (line - 1) * kArtLineBytes + (column - 1) * 2;
  if (cell[0] == 0 || cell[1] == 0) return kBlankCell;
  return {cell[0], cell[1]};
}

void FirstScreenCells(const ArtPage& page, const SaveFacts& facts, Cell* cells) {
  int rows = facts.screenRows == 50 ? 50 : 25;
  int top = std::clamp<int>(facts.topLine, 1, kArtLines);
  for (int row = 0; row < rows; ++row) {
    for (int column = 1; column <= kArtColumns; ++column) {
      cells[row * kArtColumns + column - 1] = ShownCell(page, column, top + row);
    }
  }
}

void AppendPcxRuns(std::span<const uint8_t> line, std::vector<uint8_t>& out) {
  size_t at = 0;
  while (at < line.size()) {
    uint8_t value = line[at];
    size_t run = 1;
    while (at + run < line.size() && line[at + run] == value && run < kPcxLongestRun) ++run;
    if (run > 1 || value >= kPcxRunMark) out.push_back(static_cast<uint8_t>(kPcxRunMark | run));
    out.push_back(value);
    at += run;
  }
}

std::vector<uint8_t> WritePcxPicture(const ArtPage& page, const SaveFacts& facts) {
  Cell cells[kArtColumns * 50];
  FirstScreenCells(page, facts, cells);
  auto picture = std::make_unique<ScreenPicture>();
  DrawScreenPicture(cells, facts.screenRows == 50 ? 50 : 25, *picture);

  std::vector<uint8_t> out(kPcxHeaderBytes);
  WriteHeader(*picture, out.data());
  uint8_t bits[kPcxPlaneBytes];
  // Each plane's line is coded by itself: no run crosses from one plane
  // into the next, which every reader takes.
  for (int y = 0; y < kScreenPictureHeight; ++y) {
    for (int plane = 0; plane < kPcxPlanes; ++plane) {
      PlaneOfLine(picture->colors + y * kScreenPictureWidth, plane, bits);
      AppendPcxRuns(bits, out);
    }
  }
  return out;
}
