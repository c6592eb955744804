// Build-time generator of console/vga/font.h's tables: finds the VGA's 8x16
// and 8x8 character tables in the VGA BIOS image Debian ships (package
// vgabios) and writes them out as C++ arrays, so that the program needs no
// font file when it runs. The tables are in code page 437 order already, as
// the BIOS loads them into the adapter. Each is checked on the way: a table
// that is missing, found twice or holds a borrowed glyph stops the build
// with a message naming it, rather than shipping a wrong character.
//
//   fontgen OUTPUT.cpp VGABIOS.bin
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/console.h"

namespace {

constexpr int kGlyphs = 256;

// A table is known by its first two glyphs: 00h all blank and 01h the
// smiling face, whose rows each height draws differently.
constexpr uint8_t kSmile8x16[16] = {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD,
                                    0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kSmile8x8[8] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};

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

// Where the table of `height` scan lines a glyph starts in the image: the
// one place where a blank glyph is followed by that height's smiling face.
// A second such place would leave the choice to chance, so it fails too.
std::vector<uint8_t> FindTable(const std::vector<uint8_t>& image, const char* path, int height,
                               const uint8_t* smile) {
  auto glyphBytes = static_cast<size_t>(height);
  std::vector<uint8_t> start(glyphBytes, 0);
  start.insert(start.end(), smile, smile + glyphBytes);
  size_t found = 0;
  int matches = 0;
  for (size_t at = 0; at + start.size() <= image.size(); ++at) {
    if (std::memcmp(&image[at], start.data(), start.size()) != 0) continue;
    if (matches++ == 0) found = at;
  }
  if (matches == 0) Fail("%s: no 8x%d character table (a blank glyph, then the smiling face)", path, height);
  if (matches > 1) Fail("%s: %d places look like the 8x%d character table", path, matches, height);
  size_t size = kGlyphs * glyphBytes;
  if (found + size > image.size()) {
    Fail("%s: the 8x%d character table at %zXh ends before its 256th glyph", path, height, found);
  }
  return std::vector<uint8_t>(image.begin() + static_cast<long>(found),
                              image.begin() + static_cast<long>(found + size));
}

bool IsBlankByte(int byte) {
  for (uint8_t blank : kBlankBytes) {
    if (blank == byte) return true;
  }
  return false;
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
  std::fputs("// Made by tools/fontgen.cpp from the VGA BIOS image while building; not edited by hand.\n"
             "#include \"console/vga/font.h\"\n\n",
             out);
  WriteTable(out, "const uint8_t kVgaFont8x16[256][16]", font8x16, 16);
  WriteTable(out, "const uint8_t kVgaFont8x8[256][8]", font8x8, 8);
  if (std::fclose(out) != 0) Fail("cannot write %s", path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: fontgen OUTPUT.cpp VGABIOS.bin");
  std::vector<uint8_t> image = ReadWholeFile(argv[2]);
  std::vector<uint8_t> font8x16 = FindTable(image, argv[2], 16, kSmile8x16);
  std::vector<uint8_t> font8x8 = FindTable(image, argv[2], 8, kSmile8x8);
  RequireDistinctGlyphs(font8x16, 16, "8x16");
  RequireDistinctGlyphs(font8x8, 8, "8x8");
  WriteSource(argv[1], font8x16, font8x8);
  return 0;
}
