// The ANS and ASC reader under any bytes: one answer, bounded, and a page
// that saved as ANS reads back cell for cell, and as ASC character for
// character.
#include <cstdint>

#include "art_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  LoadResult result = ReadArtFile(bytes, ArtFormat::kAnsi);
  CheckAnswer("ANSI", result);
  if (!result.ok) FailArt("ANSI", "a text file refused");
  LoadResult ascii = ReadArtFile(bytes, ArtFormat::kAscii);
  if (std::memcmp(ascii.page.bytes, result.page.bytes, kArtPageBytes) != 0) {
    FailArt("ANSI", "ASC read otherwise than ANS");
  }

  ArtPage expected = AsWrittenToText(result.page);
  CheckRoundTrip("ANSI", result.page, ArtFormat::kAnsi, expected);
  for (int offset = 1; offset < kArtPageBytes; offset += 2) expected.bytes[offset] = kBlankAttribute;
  CheckRoundTrip("ASCII", result.page, ArtFormat::kAscii, expected);
  return 0;
}
