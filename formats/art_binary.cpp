// The binary forms: BIN (the cells as text memory holds them), the
// characters alone ("no cols BIN") and XBin (a header, optional palette and
// font, the cells plain or in runs). Every reader decodes straight into the
// 200x80 page and only counts what falls outside it, so no number in a file
// decides how much is allocated or how long a loop runs.
#include <algorithm>
#include <cstring>

#include "formats/art_files.h"

namespace {

constexpr uint8_t kXBinId[] = {'X', 'B', 'I', 'N', 0x1A};
constexpr size_t kXBinHeaderBytes = 11;
constexpr size_t kXBinPaletteBytes = 48;
constexpr uint8_t kWrittenFontHeight = 16;
constexpr int kMaxFontHeight = 32;

// The header's flags.
constexpr uint8_t kXBinPalette = 0x01;
constexpr uint8_t kXBinFont = 0x02;
constexpr uint8_t kXBinCompressed = 0x04;
constexpr uint8_t kXBinNonBlink = 0x08;
constexpr uint8_t kXBin512Characters = 0x10;

uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Cells in file order, at a width of the file's own, into the page.
struct CellSink {
  ArtPage* page;
  uint64_t width;
  uint64_t placed = 0;

  void Place(uint8_t character, uint8_t attribute) {
    uint64_t line = placed / width, column = placed % width;
    if (line < kArtLines && column < kArtColumns) {
      int at = static_cast<int>(line) * kArtLineBytes + static_cast<int>(column) * 2;
      page->bytes[at] = character;
      page->bytes[at + 1] = attribute;
    }
    ++placed;
  }
  long Lines() const { return static_cast<long>((placed + width - 1) / width); }
};

// Whole cells from pairs of bytes, up to limit cells.
void PlaceCellPairs(CellSink& sink, std::span<const uint8_t> data, uint64_t limit) {
  uint64_t cells = std::min<uint64_t>(data.size() / 2, limit);
  if (sink.width == kArtColumns) {
    // The common case, a line at a time.
    uint64_t kept = std::min<uint64_t>(cells, kArtLines * kArtColumns);
    std::memcpy(sink.page->bytes, data.data(), kept * 2);
    sink.placed = cells;
    return;
  }
  for (uint64_t cell = 0; cell < cells; ++cell) sink.Place(data[cell * 2], data[cell * 2 + 1]);
}

// Compressed cells: a run byte (type in bits 7-6, count - 1 in bits 5-0)
// and what the type says follows. A run cut short by the file's end ends
// the cells there.
void PlaceCompressedCells(CellSink& sink, std::span<const uint8_t> data, uint64_t limit) {
  size_t at = 0;
  while (sink.placed < limit && at < data.size()) {
    uint8_t run = data[at++];
    int type = run >> 6, count = (run & 63) + 1;
    size_t left = data.size() - at;
    // Bytes the run needs: pairs, a character then attributes, an attribute
    // then characters, or one pair.
    size_t needed = type == 0 ? count * 2u : type == 3 ? 2u : 1u + count;
    if (left < needed) return;
    const uint8_t* bytes = data.data() + at;
    for (int k = 0; k < count && sink.placed < limit; ++k) {
      switch (type) {
        case 0: sink.Place(bytes[k * 2], bytes[k * 2 + 1]); break;
        case 1: sink.Place(bytes[0], bytes[1 + k]); break;
        case 2: sink.Place(bytes[1 + k], bytes[0]); break;
        default: sink.Place(bytes[0], bytes[1]); break;
      }
    }
    at += needed;
  }
}

// BIN's width when SAUCE gives one: the file type is half the width, and
// some writers leave it 0 and put the width in TInfo1.
long BinaryWidthOf(const SauceRecord& sauce) {
  if (!sauce.found || sauce.dataType != kSauceBinaryText) return kArtColumns;
  if (sauce.fileType != 0) return sauce.fileType * 2;
  if (sauce.tInfo1 != 0) return sauce.tInfo1;
  return kArtColumns;
}

}  // namespace

LoadResult ReadBinary(std::span<const uint8_t> bytes) {
  LoadResult result = StartLoad();
  SauceSplit split = SplitSauce(bytes);
  long width = BinaryWidthOf(split.sauce);
  NoteClippedWidth(result, width);
  if (split.sauce.found && split.sauce.dataType == kSauceBinaryText && (split.sauce.flags & kSauceIceFlag)) {
    NoteBrightBackgrounds(result);
  }
  if (split.data.size() % 2 != 0) AddNote(result.notes, "an odd length: the last byte dropped");
  CellSink sink{&result.page, static_cast<uint64_t>(width)};
  PlaceCellPairs(sink, split.data, UINT64_MAX);
  NoteLinesPastPage(result, sink.Lines());
  return result;
}

LoadResult ReadBinaryChars(std::span<const uint8_t> bytes) {
  LoadResult result = StartLoad();
  std::span<const uint8_t> data = SplitSauce(bytes).data;
  CellSink sink{&result.page, kArtColumns};
  for (uint8_t character : data) {
    if (sink.placed >= kArtLines * kArtColumns) {
      sink.placed = data.size();
      break;
    }
    sink.Place(character, kBlankAttribute);
  }
  NoteLinesPastPage(result, sink.Lines());
  return result;
}

// A SAUCE record after the cells is never reached: the header says how
// many cells there are.
LoadResult ReadXBin(std::span<const uint8_t> data) {
  if (data.size() < kXBinHeaderBytes) return FailLoad("not an XBin file: the header is cut short");
  if (std::memcmp(data.data(), kXBinId, sizeof kXBinId) != 0) {
    return FailLoad("not an XBin file: it does not begin with XBIN and 1Ah");
  }
  uint16_t width = Read16(data.data() + 5), height = Read16(data.data() + 7);
  int fontHeight = data[9];
  uint8_t flags = data[10];
  if (fontHeight < 1 || fontHeight > kMaxFontHeight) {
    return FailLoad("XBin font height " + std::to_string(fontHeight) + " is not 1 to 32");
  }
  if (width == 0) return FailLoad("XBin width 0: the file has no columns");
  size_t at = kXBinHeaderBytes;
  if (flags & kXBinPalette) {
    if (data.size() - at < kXBinPaletteBytes) return FailLoad("XBin palette runs past the file's end");
    at += kXBinPaletteBytes;
  }
  if (flags & kXBinFont) {
    size_t fontBytes = static_cast<size_t>(fontHeight) * 256 * (flags & kXBin512Characters ? 2 : 1);
    if (data.size() - at < fontBytes) {
      return FailLoad("XBin font of " + std::to_string(fontBytes) + " bytes runs past the file's end");
    }
    at += fontBytes;
  }

  LoadResult result = StartLoad();
  NoteClippedWidth(result, width);
  if (flags & kXBinNonBlink) NoteBrightBackgrounds(result);
  CellSink sink{&result.page, width};
  uint64_t cells = static_cast<uint64_t>(width) * height;
  if (flags & kXBinCompressed) {
    PlaceCompressedCells(sink, data.subspan(at), cells);
  } else {
    PlaceCellPairs(sink, data.subspan(at), cells);
  }
  if (sink.placed < cells) {
    AddNote(result.notes, "cut short: its cells end in line " + std::to_string(sink.Lines()) + " of " +
                              std::to_string(height));
  }
  NoteLinesPastPage(result, sink.Lines());
  return result;
}

ArtFileBytes WriteBinary(const ArtPage& page, const SaveFacts& facts) {
  ArtFileBytes file;
  file.bytes.assign(page.bytes, page.bytes + kArtPageBytes);
  AppendSauce(file.bytes, kArtPageBytes, kSauceBinaryText, kArtColumns / 2, kArtColumns, kArtLines, facts);
  return file;
}

ArtFileBytes WriteBinaryChars(const ArtPage& page) {
  ArtFileBytes file;
  file.bytes.reserve(kArtPageBytes / 2);
  for (int offset = 0; offset < kArtPageBytes; offset += 2) file.bytes.push_back(page.bytes[offset]);
  return file;
}

// Uncompressed, 8x16, no palette or font: the page as it was loaded, in
// the file it came from.
ArtFileBytes WriteXBin(const ArtPage& page) {
  ArtFileBytes file;
  const uint8_t header[kXBinHeaderBytes] = {'X', 'B', 'I', 'N', 0x1A, kArtColumns, 0, kArtLines, 0,
                                            kWrittenFontHeight, 0};
  file.bytes.resize(kXBinHeaderBytes + kArtPageBytes);
  std::memcpy(file.bytes.data(), header, kXBinHeaderBytes);
  std::memcpy(file.bytes.data() + kXBinHeaderBytes, page.bytes, kArtPageBytes);
  return file;
}
