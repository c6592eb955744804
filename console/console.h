// The text console: the emulated PC colour text screen, its cell operations,
// retrace pacing, the hardware cursor, the keyboard and teletype output.
// The backend that shows it (the terminal, the window, the page, or the
// headless twin used by tests) is chosen at link time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/pc.h"

// Video memory: 80 x 50 cells, row by row, each its character byte then its
// attribute byte. The 25-row mode shows the first 2000 cells, the 50-row
// mode all 4000.
constexpr int kScreenCells = 80 * 50;
extern Cell TextScreen[kScreenCells];

// The index of the cell at column x, row y (both from 1).
constexpr int ScreenIndex(int x, int y) { return (y - 1) * kColumns + (x - 1); }

// The same memory as bytes, where bytes are the rule: stored images laid on
// the screen are byte arrays, copied byte by byte (CopyCellsTransparent).
constexpr int kScreenBytes = kScreenCells * static_cast<int>(sizeof(Cell));
constexpr int kRowBytes = kColumns * static_cast<int>(sizeof(Cell));
// Byte offset of the cell at column x, row y (both from 1) in such a layout.
constexpr int ScreenOffset(int x, int y) { return ScreenIndex(x, y) * static_cast<int>(sizeof(Cell)); }
inline uint8_t* ScreenBytesAt(int x, int y) { return reinterpret_cast<uint8_t*>(&TextScreen[ScreenIndex(x, y)]); }

// Program operations.
void PutScreenCell(int16_t x, int16_t y, Attribute attribute, uint8_t character);
void WriteScreenText(int16_t x, int16_t y, Attribute attribute, std::string_view text);
// A byte CopyCellsTransparent leaves as the destination has it.
constexpr uint8_t kTransparentByte = 255;
void CopyCellsTransparent(const uint8_t* source, uint8_t* destination, int16_t count);
void WaitVerticalRetrace();
void SetMode80x25();
void SetMode80x50();

// Console layer operations.
void ClearScreen();
void SetCursorPos(uint8_t x, uint8_t y);
bool KeyAvailable();
uint8_t ReadKeyCode();

// Platform start-up: the console and keyboard made ready.
void StartConsole();
// The start-up mode set that bypasses the console layer: 80x25 colour text,
// blank, while the console's window stays as found.
void SetStartupTextMode();
// Normal end: the user's terminal left as it was, the last screen visible.
void StopConsole();

// The program's standard text output, written teletype-fashion at the cursor.
void WriteStandardText(std::string_view text);

// The platform's fatal run-time error: console restored, one line on
// standard error naming the error and its number, that number as exit status.
[[noreturn]] void FailWithRunTimeError(int number, const char* what);

// ---- What the console asks of the editor ----
// Defined by the editor, declared here so that nothing under console/ needs
// an editor header.

// Rows of the editor's screen: a cell below them is not written.
int EditorScreenRows();
// The page whose drawing the editor shows, 0 before the first is shown.
int EditorCurrentPage();
// A fingerprint of every page's drawing: it changes with any drawing, and
// not when the editor only switches pages.
uint64_t EditorDrawingsFingerprint();
// A file handed to the program while it runs (dropped on the window, chosen
// or dropped in the page). A backend may call it at any moment, even while
// the colour chooser or the format screen waits for a key: the editor only
// notes the path, and opens the file into the current page (which then bears
// its name) when its edit loop next waits for a key, saying on the status
// line what happened. False when too many files wait already.
bool EditorOpenFile(const char* path);
// Pages whose drawings changed since they were last opened or saved, in the
// file mode; 0 without it.
int EditorUnsavedPages();
// True once some page has a name (named at start, or a file opened into it).
bool EditorInFileMode();
// Every way out ends here once, after the console is given back and before
// the program ends with exitCode: the editor keeps what would be lost (the
// file mode's changed pages) and says so on standard error. Bounded in time.
void EditorBeforeExit(int exitCode);

// ---- What the editor tells the console ----

// A file was written for the user (the format screen's keys): a backend
// with no folder of its own to show (the page) hands it on as a download.
void AnnounceSavedFile(const char* path);

// ---- Pictures of the screen ----

// Cells as the VGA shows them: `rows` rows of 80 (25 in the 8x16 font, or 50
// in the 8x8), the blink shown, no cursor; 720x400 dots row by row, each a
// PC colour 0-15, and the VGA's 0xRRGGBB for each colour. Drawn by the VGA
// picture (console/vga/), which a program that calls this links.
constexpr int kScreenPictureWidth = 720, kScreenPictureHeight = 400;
struct ScreenPicture {
  uint8_t colors[kScreenPictureWidth * kScreenPictureHeight];
  uint32_t palette[16];
};
void DrawScreenPicture(const Cell* cells, int rows, ScreenPicture& picture);

// ---- Stored screen images ----
// The images laid on the screen (the colour chooser, the format list) are
// written in the code as rows of UTF-8 text, one glyph a column as the
// screen shows it, and turned into code page 437 bytes while the program
// compiles, so that a reader can check each row against the picture.

// The glyph of each byte, 16 to a row as the code page chart lays them out.
// 00h shows as a blank, FFh as a no-break space: both look empty on a PC.
inline constexpr char32_t kCodePage437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Not constexpr on purpose: reaching one while an image is built stops the
// build, so a mistyped row cannot ship.
void ImageRowHasAnUnknownGlyph();
void ImageRowIsNotEightyColumns();
void ImageRowHasAnUnknownAttributeLetter();
void ImageRowHasTransparencyInOneRowOnly();

constexpr int CodePageByteOfGlyph(char32_t glyph) {
  if (glyph < 0x80) return static_cast<int>(glyph);
  for (int byte = 0x80; byte < 256; ++byte) {
    if (kCodePage437[byte] == glyph) return byte;
  }
  for (int byte = 1; byte < 0x20; ++byte) {
    if (kCodePage437[byte] == glyph) return byte;
  }
  return kCodePage437[0x7F] == glyph ? 0x7F : -1;
}

// The 80 code page 437 bytes of an image row written as UTF-8 text.
constexpr std::array<uint8_t, 80> ImageRowFromText(std::string_view text) {
  std::array<uint8_t, 80> characters{};
  int column = 0;
  for (size_t i = 0; i < text.size(); ++column) {
    if (column == 80) ImageRowIsNotEightyColumns();
    auto lead = static_cast<uint8_t>(text[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char32_t glyph = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      glyph = (glyph << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    int byte = CodePageByteOfGlyph(glyph);
    if (byte < 0) ImageRowHasAnUnknownGlyph();
    characters[column] = static_cast<uint8_t>(byte);
    i += length;
  }
  if (column != 80) ImageRowIsNotEightyColumns();
  return characters;
}

// The 80 attributes of an image row written as one letter a column, in
// groups of ten; attributeOf gives a letter's attribute in a column (from 1).
constexpr std::array<uint8_t, 80> ImageRowAttributes(std::string_view letters,
                                                     uint8_t (*attributeOf)(char letter, int column)) {
  std::array<uint8_t, 80> attributes{};
  int column = 0;
  for (char letter : letters) {
    if (letter == ' ') continue;
    if (column == 80) ImageRowIsNotEightyColumns();
    attributes[column] = attributeOf(letter, column + 1);
    ++column;
  }
  if (column != 80) ImageRowIsNotEightyColumns();
  return attributes;
}

// A stored image's row: its characters as text and its attributes as letters.
struct ImageRowAsText {
  std::string_view text;
  std::string_view attributes;
};

// A stored image from its rows, each cell its character byte then its
// attribute. A "." whose attribute is 0 is a transparent cell, its
// character kTransparentByte; a "." in a colour, or attribute 0 under
// another character, stops the build.
template <size_t kRows>
constexpr std::array<uint8_t, kRows * kRowBytes> ImageFromRows(const ImageRowAsText (&rows)[kRows],
                                                               uint8_t (*attributeOf)(char letter, int column)) {
  std::array<uint8_t, kRows * kRowBytes> image{};
  for (size_t row = 0; row < kRows; ++row) {
    std::array<uint8_t, 80> characters = ImageRowFromText(rows[row].text);
    std::array<uint8_t, 80> attributes = ImageRowAttributes(rows[row].attributes, attributeOf);
    for (int column = 0; column < kColumns; ++column) {
      bool transparent = characters[column] == '.';
      if (transparent != (attributes[column] == 0)) ImageRowHasTransparencyInOneRowOnly();
      image[row * kRowBytes + column * 2] = transparent ? kTransparentByte : characters[column];
      image[row * kRowBytes + column * 2 + 1] = attributes[column];
    }
  }
  return image;
}
