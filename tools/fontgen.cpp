// Build-time generator of console/vga/font.h's tables: reads the VGA's fonts
// as Debian ships them (PSF files, already decompressed by the build) and
// writes them out as C++ arrays in code page 437 order, so that the program
// needs no font file when it runs. Every glyph is checked on the way: a
// glyph that is missing or looks borrowed stops the build with a message
// naming it, rather than shipping a wrong character.
//
//   fontgen OUTPUT.cpp FONT_8X16.psf FONT_8X8_CP865.psf FONT_8X8_UNICODE.psf
//
// The 8x16 font (console-data's default8x16) is in code page 437 order, and
// its Unicode table must confirm each glyph. The 8x8 font comes from
// console-data's cp865-8x8, the VGA's 8x8 design in code page 865 order,
// which is code page 437 but for three characters; those three are taken by
// their Unicode values from console-setup-linux's Uni2-VGA8, which draws the
// same design. Uni2-VGA8 cannot be the whole source: its Unicode table gives
// the single-line glyphs for the double-line box characters and the arrows
// for the triangles, and its Greek and mathematical entries point at other
// glyphs (its sigma is drawn as a less-or-equal sign).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

struct PsfFont {
  std::string name;                           // the file, for messages
  int glyphCount = 0;
  int height = 0;                             // scan lines; every font here is 8 dots wide
  std::vector<uint8_t> bitmaps;               // glyphCount x height row bytes
  std::vector<std::vector<char32_t>> unicode; // per glyph; empty without a Unicode table
};

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02;
constexpr uint8_t kPsf1ModeHasSequences = 0x04;
constexpr uint16_t kPsf1Separator = 0xFFFF;  // ends a glyph's entries
constexpr uint16_t kPsf1SequenceStart = 0xFFFE;

constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2SequenceStart = 0xFE;

// Where code page 865 differs from 437: cp865-8x8 holds ø, Ø and ¤ there,
// and the build takes ¢, ¥ and » from the Unicode font instead.
constexpr uint8_t kNotInCodePage865[] = {0x9B, 0x9D, 0xAF};

// 00h shows as a blank on a PC and FFh is a no-break space: the three
// bytes whose glyphs are empty. Every other glyph differs from all others.
constexpr uint8_t kBlankBytes[] = {0x00, 0x20, 0xFF};

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("fontgen: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  std::exit(1);
}

std::vector<uint8_t> ReadWholeFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) Fail("cannot open %s", path);
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) Fail("cannot read %s", path);
  return bytes;
}

uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

void TakeBitmaps(const std::vector<uint8_t>& bytes, size_t start, size_t glyphBytes, PsfFont& font) {
  size_t size = static_cast<size_t>(font.glyphCount) * glyphBytes;
  if (start + size > bytes.size()) Fail("%s: the file ends inside its glyphs", font.name.c_str());
  font.bitmaps.assign(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(start + size));
}

// PSF1: a glyph's entries are 16-bit code points up to FFFFh; after an FFFEh
// come sequences (a base with combining marks), which name no glyph of ours.
void ReadPsf1Table(const std::vector<uint8_t>& bytes, size_t at, PsfFont& font) {
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequences = false;
    for (;;) {
      if (at + 2 > bytes.size()) Fail("%s: the Unicode table ends early", font.name.c_str());
      uint16_t value = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      if (value == kPsf1Separator) break;
      if (value == kPsf1SequenceStart) {
        inSequences = true;
      } else if (!inSequences) {
        font.unicode[glyph].push_back(value);
      }
    }
  }
}

char32_t DecodeUtf8(const std::vector<uint8_t>& bytes, size_t& at, const PsfFont& font) {
  uint8_t lead = bytes[at];
  int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + static_cast<size_t>(length) > bytes.size()) Fail("%s: the Unicode table ends early", font.name.c_str());
  char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (int k = 1; k < length; ++k) value = value << 6 | (bytes[at + static_cast<size_t>(k)] & 0x3F);
  at += static_cast<size_t>(length);
  return value;
}

// PSF2: the same, in UTF-8 with FFh and FEh as the markers.
void ReadPsf2Table(const std::vector<uint8_t>& bytes, size_t at, PsfFont& font) {
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequences = false;
    for (;;) {
      if (at >= bytes.size()) Fail("%s: the Unicode table ends early", font.name.c_str());
      if (bytes[at] == kPsf2Separator) {
        ++at;
        break;
      }
      if (bytes[at] == kPsf2SequenceStart) {
        inSequences = true;
        ++at;
        continue;
      }
      char32_t value = DecodeUtf8(bytes, at, font);
      if (!inSequences) font.unicode[glyph].push_back(value);
    }
  }
}

PsfFont ReadPsf(const char* path) {
  PsfFont font;
  font.name = path;
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  if (bytes.size() >= 4 && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) {
    uint8_t mode = bytes[2];
    font.height = bytes[3];
    font.glyphCount = (mode & kPsf1Mode512) != 0 ? 512 : 256;
    TakeBitmaps(bytes, 4, static_cast<size_t>(font.height), font);
    font.unicode.resize(static_cast<size_t>(font.glyphCount));
    if ((mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) != 0) {
      ReadPsf1Table(bytes, 4 + font.bitmaps.size(), font);
    }
    return font;
  }
  if (bytes.size() >= 32 && bytes[0] == kPsf2Magic[0] && bytes[1] == kPsf2Magic[1] &&
      bytes[2] == kPsf2Magic[2] && bytes[3] == kPsf2Magic[3]) {
    uint32_t headerSize = LittleEndian32(bytes, 8);
    uint32_t flags = LittleEndian32(bytes, 12);
    uint32_t length = LittleEndian32(bytes, 16);
    uint32_t glyphBytes = LittleEndian32(bytes, 20);
    uint32_t height = LittleEndian32(bytes, 24);
    uint32_t width = LittleEndian32(bytes, 28);
    if (width != 8 || glyphBytes != height || length > 65536 || height > 64) {
      Fail("%s: a %ux%u font, not 8 dots wide", path, width, height);
    }
    font.height = static_cast<int>(height);
    font.glyphCount = static_cast<int>(length);
    TakeBitmaps(bytes, headerSize, glyphBytes, font);
    font.unicode.resize(length);
    if ((flags & kPsf2HasTable) != 0) ReadPsf2Table(bytes, headerSize + font.bitmaps.size(), font);
    return font;
  }
  Fail("%s: not a PSF font (neither the PSF1 nor the PSF2 header)", path);
}

void RequireShape(const PsfFont& font, int height, bool needsTable) {
  if (font.height != height) Fail("%s: %d scan lines a glyph, expected %d", font.name.c_str(), font.height, height);
  if (font.glyphCount < 256) Fail("%s: only %d glyphs", font.name.c_str(), font.glyphCount);
  if (!needsTable) return;
  for (const auto& entries : font.unicode) {
    if (!entries.empty()) return;
  }
  Fail("%s: has no Unicode table", font.name.c_str());
}

const uint8_t* GlyphOf(const PsfFont& font, int glyph) {
  return &font.bitmaps[static_cast<size_t>(glyph) * static_cast<size_t>(font.height)];
}

bool ListsCodePoint(const PsfFont& font, int glyph, char32_t codePoint) {
  for (char32_t entry : font.unicode[static_cast<size_t>(glyph)]) {
    if (entry == codePoint) return true;
  }
  return false;
}

std::string UnicodeList(const PsfFont& font, int glyph) {
  std::string list;
  for (char32_t entry : font.unicode[static_cast<size_t>(glyph)]) {
    char name[16];
    std::snprintf(name, sizeof name, "%sU+%04X", list.empty() ? "" : " ", static_cast<unsigned>(entry));
    list += name;
  }
  return list.empty() ? "nothing" : list;
}

bool IsBlankByte(int byte) {
  for (uint8_t blank : kBlankBytes) {
    if (blank == byte) return true;
  }
  return false;
}

// The table of the 8x16 font: in code page 437 order already; the font's
// Unicode table must name each byte's character. 00h is the exception: the
// font calls its empty glyph a punctuation space, where code page 437's
// table says only that 00h shows blank, which the blank check confirms.
std::vector<uint8_t> Font8x16Table(const PsfFont& font) {
  RequireShape(font, 16, true);
  for (int byte = 1; byte < 256; ++byte) {
    if (!ListsCodePoint(font, byte, kCodePage437[byte])) {
      Fail("%s: glyph %02Xh is listed as %s, not as U+%04X: not in code page 437 order", font.name.c_str(),
           byte, UnicodeList(font, byte).c_str(), static_cast<unsigned>(kCodePage437[byte]));
    }
  }
  return std::vector<uint8_t>(font.bitmaps.begin(), font.bitmaps.begin() + 256 * 16);
}

int GlyphListing(const PsfFont& font, char32_t codePoint) {
  int found = -1;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    if (!ListsCodePoint(font, glyph, codePoint)) continue;
    if (found >= 0) Fail("%s: both glyph %d and glyph %d claim U+%04X", font.name.c_str(), found, glyph,
                         static_cast<unsigned>(codePoint));
    found = glyph;
  }
  return found;
}

// The table of the 8x8 font: code page 865 order, with the three characters
// where code pages 865 and 437 differ taken from the Unicode font. The two
// files must be the same design, which their printable ASCII glyphs show.
std::vector<uint8_t> Font8x8Table(const PsfFont& codePage865, const PsfFont& unicodeFont) {
  RequireShape(codePage865, 8, false);
  RequireShape(unicodeFont, 8, true);
  for (int byte = 0x21; byte < 0x7F; ++byte) {
    int glyph = GlyphListing(unicodeFont, kCodePage437[byte]);
    if (glyph < 0 || std::memcmp(GlyphOf(unicodeFont, glyph), GlyphOf(codePage865, byte), 8) != 0) {
      Fail("%s and %s draw '%c' differently: not the same 8x8 design", codePage865.name.c_str(),
           unicodeFont.name.c_str(), byte);
    }
  }
  std::vector<uint8_t> table(codePage865.bitmaps.begin(), codePage865.bitmaps.begin() + 256 * 8);
  for (uint8_t byte : kNotInCodePage865) {
    int glyph = GlyphListing(unicodeFont, kCodePage437[byte]);
    if (glyph < 0) Fail("%s: no glyph for U+%04X, code page 437's %02Xh", unicodeFont.name.c_str(),
                        static_cast<unsigned>(kCodePage437[byte]), byte);
    std::memcpy(&table[byte * 8u], GlyphOf(unicodeFont, glyph), 8);
  }
  return table;
}

bool IsEmptyGlyph(const uint8_t* rows, int height) {
  for (int line = 0; line < height; ++line) {
    if (rows[line] != 0) return false;
  }
  return true;
}

// A borrowed glyph (a font that draws ╡ as ┤) shows as two bytes with one
// picture; only the blanks may share theirs.
void RequireDistinctGlyphs(const std::vector<uint8_t>& table, int height, const char* what) {
  for (int byte = 0; byte < 256; ++byte) {
    const uint8_t* rows = &table[static_cast<size_t>(byte * height)];
    if (IsBlankByte(byte)) {
      if (!IsEmptyGlyph(rows, height)) Fail("the %s font: glyph %02Xh should be blank", what, byte);
      continue;
    }
    if (IsEmptyGlyph(rows, height)) Fail("the %s font: glyph %02Xh is blank", what, byte);
    for (int other = 0; other < byte; ++other) {
      if (std::memcmp(rows, &table[static_cast<size_t>(other * height)], static_cast<size_t>(height)) == 0) {
        Fail("the %s font: glyphs %02Xh and %02Xh are the same picture", what, other, byte);
      }
    }
  }
}

void WriteTable(std::FILE* out, const char* declaration, const std::vector<uint8_t>& table, int height) {
  std::fprintf(out, "%s = {\n", declaration);
  for (int byte = 0; byte < 256; ++byte) {
    std::fputs("    {", out);
    for (int line = 0; line < height; ++line) {
      std::fprintf(out, "%s0x%02X", line == 0 ? "" : ", ", table[static_cast<size_t>(byte * height + line)]);
    }
    std::fprintf(out, "},  // %02Xh U+%04X\n", byte, static_cast<unsigned>(kCodePage437[byte]));
  }
  std::fputs("};\n\n", out);
}

void WriteSource(const char* path, const std::vector<uint8_t>& font8x16, const std::vector<uint8_t>& font8x8) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) Fail("cannot write %s", path);
  std::fputs("// Made by tools/fontgen.cpp from the Debian font files while building; not edited by hand.\n"
             "#include \"console/vga/font.h\"\n\n",
             out);
  WriteTable(out, "const uint8_t kVgaFont8x16[256][16]", font8x16, 16);
  WriteTable(out, "const uint8_t kVgaFont8x8[256][8]", font8x8, 8);
  if (std::fclose(out) != 0) Fail("cannot write %s", path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Fail("usage: fontgen OUTPUT.cpp FONT_8X16.psf FONT_8X8_CP865.psf FONT_8X8_UNICODE.psf");
  std::vector<uint8_t> font8x16 = Font8x16Table(ReadPsf(argv[2]));
  std::vector<uint8_t> font8x8 = Font8x8Table(ReadPsf(argv[3]), ReadPsf(argv[4]));
  RequireDistinctGlyphs(font8x16, 16, "8x16");
  RequireDistinctGlyphs(font8x8, 8, "8x8");
  WriteSource(argv[1], font8x16, font8x8);
  return 0;
}
