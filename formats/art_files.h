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

// A written file, and what the user should know of it ("" when nothing; one
// line, several notes joined with "; "), such as "PCBoard viewers drop a
// lone @: the page holds 3".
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
  std::string notes;       // what the user should know though it loaded, "" when nothing
                           // (one line, several joined with "; "):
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

// ---- Inside the readers and writers (formats/art_*.cpp) ----
// Shared by the files of each format; the tests call some of them directly.

constexpr uint8_t kBlankCharacter = 32;
constexpr uint8_t kBlankAttribute = 7;
constexpr uint8_t kEndOfText = 0x1A;  // DOS's end of file, before SAUCE
constexpr size_t kSauceBytes = 128;

// SAUCE's kinds of data, and the Character kinds' file types.
constexpr uint8_t kSauceCharacter = 1;
constexpr uint8_t kSauceBinaryText = 5;
constexpr uint8_t kSauceXBin = 6;
constexpr uint8_t kSauceAscii = 0;
constexpr uint8_t kSauceAnsi = 1;
constexpr uint8_t kSaucePcBoard = 4;
constexpr uint8_t kSauceIceFlag = 0x01;  // bright backgrounds instead of blink

// A file's SAUCE record, when it ends with one.
struct SauceRecord {
  bool found;
  uint8_t dataType;
  uint8_t fileType;
  uint16_t tInfo1;  // the width, for the kinds that keep one there
  uint16_t tInfo2;  // the lines
  uint8_t flags;
};

// The file's own bytes (before the 1Ah, the comment block and the record)
// and its record. Without a record the data is the whole file.
struct SauceSplit {
  std::span<const uint8_t> data;
  SauceRecord sauce;
};
SauceSplit SplitSauce(std::span<const uint8_t> file);

// Appends 1Ah and a record for data of dataBytes bytes: no comment block,
// blink (the iCE bit clear), 9-dot letters, the font the screen had.
void AppendSauce(std::vector<uint8_t>& out, size_t dataBytes, uint8_t dataType, uint8_t fileType, uint16_t width,
                 uint16_t lines, const SaveFacts& facts);

// Notes are joined with "; " into one line.
void AddNote(std::string& notes, const std::string& note);
// "1 line past 200 dropped", "12 lines past 200 dropped": count, then the
// noun in the singular or plural, then the rest.
std::string CountedNote(long count, const char* singular, const char* plural, const char* rest);

// A reader's start: ok, blank page, no lines, no notes.
LoadResult StartLoad();
LoadResult FailLoad(std::string error);
// The notes every reader words alike.
void NoteClippedWidth(LoadResult& result, long width);
void NoteLinesPastPage(LoadResult& result, long linesInFile);
void NoteBrightBackgrounds(LoadResult& result);

// A cell whose character or attribute is 0 is shown, and written to text
// files, as the blank (32, 7).
inline bool IsEmptyCell(uint8_t character, uint8_t attribute) { return character == 0 || attribute == 0; }
// The bytes a text file's readers take as controls: TAB, LF, CR, the end
// of text and ESC. Text writers put a space in their place.
inline bool IsTextControl(uint8_t character) {
  return character == 0x09 || character == 0x0A || character == 0x0D || character == 0x1A || character == 0x1B;
}

// One reader for ANS, ASC and PCB: pcboardCodes adds PCBoard's @X and @CLS@.
LoadResult ReadText(std::span<const uint8_t> bytes, bool pcboardCodes);
LoadResult ReadBinary(std::span<const uint8_t> bytes);
LoadResult ReadBinaryChars(std::span<const uint8_t> bytes);
LoadResult ReadXBin(std::span<const uint8_t> bytes);

ArtFileBytes WriteAnsi(const ArtPage& page, const SaveFacts& facts);
ArtFileBytes WriteAscii(const ArtPage& page);
ArtFileBytes WritePcBoard(const ArtPage& page, const SaveFacts& facts);
ArtFileBytes WriteBinary(const ArtPage& page, const SaveFacts& facts);
ArtFileBytes WriteBinaryChars(const ArtPage& page);
ArtFileBytes WriteXBin(const ArtPage& page);

// A page's cell (column and line from 1), as the file holds it.
inline uint8_t& CellCharacter(ArtPage& page, int column, int line) {
  return page.bytes[(line - 1) * kArtLineBytes + (column - 1) * 2];
}
inline uint8_t& CellAttribute(ArtPage& page, int column, int line) {
  return page.bytes[(line - 1) * kArtLineBytes + (column - 1) * 2 + 1];
}
inline uint8_t CellCharacter(const ArtPage& page, int column, int line) {
  return page.bytes[(line - 1) * kArtLineBytes + (column - 1) * 2];
}
inline uint8_t CellAttribute(const ArtPage& page, int column, int line) {
  return page.bytes[(line - 1) * kArtLineBytes + (column - 1) * 2 + 1];
}

// The coloured text writers' common part (ANS, PCB): lines 1 up to the last
// that is not blank, each without its trailing blanks; an empty cell as the
// blank; a control character as a space in its own colours. After a line
// whose column 80 is written no line break is sent: every reader wraps
// there, and one that wraps at once would make a break an empty line. The
// pen starts as startPen (-1: unknown) and changePen writes each change.
using PenChange = void (*)(std::vector<uint8_t>& out, int pen, uint8_t attribute);
struct TextLayout {
  int lines;  // lines written
  int pen;    // the pen at the end
};
TextLayout WriteColouredLines(const ArtPage& page, int startPen, PenChange changePen, std::vector<uint8_t>& out);
// Cells that are not empty and hold the character, or any control.
long CountCellsHolding(const ArtPage& page, uint8_t character);
long CountControlCells(const ArtPage& page);
// "3 cells with characters ANSI cannot hold written as spaces", or nothing
// when the page holds no control characters.
void NoteControls(const ArtPage& page, const char* format, std::string& notes);

// PCBoard's codes at bytes[at] ('@'): the length of an @X code or @CLS@,
// or 0 when the '@' is a plain character. An @X code sets attribute.
size_t MatchPcBoardCode(std::span<const uint8_t> bytes, size_t at, bool& clears, uint8_t& attribute);
