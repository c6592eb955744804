// The art files' front: which format a name stands for, the blank page every
// reader starts from, the notes the readers share, and the choice of reader
// or writer for a format.
#include <algorithm>
#include <cctype>

#include "formats/art_files.h"

namespace {

struct NamedFormat {
  std::string_view extension;
  ArtFormat format;
};

// Longest first: ".chars.bin" must win over ".bin".
constexpr NamedFormat kExtensions[] = {
    {".chars.bin", ArtFormat::kBinaryChars},
    {".ans", ArtFormat::kAnsi},
    {".asc", ArtFormat::kAscii},
    {".txt", ArtFormat::kAscii},
    {".nfo", ArtFormat::kAscii},
    {".diz", ArtFormat::kAscii},
    {".pcb", ArtFormat::kPcBoard},
    {".bin", ArtFormat::kBinary},
    {".xb", ArtFormat::kXBin},
};

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  std::string_view tail = name.substr(name.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

void FillWithBlanks(ArtPage& page) {
  for (int offset = 0; offset < kArtPageBytes; offset += 2) {
    page.bytes[offset] = kBlankCharacter;
    page.bytes[offset + 1] = kBlankAttribute;
  }
}

bool FormatOfName(std::string_view name, ArtFormat& format) {
  for (const NamedFormat& entry : kExtensions) {
    if (EndsWithIgnoringCase(name, entry.extension)) {
      format = entry.format;
      return true;
    }
  }
  return false;
}

std::string_view ExtensionOfFormat(ArtFormat format) {
  switch (format) {
    case ArtFormat::kAnsi: return ".ans";
    case ArtFormat::kAscii: return ".asc";
    case ArtFormat::kPcBoard: return ".pcb";
    case ArtFormat::kBinaryChars: return ".chars.bin";
    case ArtFormat::kBinary: return ".bin";
    case ArtFormat::kXBin: return ".xb";
  }
  return "";
}

void AddNote(std::string& notes, const std::string& note) {
  if (!notes.empty()) notes += "; ";
  notes += note;
}

std::string CountedNote(long count, const char* singular, const char* plural, const char* rest) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural) + rest;
}

LoadResult StartLoad() {
  LoadResult result;
  result.ok = true;
  FillWithBlanks(result.page);
  result.lines = 0;
  result.brightBackgrounds = false;
  return result;
}

LoadResult FailLoad(std::string error) {
  LoadResult result = StartLoad();
  result.ok = false;
  result.error = std::move(error);
  return result;
}

void NoteClippedWidth(LoadResult& result, long width) {
  if (width > kArtColumns) AddNote(result.notes, "clipped from " + std::to_string(width) + " columns to 80");
}

void NoteLinesPastPage(LoadResult& result, long linesInFile) {
  result.lines = static_cast<int>(std::min<long>(linesInFile, kArtLines));
  if (linesInFile > kArtLines) {
    AddNote(result.notes, CountedNote(linesInFile - kArtLines, "line", "lines", " past 200 dropped"));
  }
}

void NoteBrightBackgrounds(LoadResult& result) {
  result.brightBackgrounds = true;
  AddNote(result.notes, "asks for bright backgrounds: shown blinking, as the PC shows it");
}

ArtFileBytes WriteArtFile(const ArtPage& page, ArtFormat format, const SaveFacts& facts) {
  switch (format) {
    case ArtFormat::kAnsi: return WriteAnsi(page, facts);
    case ArtFormat::kAscii: return WriteAscii(page);
    case ArtFormat::kPcBoard: return WritePcBoard(page, facts);
    case ArtFormat::kBinaryChars: return WriteBinaryChars(page);
    case ArtFormat::kBinary: return WriteBinary(page, facts);
    case ArtFormat::kXBin: return WriteXBin(page);
  }
  return {};
}

LoadResult ReadArtFile(std::span<const uint8_t> bytes, ArtFormat format) {
  if (bytes.size() > kMaxArtFileBytes) return FailLoad("too large: more than 4 MiB");
  switch (format) {
    case ArtFormat::kAnsi:
    case ArtFormat::kAscii: return ReadText(bytes, false);
    case ArtFormat::kPcBoard: return ReadText(bytes, true);
    case ArtFormat::kBinaryChars: return ReadBinaryChars(bytes);
    case ArtFormat::kBinary: return ReadBinary(bytes);
    case ArtFormat::kXBin: return ReadXBin(bytes);
  }
  return FailLoad("unknown format");
}
