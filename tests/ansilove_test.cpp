// The saved files as the art scene's viewer draws them: ansilove's pictures
// of pages written as BIN, ANS and PCB, read back pixel by pixel, against
// the VGA picture the window shows and against the cells the page holds.
// Its glyphs are measured from its own picture of every code; the codes
// where they are not the VGA BIOS's are the data below.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/vga/picture.h"
#include "vga_reference.h"

extern char** environ;

namespace {

// The codes whose glyph in ansilove's picture of every code differs from
// the VGA BIOS's, measured from its pictures: 42 in its 8x16 font, 123 in
// its 8x8 font (80x50). The block and line characters B0h-DFh are all
// equal but B2h in 8x8.
constexpr uint8_t kAnsiloveOwnGlyphs16[] = {
    0x1D, 0x30, 0x4D, 0x54, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x60, 0x66, 0x6D, 0x76, 0x77, 0x78, 0x7C,
    0x7E, 0x80, 0x87, 0x8F, 0x90, 0x91, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xE3, 0xE4,
    0xE6, 0xE8, 0xE9, 0xF1, 0xF5, 0xF6, 0xFA, 0xFC, 0xFD, 0xFE
};
constexpr uint8_t kAnsiloveOwnGlyphs8[] = {
    0x05, 0x06, 0x0F, 0x15, 0x21, 0x22, 0x24, 0x27, 0x28, 0x29, 0x2B, 0x2C, 0x2D, 0x2E, 0x30, 0x31,
    0x32, 0x33, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3F, 0x41, 0x47, 0x48, 0x49,
    0x4F, 0x51, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5D, 0x60, 0x62, 0x63, 0x64, 0x65,
    0x66, 0x69, 0x6A, 0x6C, 0x6D, 0x6E, 0x6F, 0x72, 0x73, 0x74, 0x76, 0x77, 0x79, 0x7A, 0x7B, 0x7C,
    0x7D, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8F,
    0x90, 0x91, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9C, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2,
    0xA3, 0xA4, 0xA5, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xB2, 0xE1, 0xE2, 0xE3, 0xE4, 0xE6, 0xE8,
    0xEB, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF6, 0xFA, 0xFC, 0xFD
};

constexpr int kPageLines = 200;
constexpr int kPageBytes = kPageLines * 160;

// ---- Running ansilove ----

bool AnsiloveFound() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/ansilove";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

#define SKIP_WITHOUT_ANSILOVE()                                                                \
  if (!AnsiloveFound()) GTEST_SKIP() << "ansilove is not installed (Debian package ansilove)"

// A picture ansilove drew, as 0xAARRGGBB pixels.
struct Drawing {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::string problem;  // empty when drawn and read
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool ReadPng(const std::string& path, Drawing& drawing) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    drawing.problem = "cannot read " + path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: 0xAARRGGBB as a little-endian word
  drawing.width = static_cast<int>(image.width);
  drawing.height = static_cast<int>(image.height);
  drawing.pixels.assign(static_cast<size_t>(drawing.width) * drawing.height, 0);
  if (png_image_finish_read(&image, nullptr, drawing.pixels.data(), 0, nullptr) == 0) {
    drawing.problem = "cannot decode " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// A folder of its own for each drawing, so that tests run side by side;
// removed with what it holds.
struct Scratch {
  std::string folder;
  std::vector<std::string> files;
  Scratch() {
    std::string pattern = testing::TempDir() + "ansilove-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
  }
  ~Scratch() {
    for (const std::string& file : files) unlink(file.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
  std::string Name(const std::string& name) {
    files.push_back(folder + "/" + name);
    return files.back();
  }
};

// ansilove's picture of a file's bytes, drawn with the given options. The
// file's name ends in `extension`, from which ansilove guesses its type.
// Run without a shell: the names are handed over as they are.
Drawing DrawWithAnsilove(const std::vector<uint8_t>& bytes, const std::string& extension,
                         const std::vector<std::string>& options) {
  Drawing drawing;
  Scratch scratch;
  if (scratch.folder.empty()) {
    drawing.problem = "no scratch folder";
    return drawing;
  }
  std::string input = scratch.Name("drawing" + extension), output = scratch.Name("drawing.png");
  if (std::FILE* file = std::fopen(input.c_str(), "wb")) {
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) drawing.problem = "cannot write " + input;
  } else {
    drawing.problem = "cannot create " + input;
  }
  if (!drawing.problem.empty()) return drawing;

  std::vector<std::string> words = {"ansilove", "-q"};
  words.insert(words.end(), options.begin(), options.end());
  words.insert(words.end(), {"-o", output, input});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int failed = posix_spawnp(&child, "ansilove", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (failed != 0) {
    drawing.problem = std::string("cannot start ansilove: ") + std::strerror(failed);
  } else if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    drawing.problem = "ansilove failed on " + input;
  } else {
    ReadPng(output, drawing);
  }
  return drawing;
}

// ---- ansilove's glyphs, from its picture of every code ----

// A font as ansilove draws it with 9-dot columns: per code, per scan line,
// nine dots, bit 8 the leftmost.
struct AnsiloveFont {
  int height = 16;
  uint16_t glyphs[256][16] = {};
  std::string problem;
  bool Lit(int code, int line, int dot) const { return (glyphs[code][line] >> (8 - dot)) % 2 == 1; }
};

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Every code on one sheet, white on black, 80 a row.
std::vector<uint8_t> EveryCodeSheet() {
  std::vector<uint8_t> sheet;
  for (int code = 0; code < 320; ++code) {
    sheet.push_back(static_cast<uint8_t>(code < 256 ? code : ' '));
    sheet.push_back(0x0F);
  }
  return sheet;
}

AnsiloveFont MeasureFont(int rows) {
  AnsiloveFont font;
  font.height = PictureCellHeight(rows);
  std::vector<std::string> options = {"-c", "80", "-b", "9", "-i"};
  if (rows == 50) options.insert(options.end(), {"-f", "80x50"});
  Drawing sheet = DrawWithAnsilove(EveryCodeSheet(), ".bin", options);
  if (!sheet.problem.empty()) {
    font.problem = sheet.problem;
  } else if (sheet.width != 720 || sheet.height != 4 * font.height) {
    font.problem = "the sheet is " + std::to_string(sheet.width) + "x" + std::to_string(sheet.height);
  }
  for (int code = 0; code < 256 && font.problem.empty(); ++code) {
    for (int line = 0; line < font.height; ++line) {
      for (int dot = 0; dot < 9; ++dot) {
        uint32_t pixel = sheet.At(code % 80 * 9 + dot, code / 80 * font.height + line);
        if (pixel != kWhite && pixel != kBlack) font.problem = "a dot neither white nor black";
        if (pixel == kWhite) font.glyphs[code][line] |= static_cast<uint16_t>(1 << (8 - dot));
      }
    }
  }
  return font;
}

const AnsiloveFont& AnsiloveFontFor(int rows) {
  static const AnsiloveFont font16 = MeasureFont(25);
  static const AnsiloveFont font8 = MeasureFont(50);
  return rows == 50 ? font8 : font16;
}

// The codes whose eight dots differ from the VGA BIOS's glyph.
std::vector<int> CodesUnlikeTheBios(const AnsiloveFont& font) {
  std::vector<int> codes;
  for (int code = 0; code < 256; ++code) {
    for (int line = 0; line < font.height; ++line) {
      uint8_t bios = font.height == 16 ? BiosFonts().font8x16[code][line] : BiosFonts().font8x8[code][line];
      if (font.glyphs[code][line] >> 1 != bios) {
        codes.push_back(code);
        break;
      }
    }
  }
  return codes;
}

std::vector<int> ListedOwnGlyphs(int rows) {
  if (rows == 50) return {std::begin(kAnsiloveOwnGlyphs8), std::end(kAnsiloveOwnGlyphs8)};
  return {std::begin(kAnsiloveOwnGlyphs16), std::end(kAnsiloveOwnGlyphs16)};
}

std::string Codes(const std::vector<int>& codes) {
  std::string text;
  char hex[8];
  for (int code : codes) {
    std::snprintf(hex, sizeof hex, "%s0x%02X", text.empty() ? "" : ", ", code);
    text += hex;
  }
  return text;
}

class AnsiloveFonts : public testing::TestWithParam<int> {};

TEST_P(AnsiloveFonts, DifferFromTheBiosInTheListedGlyphsAndKeepTheNinthDotRule) {
  SKIP_WITHOUT_ANSILOVE();
  ASSERT_EQ(BiosFonts().problem, "");
  const AnsiloveFont& font = AnsiloveFontFor(GetParam());
  ASSERT_EQ(font.problem, "");
  EXPECT_EQ(Codes(CodesUnlikeTheBios(font)), Codes(ListedOwnGlyphs(GetParam())));
  // The ninth dot copies the eighth for the line characters C0h-DFh and is
  // background for every other code.
  for (int code = 0; code < 256; ++code) {
    for (int line = 0; line < font.height; ++line) {
      bool lineCharacter = code >= 0xC0 && code <= 0xDF;
      EXPECT_EQ(font.Lit(code, line, 8), lineCharacter && font.Lit(code, line, 7))
          << "code " << code << " line " << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, AnsiloveFonts, testing::Values(25, 50));

}  // namespace
