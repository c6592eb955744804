// The XBin reader under any bytes, whatever its header claims: one answer,
// bounded, and a page that saves and loads back unchanged.
#include <cstdint>

#include "art_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadResult result = ReadArtFile(std::span<const uint8_t>(data, size), ArtFormat::kXBin);
  CheckAnswer("XBin", result);
  if (result.ok) CheckRoundTrip("XBin", result.page, ArtFormat::kXBin, result.page);
  return 0;
}
