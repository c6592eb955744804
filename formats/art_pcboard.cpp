// PCBoard's colour codes: @X and two hex digits, background first (the PC's
// attribute byte as written), and @CLS@. The text itself is read by the
// ANSI reader and laid out by the same writer.
#include <cstring>

#include "formats/art_files.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

// The first cell always gets its code: a viewer's colour at the start is
// its own.
void ChangePcBoardPen(std::vector<uint8_t>& out, int, uint8_t attribute) {
  const uint8_t code[] = {'@', 'X', static_cast<uint8_t>(kHexDigits[attribute >> 4]),
                          static_cast<uint8_t>(kHexDigits[attribute & 15])};
  out.insert(out.end(), code, code + sizeof code);
}

}  // namespace

size_t MatchPcBoardCode(std::span<const uint8_t> bytes, size_t at, bool& clears, uint8_t& attribute) {
  std::span<const uint8_t> rest = bytes.subspan(at);
  if (rest.size() >= 4 && (rest[1] == 'X' || rest[1] == 'x') && HexValue(rest[2]) >= 0 && HexValue(rest[3]) >= 0) {
    clears = false;
    attribute = static_cast<uint8_t>(HexValue(rest[2]) << 4 | HexValue(rest[3]));
    return 4;
  }
  if (rest.size() >= 5 && std::memcmp(rest.data(), "@CLS@", 5) == 0) {
    clears = true;
    return 5;
  }
  return 0;
}

ArtFileBytes WritePcBoard(const ArtPage& page, const SaveFacts& facts) {
  ArtFileBytes file;
  TextLayout layout = WriteColouredLines(page, -1, ChangePcBoardPen, file.bytes);
  // Leave the viewer's colour as it was found.
  if (layout.pen != -1 && layout.pen != kBlankAttribute) ChangePcBoardPen(file.bytes, layout.pen, kBlankAttribute);
  NoteControls(page, "PCBoard", file.notes);
  if (long atSigns = CountCellsHolding(page, '@')) {
    AddNote(file.notes, "PCBoard viewers drop a lone @: the page holds " + std::to_string(atSigns));
  }
  AppendSauce(file.bytes, file.bytes.size(), kSauceCharacter, kSaucePcBoard, kArtColumns,
              static_cast<uint16_t>(layout.lines), facts);
  return file;
}
