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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "console/vga/picture.h"
#include "formats/art_files.h"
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

// ---- Pages, saved ----

void Put(ArtPage& page, int x, int line, uint8_t character, uint8_t attribute) {  // from 1
  page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2] = character;
  page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2 + 1] = attribute;
}

std::unique_ptr<ArtPage> BlankPage() {
  auto page = std::make_unique<ArtPage>();
  for (int line = 1; line <= kArtLines; ++line) {
    for (int x = 1; x <= kArtColumns; ++x) Put(*page, x, line, ' ', 0x07);
  }
  return page;
}

// Every (character, attribute) pair, character fastest, 16,000 a page:
// pairs past the last are blanks.
constexpr int kPairsPages = (65536 + kArtLines * kArtColumns - 1) / (kArtLines * kArtColumns);
std::unique_ptr<ArtPage> PairsPage(int part) {
  auto page = BlankPage();
  for (int cell = 0; cell < kArtLines * kArtColumns; ++cell) {
    int pair = part * kArtLines * kArtColumns + cell;
    if (pair >= 65536) break;
    Put(*page, cell % 80 + 1, cell / 80 + 1, static_cast<uint8_t>(pair % 256), static_cast<uint8_t>(pair / 256));
  }
  return page;
}

std::vector<uint8_t> Saved(const ArtPage& page, ArtFormat format, int rows) {
  SaveFacts facts{static_cast<uint8_t>(rows), 1, "20270104", "drawing"};
  return WriteArtFile(page, format, facts).bytes;
}

// The codes a writer of text may not send as characters: they move the
// pen, end the file or start a sequence.
bool SentOtherwise(uint8_t character) {
  return character == 0x09 || character == 0x0A || character == 0x0D || character == 0x1A || character == 0x1B;
}

// The window shows a cell whose character or attribute is 0 as a blank.
void ShowAsTheWindowDoes(uint8_t& character, uint8_t& attribute) {
  if (character == 0 || attribute == 0) character = ' ', attribute = 0x07;
}

// ---- The VGA picture of a page ----

// The window's picture of `rows` lines of the page from line `top`.
std::vector<uint32_t> VgaScreen(const ArtPage& page, int top, int rows, bool blinkShown, int cursorX = 0,
                                int cursorY = 0) {
  uint8_t screen[80 * 50 * 2];
  std::memcpy(screen, page.bytes + (top - 1) * kArtLineBytes, static_cast<size_t>(rows) * kArtLineBytes);
  auto state = std::make_unique<PictureState>();
  std::vector<uint32_t> pixels(kPictureWidth * kPictureHeight);
  std::vector<PictureRect> changed;
  DrawPicture(reinterpret_cast<const Cell*>(screen), rows, cursorX, cursorY, blinkShown, true, *state,
              pixels.data(), changed);
  return pixels;
}

// The same lines with every character white on black: which dots of each
// cell are the glyph's.
std::vector<uint32_t> VgaGlyphDots(const ArtPage& page, int top, int rows) {
  auto white = std::make_unique<ArtPage>(page);
  for (int at = 1; at < kArtPageBytes; at += 2) white->bytes[at] = 0x0F;
  return VgaScreen(*white, top, rows, true);
}

struct CodeSet {
  bool holds[256] = {};
};
CodeSet SetOf(const std::vector<int>& codes) {
  CodeSet set;
  for (int code : codes) set.holds[code] = true;
  return set;
}

bool Listed(int code, int rows) {
  static const CodeSet listed16 = SetOf(ListedOwnGlyphs(25)), listed8 = SetOf(ListedOwnGlyphs(50));
  return (rows == 50 ? listed8 : listed16).holds[code];
}

struct Comparison {
  long differing = 0;  // pixels
  std::string first;   // where the first differing pixel is
  void Note(int px, int py, int rows, uint32_t drawn, uint32_t expected) {
    if (differing++ > 0) return;
    char text[160];
    int lines = PictureCellHeight(rows);
    std::snprintf(text, sizeof text, "pixel (%d, %d), column %d line %d dot %d scan line %d: %08X, expected %08X", px,
                  py, px / 9 + 1, py / lines + 1, px % 9, py % lines, drawn, expected);
    first = text;
  }
};

std::string Summary(const Comparison& comparison) {
  return std::to_string(comparison.differing) + " pixels differ; first at " + comparison.first;
}

// ansilove's picture of a whole page against the VGA picture of the same
// cells in ansilove's own glyphs, screen by screen, with bit 7 of the
// attribute as a bright background. Where a cell's glyph is the VGA's and
// bit 7 is clear, the expected dots are the window's picture as it stands;
// where bit 7 is set, the glyph's dots are the window's (blink shown) and
// the others the bright background by the VGA's colour rule; where the
// glyph is ansilove's own, its measured dots in the VGA's colours.
Comparison CompareInOwnGlyphs(const Drawing& drawing, const ArtPage& page, int rows) {
  Comparison comparison;
  const AnsiloveFont& font = AnsiloveFontFor(rows);
  int lines = PictureCellHeight(rows);
  for (int top = 1; top <= kArtLines; top += rows) {
    std::vector<uint32_t> window = VgaScreen(page, top, rows, true);
    std::vector<uint32_t> dots = VgaGlyphDots(page, top, rows);
    for (int py = 0; py < rows * lines; ++py) {
      for (int px = 0; px < kPictureWidth; ++px) {
        int line = top + py / lines, x = px / 9 + 1;
        uint8_t character = page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2];
        uint8_t attribute = page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2 + 1];
        size_t at = static_cast<size_t>(py) * kPictureWidth + px;
        uint32_t expected = window[at];
        if (Listed(character, rows)) {
          bool lit = font.Lit(character, py % lines, px % 9);
          expected = ReferenceColor(lit ? attribute % 16 : attribute / 16);
        } else if (attribute >= 0x80 && dots[at] != kWhite) {
          expected = ReferenceColor(attribute / 16);
        }
        uint32_t drawn = drawing.At(px, (top - 1) * lines + py);
        if (drawn != expected) comparison.Note(px, (top - 1) * lines + py, rows, drawn, expected);
      }
    }
  }
  return comparison;
}

std::vector<std::string> BinOptions(int rows, bool bright) {
  std::vector<std::string> options = {"-c", "80", "-b", "9"};
  if (bright) options.push_back("-i");
  if (rows == 50) options.insert(options.end(), {"-f", "80x50"});
  return options;
}

class AnsiloveBin : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(AnsiloveBin, DrawsEveryPairAsTheVgaInItsOwnGlyphsWithBrightBackgrounds) {
  SKIP_WITHOUT_ANSILOVE();
  auto [rows, part] = GetParam();
  ASSERT_EQ(AnsiloveFontFor(rows).problem, "");
  auto page = PairsPage(part);
  Drawing drawing = DrawWithAnsilove(Saved(*page, ArtFormat::kBinary, rows), ".bin", BinOptions(rows, true));
  ASSERT_EQ(drawing.problem, "");
  ASSERT_EQ(drawing.width, kPictureWidth);
  ASSERT_EQ(drawing.height, kArtLines * PictureCellHeight(rows));
  Comparison comparison = CompareInOwnGlyphs(drawing, *page, rows);
  EXPECT_EQ(comparison.differing, 0) << Summary(comparison);
}

// Without -i ansilove draws bit 7 as the window does with blink shown, but
// for 80h-8Fh: dark grey where the VGA has black, its own off-by-one. Those
// cells, the cells of its own glyphs and the cursor's are left out, and so
// are the cells of character 0: the window shows them as blanks, but BIN
// keeps a cell's bytes as they are and ansilove draws their background.
// Every other dot is the window's.
TEST_P(AnsiloveBin, DrawsAPageAsTheWindowShowsItButItsOwnGlyphsAnd80hTo8Fh) {
  SKIP_WITHOUT_ANSILOVE();
  auto [rows, part] = GetParam();
  auto page = PairsPage(part);
  Drawing drawing = DrawWithAnsilove(Saved(*page, ArtFormat::kBinary, rows), ".bin", BinOptions(rows, false));
  ASSERT_EQ(drawing.problem, "");
  ASSERT_EQ(drawing.height, kArtLines * PictureCellHeight(rows));
  Comparison comparison;
  int lines = PictureCellHeight(rows);
  const int cursorX = 41, cursorY = rows / 2;
  auto shown = std::make_unique<ArtPage>(*page);
  for (int at = 0; at < kArtPageBytes; at += 2) ShowAsTheWindowDoes(shown->bytes[at], shown->bytes[at + 1]);
  for (int top = 1; top <= kArtLines; top += rows) {
    std::vector<uint32_t> window = VgaScreen(*shown, top, rows, true, cursorX, cursorY);
    for (int y = 1; y <= rows; ++y) {
      for (int x = 1; x <= kArtColumns; ++x) {
        int line = top + y - 1;
        uint8_t character = page->bytes[(line - 1) * kArtLineBytes + (x - 1) * 2];
        uint8_t attribute = page->bytes[(line - 1) * kArtLineBytes + (x - 1) * 2 + 1];
        if (Listed(character, rows) || (attribute >= 0x80 && attribute <= 0x8F) || character == 0 ||
            (x == cursorX && y == cursorY)) {
          continue;
        }
        for (int dy = 0; dy < lines; ++dy) {
          for (int dx = 0; dx < 9; ++dx) {
            int px = (x - 1) * 9 + dx, py = (y - 1) * lines + dy;
            uint32_t drawn = drawing.At(px, (top - 1) * lines + py);
            uint32_t expected = window[static_cast<size_t>(py) * kPictureWidth + px];
            if (drawn != expected) comparison.Note(px, (top - 1) * lines + py, rows, drawn, expected);
          }
        }
      }
    }
  }
  EXPECT_EQ(comparison.differing, 0) << Summary(comparison);
}

// The SAUCE record (-S) tells ansilove the width and the font of the
// screen's height the page was saved from. It takes the 9-dot letter
// spacing from SAUCE for ANS but not for BIN, so -b 9 stays.
TEST(AnsiloveBinSauce, GivesTheWidthAndTheFont) {
  SKIP_WITHOUT_ANSILOVE();
  auto page = PairsPage(0);
  for (int rows : {25, 50}) {
    std::vector<uint8_t> file = Saved(*page, ArtFormat::kBinary, rows);
    Drawing bySauce = DrawWithAnsilove(file, ".bin", {"-S", "-b", "9"});
    Drawing byOptions = DrawWithAnsilove(file, ".bin", BinOptions(rows, false));
    ASSERT_EQ(bySauce.problem, "");
    ASSERT_EQ(byOptions.problem, "");
    EXPECT_EQ(bySauce.width, byOptions.width) << rows << " rows";
    EXPECT_EQ(bySauce.height, byOptions.height) << rows << " rows";
    EXPECT_TRUE(bySauce.pixels == byOptions.pixels) << rows << " rows";
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, AnsiloveBin, testing::Combine(testing::Values(25, 50), testing::Range(0, kPairsPages)));

// ---- Reading ansilove's picture back into cells ----

// Whether cell (x, line) of a drawing (from 1) is the character's glyph in
// ansilove's font, in these two colours; cells 8 or 9 dots wide.
bool DrawsAs(const Drawing& drawing, int x, int line, const AnsiloveFont& font, int character, int foreground,
             int background) {
  int cellWidth = drawing.width / kArtColumns;
  uint32_t colours[2] = {ReferenceColor(background), ReferenceColor(foreground)};
  for (int dy = 0; dy < font.height; ++dy) {
    for (int dx = 0; dx < cellWidth; ++dx) {
      bool lit = font.Lit(character, dy, dx);
      if (drawing.At((x - 1) * cellWidth + dx, (line - 1) * font.height + dy) != colours[lit ? 1 : 0]) return false;
    }
  }
  return true;
}

// What a cell of the drawing reads as, for a message: the first
// character and colours it draws as.
std::string ReadCell(const Drawing& drawing, int x, int line, const AnsiloveFont& font) {
  char text[64];
  for (int background = 0; background < 16; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      for (int character = 0; character < 256; ++character) {
        if (DrawsAs(drawing, x, line, font, character, foreground, background)) {
          std::snprintf(text, sizeof text, "character %02Xh in %X on %X", character, foreground, background);
          return text;
        }
      }
    }
  }
  return "no character in two VGA colours";
}

// Where a picture read back is not the page: the cells that differ and
// the first of them.
struct Reading {
  int cellsDiffering = 0;
  std::string first;
};

// Reads the drawing's cells back against the page's, line by line from 1:
// the page's attribute is drawn as its foreground on the background
// `backgroundOf` makes of it. Text holds the cells as the window shows
// them, and a character that would be a control in text as a space in its
// colours; other files hold the cells' bytes as they are.
template <typename BackgroundOf>
Reading ReadBack(const Drawing& drawing, const ArtPage& page, const AnsiloveFont& font, BackgroundOf backgroundOf,
                 bool text) {
  Reading reading;
  for (int line = 1; line <= drawing.height / font.height; ++line) {
    for (int x = 1; x <= kArtColumns; ++x) {
      uint8_t character = page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2];
      uint8_t attribute = page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2 + 1];
      if (text) ShowAsTheWindowDoes(character, attribute);
      if (text && SentOtherwise(character)) character = ' ';
      if (DrawsAs(drawing, x, line, font, character, attribute % 16, backgroundOf(attribute))) {
        continue;
      }
      if (reading.cellsDiffering++ == 0) {
        char where[160];
        std::snprintf(where, sizeof where, "column %d line %d holds %02Xh in %02Xh but reads as ", x, line, character,
                      attribute);
        reading.first = where + ReadCell(drawing, x, line, font);
      }
    }
  }
  return reading;
}

// The lines a page's picture holds: up to the last line with a cell that
// is not a blank in light grey on black.
int LinesFilled(const ArtPage& page) {
  for (int line = kArtLines; line >= 1; --line) {
    for (int x = 1; x <= kArtColumns; ++x) {
      uint8_t character = page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2];
      uint8_t attribute = page.bytes[(line - 1) * kArtLineBytes + (x - 1) * 2 + 1];
      ShowAsTheWindowDoes(character, attribute);
      if (character != ' ' || attribute != 0x07) return line;
    }
  }
  return 0;
}

// Every attribute on 20 cells, in characters that run through every code.
std::unique_ptr<ArtPage> EveryAttributePage() {
  auto page = BlankPage();
  for (int cell = 0; cell < 256 * 20; ++cell) {
    int attribute = cell / 20, character = (cell * 37 + attribute) % 256;
    Put(*page, cell % 80 + 1, cell / 80 + 1, static_cast<uint8_t>(character), static_cast<uint8_t>(attribute));
  }
  return page;
}

// A line of `length` cells from column 1, in varied characters and colours.
void FillLine(ArtPage& page, int line, int length) {
  for (int x = 1; x <= length; ++x) {
    uint8_t attribute = static_cast<uint8_t>(0x10 * (x % 8) + (line + x) % 16);
    Put(page, x, line, static_cast<uint8_t>('A' + (x + line) % 26), attribute);
  }
}

// The line ends a writer of text must get right: lines full to column 80,
// of 79, an empty line between full ones, only column 80, a full line
// that ends in a coloured blank, and line 200.
std::unique_ptr<ArtPage> LinesPage() {
  auto page = BlankPage();
  FillLine(*page, 1, 80);
  FillLine(*page, 2, 79);
  FillLine(*page, 3, 80);
  FillLine(*page, 5, 80);
  Put(*page, 80, 6, '#', 0x1E);
  FillLine(*page, 7, 1);
  FillLine(*page, 9, 80);
  Put(*page, 80, 9, ' ', 0x40);
  FillLine(*page, 199, 80);
  FillLine(*page, 200, 80);
  return page;
}

// The last line full to column 80, which must not be followed by an empty
// line of the picture.
std::unique_ptr<ArtPage> EndsFullPage() {
  auto page = BlankPage();
  FillLine(*page, 1, 80);
  FillLine(*page, 2, 80);
  FillLine(*page, 3, 80);
  return page;
}

struct TextCase {
  const char* name;
  std::unique_ptr<ArtPage> (*make)();
};

void PrintTo(const TextCase& textCase, std::ostream* out) { *out << textCase.name; }

const TextCase kTextCases[] = {
    {"EveryAttribute", EveryAttributePage},
    {"LineEnds", LinesPage},
    {"EndsWithAFullLine", EndsFullPage},
};

class AnsiloveAnsi : public testing::TestWithParam<std::tuple<TextCase, int>> {};

// Drawn as its SAUCE says (9-dot columns, the font of the screen's
// height), once as a viewer shows bit 7 without iCE (the background's three
// bits, the character shown) and once with -i, which shows bit 7 as a
// bright background.
TEST_P(AnsiloveAnsi, ReadsBackAsThePageCellByCell) {
  SKIP_WITHOUT_ANSILOVE();
  auto [textCase, rows] = GetParam();
  const AnsiloveFont& font = AnsiloveFontFor(rows);
  ASSERT_EQ(font.problem, "");
  auto page = textCase.make();
  std::vector<uint8_t> file = Saved(*page, ArtFormat::kAnsi, rows);
  Drawing blinking = DrawWithAnsilove(file, ".ans", {"-S"});
  Drawing bright = DrawWithAnsilove(file, ".ans", {"-S", "-i"});
  ASSERT_EQ(blinking.problem, "");
  ASSERT_EQ(bright.problem, "");
  ASSERT_EQ(blinking.width, kPictureWidth);
  EXPECT_EQ(blinking.height, LinesFilled(*page) * font.height);
  Reading reading = ReadBack(
      blinking, *page, font, [](uint8_t attribute) { return attribute / 16 % 8; }, true);
  EXPECT_EQ(reading.cellsDiffering, 0) << reading.first;
  reading = ReadBack(
      bright, *page, font, [](uint8_t attribute) { return attribute / 16; }, true);
  EXPECT_EQ(reading.cellsDiffering, 0) << "with -i: " << reading.first;
}

INSTANTIATE_TEST_SUITE_P(Pages, AnsiloveAnsi, testing::Combine(testing::ValuesIn(kTextCases), testing::Values(25, 50)),
                         [](const testing::TestParamInfo<std::tuple<TextCase, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "In" +
                                  std::to_string(std::get<1>(info.param)) + "Rows";
                         });

// PCBoard's colour codes, which ansilove draws with bright backgrounds.
// Its readers drop a lone @ (the writer says so when a page holds one), so
// the page holds none.
TEST(AnsilovePcBoard, ReadsBackAsThePageCellByCell) {
  SKIP_WITHOUT_ANSILOVE();
  const AnsiloveFont& font = AnsiloveFontFor(25);
  ASSERT_EQ(font.problem, "");
  auto page = EveryAttributePage();
  for (int at = 0; at < kArtPageBytes; at += 2) {
    if (page->bytes[at] == '@') page->bytes[at] = 'a';
  }
  Drawing drawing = DrawWithAnsilove(Saved(*page, ArtFormat::kPcBoard, 25), ".pcb", {"-t", "pcb", "-b", "9"});
  ASSERT_EQ(drawing.problem, "");
  ASSERT_EQ(drawing.width, kPictureWidth);
  EXPECT_EQ(drawing.height, LinesFilled(*page) * font.height);
  Reading reading = ReadBack(
      drawing, *page, font, [](uint8_t attribute) { return attribute / 16; }, true);
  EXPECT_EQ(reading.cellsDiffering, 0) << reading.first;
}

// XBin, which ansilove draws with bright backgrounds and 8-dot columns in
// its 8x16 font: every pair, read back.
class AnsiloveXBin : public testing::TestWithParam<int> {};

TEST_P(AnsiloveXBin, ReadsBackAsThePageCellByCell) {
  SKIP_WITHOUT_ANSILOVE();
  const AnsiloveFont& font = AnsiloveFontFor(25);
  ASSERT_EQ(font.problem, "");
  auto page = PairsPage(GetParam());
  Drawing drawing = DrawWithAnsilove(Saved(*page, ArtFormat::kXBin, 25), ".xb", {});
  ASSERT_EQ(drawing.problem, "");
  ASSERT_EQ(drawing.width, kArtColumns * 8);
  ASSERT_EQ(drawing.height, kArtLines * font.height);
  Reading reading = ReadBack(
      drawing, *page, font, [](uint8_t attribute) { return attribute / 16; }, false);
  EXPECT_EQ(reading.cellsDiffering, 0) << reading.first;
}

INSTANTIATE_TEST_SUITE_P(Pages, AnsiloveXBin, testing::Range(0, kPairsPages));

}  // namespace
