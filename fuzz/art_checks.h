// What every art reader must give for any bytes, shared by the art readers'
// fuzz targets: a clean one-line answer, a page within its bounds, and a
// page that its own format writes and reads back unchanged.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "formats/art_files.h"

[[noreturn]] inline void FailArt(const char* reader, const char* what) {
  std::fprintf(stderr, "%s reader: %s\n", reader, what);
  std::abort();
}

inline void CheckAnswer(const char* reader, const LoadResult& result) {
  if (result.lines < 0 || result.lines > kArtLines) FailArt(reader, "a line count outside 0 to 200");
  if (result.notes.find('\n') != std::string::npos) FailArt(reader, "notes of more than one line");
  if (result.ok && !result.error.empty()) FailArt(reader, "an error on a file that loaded");
  if (!result.ok && (result.error.empty() || result.error.find('\n') != std::string::npos)) {
    FailArt(reader, "a refusal that is not one line");
  }
}

// The page as the text formats write it: empty cells as blanks, controls
// as spaces in their own colours.
inline ArtPage AsWrittenToText(const ArtPage& page) {
  ArtPage expected = page;
  for (int offset = 0; offset < kArtPageBytes; offset += 2) {
    if (IsEmptyCell(expected.bytes[offset], expected.bytes[offset + 1])) {
      expected.bytes[offset] = kBlankCharacter;
      expected.bytes[offset + 1] = kBlankAttribute;
    } else if (IsTextControl(expected.bytes[offset])) {
      expected.bytes[offset] = kBlankCharacter;
    }
  }
  return expected;
}

// Writes the page in the format and reads it back: the cells must be
// expected, and the file must need no notes to be read.
inline void CheckRoundTrip(const char* reader, const ArtPage& page, ArtFormat format, const ArtPage& expected) {
  SaveFacts facts{25, 1, "20270104", "fuzz"};
  ArtFileBytes file = WriteArtFile(page, format, facts);
  LoadResult again = ReadArtFile(file.bytes, format);
  CheckAnswer(reader, again);
  if (!again.ok) FailArt(reader, "a file of its own writer refused");
  if (!again.notes.empty()) FailArt(reader, "a file of its own writer that needs notes");
  if (std::memcmp(again.page.bytes, expected.bytes, kArtPageBytes) != 0) {
    FailArt(reader, "cells that do not come back as they were written");
  }
}

inline bool HoldsCharacter(const ArtPage& page, uint8_t character) {
  for (int offset = 0; offset < kArtPageBytes; offset += 2) {
    if (page.bytes[offset] == character) return true;
  }
  return false;
}
