// The BIN readers under any bytes, with the cells and with the characters
// alone: one answer, bounded, a page that saves and loads back unchanged,
// and a plain BIN of a page or less that is its own cells.
#include <cstdint>

#include "art_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  LoadResult result = ReadArtFile(bytes, ArtFormat::kBinary);
  CheckAnswer("BIN", result);
  if (!result.ok) FailArt("BIN", "a BIN refused");
  CheckRoundTrip("BIN", result.page, ArtFormat::kBinary, result.page);
  if (!SplitSauce(bytes).sauce.found && size % 2 == 0 && size <= kArtPageBytes &&
      std::memcmp(result.page.bytes, data, size) != 0) {
    FailArt("BIN", "cells other than the file's bytes");
  }

  LoadResult chars = ReadArtFile(bytes, ArtFormat::kBinaryChars);
  CheckAnswer("BIN of characters", chars);
  if (!chars.ok) FailArt("BIN of characters", "a file refused");
  ArtPage expected = chars.page;
  for (int offset = 1; offset < kArtPageBytes; offset += 2) {
    if (expected.bytes[offset] != kBlankAttribute) FailArt("BIN of characters", "an attribute other than 7");
  }
  CheckRoundTrip("BIN of characters", chars.page, ArtFormat::kBinaryChars, expected);
  return 0;
}
