// The DOS programs that show the page by themselves: a small piece of code
// (assembled from formats/dos/*.asm and kept in formats/dos/stubs.h) and
// then the drawing, one byte of rows and the page's cells as the window
// shows them.
#include "formats/art_programs.h"
#include "formats/dos/stubs.h"

std::span<const uint8_t> DosProgramStub(ProgramFormat format) {
  if (format == ProgramFormat::kExeScroller) return kScrollStub;
  return kShowStub;
}

std::vector<uint8_t> WriteDosProgram(const ArtPage& page, ProgramFormat format,
                                     const SaveFacts& facts) {
  std::span<const uint8_t> stub = DosProgramStub(format);
  std::vector<uint8_t> out(stub.begin(), stub.end());
  out.reserve(stub.size() + 1 + kArtPageBytes);
  out.push_back(facts.screenRows == 50 ? 50 : 25);
  for (int line = 1; line <= kArtLines; ++line) {
    for (int column = 1; column <= kArtColumns; ++column) {
      Cell cell = ShownCell(page, column, line);
      out.push_back(cell.character);
      out.push_back(cell.attribute);
    }
  }
  return out;
}
