// The art files' readers and writers: pure functions between a page's cells
// and a file's bytes. Nothing here opens a file or touches the editor's
// state; the file mode (formats.h) does both and calls these. The formats
// that are programs or pictures (the source tables, PCX, the DOS programs)
// are written by art_programs.h beside it. Private to formats/, and used by
// the tests, the fuzz targets and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int kArtColumns = 80;
constexpr int kArtLines = 200;
constexpr int kArtLineBytes = kArtColumns * 2;
constexpr int kArtPageBytes = kArtLines * kArtLineBytes;  // 32000, what a page holds

// The largest file a reader is given; a larger one is refused as too large
// before a byte of it is read. A full page of the largest form (ANS with an
// SGR before every cell) is well under it.
constexpr size_t kMaxArtFileBytes = 4 * 1024 * 1024;

// A page's drawing in the canvas layout: cell (x, L) at
// (L - 1) * 160 + (x - 1) * 2, its character (code page 437), then its
// attribute (background * 16 + foreground, bit 7 blink).
struct ArtPage {
  uint8_t bytes[kArtPageBytes];
};

// Every page a reader starts from: blank cells (32, 7).
void FillWithBlanks(ArtPage& page);

// The formats the file mode reads and writes. kBinaryChars is the
// character bytes alone, 80 a line ("no cols BIN").
enum class ArtFormat : uint8_t { kAnsi, kAscii, kPcBoard, kBinaryChars, kBinary, kXBin };

// What a writer needs besides the cells.
struct SaveFacts {
  uint8_t screenRows;     // 25 or 50 when the file was written: SAUCE's font name
  int16_t topLine;        // the window's top line, 1 to 200 (a picture of the first screen)
  char date[9];           // "CCYYMMDD", SAUCE's date; NUL-terminated
  std::string baseName;   // the file's name without folder or extension, for names made from it
};

// A written file, and what the user should know of it ("" when nothing),
// such as "PCBoard viewers drop a lone @: the page holds 3".
struct ArtFileBytes {
  std::vector<uint8_t> bytes;
  std::string notes;
};

// The whole file, SAUCE included where the format carries it.
ArtFileBytes WriteArtFile(const ArtPage& page, ArtFormat format, const SaveFacts& facts);

// What a reader makes of a file.
struct LoadResult {
  bool ok;                 // false: the file cannot be used, and error says why
  std::string error;       // one line, no newline, such as "not an XBin file: the header is cut short"
  std::string notes;       // what the user should know though it loaded, "" when nothing:
                           // "clipped from 160 columns to 80", "12 lines past 200 dropped",
                           // "asks for bright backgrounds: shown blinking, as the PC shows it"
  ArtPage page;            // the cells; blank where the file says nothing
  int lines;               // lines the file filled, 0 to 200
  bool brightBackgrounds;  // the file asked for bright backgrounds (SAUCE iCE, XBin's flag)
};

// Reads a whole file already in memory; bytes.size() is at most
// kMaxArtFileBytes (the caller refuses larger files). Never allocates from
// a header's numbers, never reads past the span.
LoadResult ReadArtFile(std::span<const uint8_t> bytes, ArtFormat format);

// The format a file name stands for, by its extension (case does not
// matter): .ans, .asc (also .txt, .nfo, .diz), .pcb, .chars.bin, .bin, .xb.
// False for any other name.
bool FormatOfName(std::string_view name, ArtFormat& format);

// The extension a format is written with: ".ans", ".asc", ".pcb",
// ".chars.bin", ".bin", ".xb".
std::string_view ExtensionOfFormat(ArtFormat format);
