// The PCBoard reader under any bytes: one answer, bounded, and a page that
// saved as PCB reads back cell for cell. A page holding '@' is written with
// it as it stands, which a reader may take for a code, so such pages are
// only read.
#include <cstdint>

#include "art_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadResult result = ReadArtFile(std::span<const uint8_t>(data, size), ArtFormat::kPcBoard);
  CheckAnswer("PCBoard", result);
  if (!result.ok) FailArt("PCBoard", "a text file refused");
  if (!HoldsCharacter(result.page, '@')) {
    CheckRoundTrip("PCBoard", result.page, ArtFormat::kPcBoard, AsWrittenToText(result.page));
  }
  return 0;
}
