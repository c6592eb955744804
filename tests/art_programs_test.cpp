// The formats that are programs or pictures, each checked by the program
// that would read it: the tables by gcc, nasm, fpc and bwbasic reading them
// back; the picture by ImageMagick and Pillow against the VGA picture; the
// DOS programs in DOSBox, by a small resident program of the tests that
// writes down the screen each time they wait for a key. A missing tool
// skips its check and says which.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/vga/picture.h"
#include "formats/art_programs.h"
#include "file_bytes.h"

namespace fs = std::filesystem;

namespace {

// Every byte value as character and as attribute, empty cells (character
// or attribute 0) among them, in no pattern a writer could lean on.
ArtPage MixedPage() {
  ArtPage page;
  uint32_t state = 12345;
  for (uint8_t& byte : page.bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 16);
  }
  page.bytes[0] = 0;              // an empty cell at the top left
  page.bytes[kArtPageBytes - 1] = 0;  // and at the bottom right
  return page;
}

SaveFacts FactsFor(std::string baseName, int rows = 25, int topLine = 1) {
  SaveFacts facts{};
  facts.screenRows = static_cast<uint8_t>(rows);
  facts.topLine = static_cast<int16_t>(topLine);
  std::copy_n("20270104", 9, facts.date);
  facts.baseName = std::move(baseName);
  return facts;
}

bool HasCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of the test's own, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/vellumark-programs-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs a shell command in folder with its output to log; true on exit status 0.
bool RunIn(const ScratchFolder& folder, const std::string& command) {
  std::string line = "cd '" + folder.path().string() + "' && (" + command + ") >>log 2>&1";
  return std::system(line.c_str()) == 0;
}

std::string LogOf(const ScratchFolder& folder) {
  std::vector<uint8_t> log = ReadBytes(folder / "log");
  return std::string(log.begin(), log.end());
}

std::vector<uint8_t> PageBytes(const ArtPage& page) {
  return std::vector<uint8_t>(page.bytes, page.bytes + kArtPageBytes);
}

// ---- The names ----

struct NameCase {
  const char* baseName;
  const char* c;
  const char* nasm;
  const char* pascal;
  const char* basic;
};

const NameCase kNames[] = {
    {"logo", "logo", "logo", "logo", "ARTLOGO"},        // BASIC reads LOG O
    {"3d-logo", "art_3d_logo", "art_3d_logo", "art_3d_logo", "ART3DLOGO"},
    {"int", "art_int", "int", "int", "ARTINT"},           // C's word; BASIC's too
    {"Begin", "Begin", "Begin", "art_Begin", "BEGIN"},     // Pascal's, in any case
    {"orange", "orange", "orange", "orange", "ARTORANGE"},  // BASIC reads OR ANGE
    {"mov", "mov", "mov", "mov", "MOV"},                  // NASM's: its $ makes it a name
    {"main", "art_main", "main", "main", "MAIN"},
    {"caf\xC3\xA9 du coin.v2", "caf_du_coin_v2", "caf_du_coin_v2", "caf_du_coin_v2", "CAFDUCOINV2"},
    {"", "art", "art", "art", "ART"},
    {"--", "art", "art", "art", "ART"},
    {"a_very_long_name_of_a_drawing_indeed", "a_very_long_name_of_a_dr", "a_very_long_name_of_a_dr",
     "a_very_long_name_of_a_dr", "AVERYLONGNAMEOFADRAWINGI"},
};

TEST(TableNames, AreIdentifiersOfEachLanguageMadeFromTheFileName) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.baseName);
    EXPECT_EQ(TableName(c.baseName, ProgramFormat::kCTable), c.c);
    EXPECT_EQ(TableName(c.baseName, ProgramFormat::kAsmTable), c.nasm);
    EXPECT_EQ(TableName(c.baseName, ProgramFormat::kPascalTable), c.pascal);
    EXPECT_EQ(TableName(c.baseName, ProgramFormat::kBasicTable), c.basic);
  }
}

// The names the compilers are given: a plain one, one that starts with a
// digit, keywords of C, Pascal, BASIC and NASM, and bytes that are no letters.
const char* const kCompiledNames[] = {"logo", "3d-logo", "int", "Begin", "orange", "mov",
                                      "caf\xC3\xA9 du coin.v2"};

// ---- The tables, read back by their own compilers ----

TEST(Tables, KeepLinesShortAndEndWithANewline) {
  ArtPage page = MixedPage();
  for (ProgramFormat language : {ProgramFormat::kCTable, ProgramFormat::kAsmTable,
                                 ProgramFormat::kPascalTable, ProgramFormat::kBasicTable}) {
    ArtFileBytes file = WriteProgramFile(page, language, FactsFor("a_very_long_name_of_a_drawing_indeed"));
    std::string text(file.bytes.begin(), file.bytes.end());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    size_t longest = 0;
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    EXPECT_LE(longest, 88u) << ExtensionOfProgramFormat(language);
    EXPECT_EQ(text.find('\r'), std::string::npos);
  }
}

TEST(Tables, CompiledByGccGiveThePageBytes) {
  if (!HasCommand("gcc")) GTEST_SKIP() << "gcc is not installed";
  ArtPage page = MixedPage();
  for (const char* baseName : kCompiledNames) {
    SCOPED_TRACE(baseName);
    ScratchFolder folder;
    std::string name = TableName(baseName, ProgramFormat::kCTable);
    std::string macro = name;
    std::transform(macro.begin(), macro.end(), macro.begin(), ::toupper);
    WriteBytes(folder / "table.c", WriteProgramFile(page, ProgramFormat::kCTable, FactsFor(baseName)).bytes);
    WriteText(folder / "reader.c",
              "#include \"table.c\"\n#include <stdio.h>\n"
              "int main(void) {\n"
              "  if (" + macro + "_WIDTH != 80 || " + macro + "_HEIGHT != 200) return 3;\n"
              "  return fwrite(" + name + ", 1, sizeof " + name + ", stdout) == 32000 ? 0 : 4;\n"
              "}\n");
    const char* strict = "gcc -std=c99 -pedantic-errors -Wall -Wextra -Werror";
    ASSERT_TRUE(RunIn(folder, std::string(strict) + " -c table.c")) << LogOf(folder);
    ASSERT_TRUE(RunIn(folder, std::string(strict) + " -o reader reader.c && ./reader >out.bin"))
        << LogOf(folder);
    EXPECT_EQ(ReadBytes(folder / "out.bin"), PageBytes(page));
  }
}

TEST(Tables, AssembledByNasmGiveExactlyThePageBytes) {
  if (!HasCommand("nasm")) GTEST_SKIP() << "nasm is not installed (package nasm)";
  ArtPage page = MixedPage();
  for (const char* baseName : kCompiledNames) {
    SCOPED_TRACE(baseName);
    ScratchFolder folder;
    std::string name = TableName(baseName, ProgramFormat::kAsmTable);
    WriteBytes(folder / "table.asm",
               WriteProgramFile(page, ProgramFormat::kAsmTable, FactsFor(baseName)).bytes);
    // The constants and the label, read back after the table's own bytes.
    WriteText(folder / "check.asm", "%include \"table.asm\"\ndw $" + name + "_width, $" + name +
                                        "_height, $" + name + "\n");
    ASSERT_TRUE(RunIn(folder, "nasm -f bin -o out.bin table.asm && nasm -f bin -o check.bin check.asm"))
        << LogOf(folder);
    EXPECT_EQ(ReadBytes(folder / "out.bin"), PageBytes(page));
    std::vector<uint8_t> expected = PageBytes(page);
    expected.insert(expected.end(), {80, 0, 200, 0, 0, 0});
    EXPECT_EQ(ReadBytes(folder / "check.bin"), expected);
  }
}

TEST(Tables, CompiledByFreePascalGiveThePageBytes) {
  if (!HasCommand("fpc")) GTEST_SKIP() << "fpc is not installed (package fp-compiler)";
  ArtPage page = MixedPage();
  for (const char* baseName : kCompiledNames) {
    SCOPED_TRACE(baseName);
    ScratchFolder folder;
    std::string name = TableName(baseName, ProgramFormat::kPascalTable);
    WriteBytes(folder / "table.pas",
               WriteProgramFile(page, ProgramFormat::kPascalTable, FactsFor(baseName)).bytes);
    WriteText(folder / "reader.pas",
              "program reader;\n{$I table.pas}\nvar f: file; size: array[0..1] of Byte;\nbegin\n"
              "  size[0] := " + name + "_width; size[1] := " + name + "_height;\n"
              "  Assign(f, 'out.bin'); Rewrite(f, 1);\n  BlockWrite(f, size, 2);\n"
              "  BlockWrite(f, " + name + ", SizeOf(" + name + "));\n  Close(f);\nend.\n");
    ASSERT_TRUE(RunIn(folder, "fpc -v0 -Sew reader.pas && ./reader")) << LogOf(folder);
    std::vector<uint8_t> expected = {80, 200};
    expected.insert(expected.end(), page.bytes, page.bytes + kArtPageBytes);
    EXPECT_EQ(ReadBytes(folder / "out.bin"), expected);
  }
}

TEST(Tables, RunByBwbasicGiveThePageBytes) {
  if (!HasCommand("bwbasic")) GTEST_SKIP() << "bwbasic is not installed (package bwbasic)";
  ArtPage page = MixedPage();
  for (const char* baseName : kCompiledNames) {
    SCOPED_TRACE(baseName);
    ScratchFolder folder;
    std::string name = TableName(baseName, ProgramFormat::kBasicTable);
    std::vector<uint8_t> program =
        WriteProgramFile(page, ProgramFormat::kBasicTable, FactsFor(baseName)).bytes;
    // The table's own lines run first, then these read its DATA back.
    std::string reader =
        "30000 OPEN \"out.txt\" FOR OUTPUT AS #1\n"
        "30010 PRINT #1, " + name + "WIDTH\n30020 PRINT #1, " + name + "HEIGHT\n"
        "30030 FOR I = 1 TO 32000\n30040 READ B\n30050 PRINT #1, B\n30060 NEXT I\n"
        "30070 CLOSE #1\n30080 SYSTEM\n";
    program.insert(program.end(), reader.begin(), reader.end());
    WriteBytes(folder / "table.bas", program);
    ASSERT_TRUE(RunIn(folder, "timeout 120 bwbasic table.bas </dev/null")) << LogOf(folder);
    std::ifstream numbers(folder / "out.txt");
    int width = 0, height = 0;
    numbers >> width >> height;
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 200);
    std::vector<uint8_t> read;
    for (int value; numbers >> value;) read.push_back(static_cast<uint8_t>(value));
    EXPECT_EQ(read, PageBytes(page)) << LogOf(folder);
  }
}

// ---- The picture ----

struct RunsCase {
  const char* name;
  std::vector<uint8_t> line;
  std::vector<uint8_t> coded;
};

TEST(PcxRuns, CodeRunsAndHighBytesAsTheFormatSays) {
  const RunsCase cases[] = {
      {"nothing", {}, {}},
      {"a low byte alone stands for itself", {0x41}, {0x41}},
      {"a byte of C0h and above alone gets a count of 1", {0xC0}, {0xC1, 0xC0}},
      {"a run of two", {5, 5}, {0xC2, 5}},
      {"runs end where the bytes change", {1, 2, 2, 0xFF}, {1, 0xC2, 2, 0xC1, 0xFF}},
      {"63 is the longest run", std::vector<uint8_t>(64, 7), {0xFF, 7, 7}},
      {"and 126 two of them", std::vector<uint8_t>(126, 0xD5), {0xFF, 0xD5, 0xFF, 0xD5}},
  };
  for (const RunsCase& c : cases) {
    std::vector<uint8_t> out;
    AppendPcxRuns(c.line, out);
    EXPECT_EQ(out, c.coded) << c.name;
  }
}

// The window's picture of the same cells, drawn by the VGA picture itself:
// 720x400, the blink shown, no cursor, as 8-bit RGB.
std::vector<uint8_t> WindowPicture(const ArtPage& page, int rows, int topLine) {
  std::vector<Cell> cells(80 * 50, kBlankCell);
  for (int row = 0; row < rows; ++row) {
    int line = topLine + row;
    for (int x = 0; x < 80 && line <= 200; ++x) {
      const uint8_t* cell = page.bytes + (line - 1) * 160 + x * 2;
      if (cell[0] != 0 && cell[1] != 0) cells[row * 80 + x] = {cell[0], cell[1]};
    }
  }
  std::vector<uint32_t> pixels(kPictureWidth * kPictureHeight);
  auto state = std::make_unique<PictureState>();
  std::vector<PictureRect> changed;
  DrawPicture(cells.data(), rows, 0, 0, true, false, *state, pixels.data(), changed);
  std::vector<uint8_t> rgb;
  for (uint32_t pixel : pixels) {
    rgb.insert(rgb.end(), {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                           static_cast<uint8_t>(pixel)});
  }
  return rgb;
}

size_t DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return SIZE_MAX;
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    if (!std::equal(a.begin() + i, a.begin() + i + 3, b.begin() + i)) ++differing;
  }
  return differing;
}

// A python with Pillow: Debian's own, where another comes first on the PATH.
std::string PythonWithPillow() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

struct ScreenCase {
  const char* name;
  int rows;
  int topLine;
};

const ScreenCase kScreens[] = {
    {"25 rows from line 1", 25, 1},
    {"50 rows from line 1", 50, 1},
    {"25 rows down to line 200", 25, 176},
    {"50 rows past line 200, blank below it", 50, 177},
};

TEST(Pcx, HeaderSaysVersionFivePlanesAndTheVgaColours) {
  std::vector<uint8_t> pcx = WriteProgramFile(MixedPage(), ProgramFormat::kPcx, FactsFor("x")).bytes;
  ASSERT_GT(pcx.size(), 128u);
  EXPECT_EQ(std::vector<uint8_t>(pcx.begin(), pcx.begin() + 4), (std::vector<uint8_t>{10, 5, 1, 1}));
  EXPECT_EQ(pcx[8] | pcx[9] << 8, 719);
  EXPECT_EQ(pcx[10] | pcx[11] << 8, 399);
  EXPECT_EQ(pcx[65], 4);                   // planes
  EXPECT_EQ(pcx[66] | pcx[67] << 8, 90);   // bytes a plane's line
  // Colour 6 is the VGA's brown, AA5500; colour 8 dark grey, 555555.
  EXPECT_EQ(std::vector<uint8_t>(pcx.begin() + 16 + 18, pcx.begin() + 16 + 21),
            (std::vector<uint8_t>{0xAA, 0x55, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(pcx.begin() + 16 + 24, pcx.begin() + 16 + 27),
            (std::vector<uint8_t>{0x55, 0x55, 0x55}));
}

TEST(Pcx, ReadByImageMagickEqualsTheWindowsPicture) {
  if (!HasCommand("convert")) GTEST_SKIP() << "ImageMagick is not installed (package imagemagick)";
  ArtPage page = MixedPage();
  for (const ScreenCase& c : kScreens) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteBytes(folder / "screen.pcx",
               WriteProgramFile(page, ProgramFormat::kPcx, FactsFor("x", c.rows, c.topLine)).bytes);
    ASSERT_TRUE(RunIn(folder, "convert screen.pcx -depth 8 rgb:screen.rgb")) << LogOf(folder);
    EXPECT_EQ(DifferingPixels(ReadBytes(folder / "screen.rgb"), WindowPicture(page, c.rows, c.topLine)),
              0u);
  }
}

TEST(Pcx, ReadByPillowEqualsTheWindowsPicture) {
  std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "no python3 with Pillow (package python3-pil)";
  ArtPage page = MixedPage();
  for (const ScreenCase& c : kScreens) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteBytes(folder / "screen.pcx",
               WriteProgramFile(page, ProgramFormat::kPcx, FactsFor("x", c.rows, c.topLine)).bytes);
    ASSERT_TRUE(RunIn(folder, python + " -c \"from PIL import Image; im = Image.open('screen.pcx'); "
                                       "assert im.format == 'PCX' and im.size == (720, 400); "
                                       "open('screen.rgb', 'wb').write(im.convert('RGB').tobytes())\""))
        << LogOf(folder);
    EXPECT_EQ(DifferingPixels(ReadBytes(folder / "screen.rgb"), WindowPicture(page, c.rows, c.topLine)),
              0u);
  }
}

// ---- The DOS programs ----

std::string SourcePath(const std::string& relative) {
  return std::string(VELLUMARK_SOURCE_DIR) + "/" + relative;
}

TEST(DosPrograms, StubsAreWhatNasmMakesOfTheirSources) {
  if (!HasCommand("nasm")) GTEST_SKIP() << "nasm is not installed (package nasm)";
  ScratchFolder folder;
  const std::pair<ProgramFormat, const char*> stubs[] = {
      {ProgramFormat::kComFile, "formats/dos/show.asm"},
      {ProgramFormat::kExeScroller, "formats/dos/scroll.asm"}};
  for (auto [format, source] : stubs) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(RunIn(folder, "nasm -f bin -o stub.bin '" + SourcePath(source) + "'")) << LogOf(folder);
    std::span<const uint8_t> kept = DosProgramStub(format);
    EXPECT_EQ(ReadBytes(folder / "stub.bin"), std::vector<uint8_t>(kept.begin(), kept.end()))
        << "the kept bytes are stale: run tools/dos-stubs.sh";
  }
}

// The page's lines top + 1 onward as the screen must show them: an empty
// cell as a blank.
std::vector<uint8_t> ShownLines(const ArtPage& page, int top, int rows) {
  std::vector<uint8_t> cells(page.bytes + top * 160, page.bytes + (top + rows) * 160);
  for (size_t i = 0; i < cells.size(); i += 2) {
    if (cells[i] == 0 || cells[i + 1] == 0) {
      cells[i] = 32;
      cells[i + 1] = 7;
    }
  }
  return cells;
}

TEST(DosPrograms, AreTheStubThenTheRowsThenTheShownCells) {
  ArtPage page = MixedPage();
  for (ProgramFormat format : {ProgramFormat::kComFile, ProgramFormat::kExeScroller}) {
    for (int rows : {25, 50}) {
      std::vector<uint8_t> program = WriteProgramFile(page, format, FactsFor("x", rows, 90)).bytes;
      std::span<const uint8_t> stub = DosProgramStub(format);
      ASSERT_EQ(program.size(), stub.size() + 1 + kArtPageBytes);
      EXPECT_TRUE(std::equal(stub.begin(), stub.end(), program.begin()));
      EXPECT_EQ(program[stub.size()], rows);
      std::vector<uint8_t> cells(program.begin() + static_cast<ptrdiff_t>(stub.size()) + 1, program.end());
      EXPECT_EQ(cells, ShownLines(page, 0, 200));
      EXPECT_EQ(cells[0], 32);  // the page's empty first cell, shown blank
      EXPECT_EQ(cells[1], 7);
    }
  }
  // A .COM is loaded into one 64 KiB segment after its 256-byte prefix, and
  // needs room for its stack.
  EXPECT_LT(WriteProgramFile(page, ProgramFormat::kComFile, FactsFor("x")).bytes.size(),
            size_t{65536 - 256 - 512});
  // The .EXE's header tells DOS the file's length.
  std::vector<uint8_t> exe = WriteProgramFile(page, ProgramFormat::kExeScroller, FactsFor("x")).bytes;
  int lastPageBytes = exe[2] | exe[3] << 8, pages = exe[4] | exe[5] << 8;
  EXPECT_EQ(size_t((pages - 1) * 512 + lastPageBytes), exe.size());
}

// What the screen showed when a program waited for a key, as the tests'
// resident program wrote it down.
struct Snapshot {
  bool found = false;
  int mode = 0, rows = 0, columns = 0;
  bool cursorHidden = false;
  std::vector<uint8_t> text;  // 50 rows of 80 cells from B800h
};

Snapshot ReadSnapshot(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  Snapshot snapshot;
  if (bytes.size() != 6 + 8000) return snapshot;
  snapshot.found = true;
  snapshot.mode = bytes[0];
  snapshot.rows = bytes[1] + 1;
  snapshot.columns = bytes[2] | bytes[3] << 8;
  snapshot.cursorHidden = (bytes[5] & 0x20) != 0;  // the cursor's start line past its cell
  snapshot.text.assign(bytes.begin() + 6, bytes.end());
  return snapshot;
}

// Runs `program` in DOSBox with the tests' resident snapshot program
// installed and `keys` (scan code * 256 + character) waiting in the
// keyboard buffer, then one snapshot more (SNAPZ) after it ends.
bool RunInDosBox(const ScratchFolder& folder, const std::string& program, const std::string& keys) {
  if (!RunIn(folder, "nasm -f bin -o SNAP.COM '" + SourcePath("tests/dos/snap.asm") + "'")) return false;
  if (!keys.empty() &&
      !RunIn(folder, "nasm -f bin -DKEYS=" + keys + " -o KEYS.COM '" + SourcePath("tests/dos/keys.asm") + "'")) {
    return false;
  }
  WriteText(folder / "dosbox.conf",
            "[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\n[cpu]\ncore=normal\ncycles=max\n"
            "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
            "[autoexec]\nmount c \"" + folder.path().string() + "\"\nc:\nSNAP\n" +
                (keys.empty() ? "" : "KEYS\n") + program + "\nSNAP NOW\nexit\n");
  // DOSBox keeps its own settings below HOME: the folder is its home.
  return RunIn(folder, "HOME=. SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "
                       "dosbox -conf dosbox.conf -exit");
}

// Whether DOSBox runs a DOS program here at all, and why not.
const std::string& WhyDosBoxCannotRun() {
  static const std::string why = [] () -> std::string {
    if (!HasCommand("dosbox")) return "DOSBox is not installed (package dosbox)";
    if (!HasCommand("nasm")) return "nasm is not installed (package nasm)";
    ScratchFolder folder;
    if (!RunInDosBox(folder, "", "") || !ReadSnapshot(folder / "SNAPZ.BIN").found) {
      std::string log = LogOf(folder);
      return "DOSBox does not start here: " + log.substr(log.size() > 300 ? log.size() - 300 : 0);
    }
    return "";
  }();
  return why;
}

class DosProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(DosProgramTest, ComShowsTheFirstScreenUntilAKeyThenGivesBack80x25) {
  if (!WhyDosBoxCannotRun().empty()) GTEST_SKIP() << WhyDosBoxCannotRun();
  int rows = GetParam();
  ArtPage page = MixedPage();
  ScratchFolder folder;
  WriteBytes(folder / "SHOW.COM",
             WriteProgramFile(page, ProgramFormat::kComFile, FactsFor("show", rows, 40)).bytes);
  ASSERT_TRUE(RunInDosBox(folder, "SHOW", "0x1C0D")) << LogOf(folder);

  Snapshot shown = ReadSnapshot(folder / "SNAPA.BIN");
  ASSERT_TRUE(shown.found) << "the program never waited for a key: " << LogOf(folder);
  EXPECT_EQ(shown.mode, 3);
  EXPECT_EQ(shown.rows, rows);
  EXPECT_EQ(shown.columns, 80);
  EXPECT_TRUE(shown.cursorHidden);
  EXPECT_EQ(std::vector<uint8_t>(shown.text.begin(), shown.text.begin() + rows * 160),
            ShownLines(page, 0, rows));
  EXPECT_FALSE(ReadSnapshot(folder / "SNAPB.BIN").found) << "it waited for a second key";

  Snapshot after = ReadSnapshot(folder / "SNAPZ.BIN");
  ASSERT_TRUE(after.found) << "the program did not end";
  EXPECT_EQ(after.mode, 3);
  EXPECT_EQ(after.rows, 25);
  EXPECT_FALSE(after.cursorHidden);
}

TEST_P(DosProgramTest, ExeScrollsThePageWithItsKeysAndEndsOnEsc) {
  if (!WhyDosBoxCannotRun().empty()) GTEST_SKIP() << WhyDosBoxCannotRun();
  int rows = GetParam();
  int last = 200 - rows;  // the top line of the last screen, from 0
  ArtPage page = MixedPage();
  ScratchFolder folder;
  WriteBytes(folder / "SCROLL.EXE",
             WriteProgramFile(page, ProgramFormat::kExeScroller, FactsFor("scroll", rows, 40)).bytes);
  // PgDn, PgDn, Down, Down, x (no scroll key), End, Down, Up, Up, PgUp,
  // Home, Up, Esc: 13 keys, as the BIOS's buffer holds 15.
  const std::string keys =
      "0x5100,0x5100,0x5000,0x5000,0x2D78,0x4F00,0x5000,0x4800,0x4800,0x4900,0x4700,0x4800,0x011B";
  ASSERT_TRUE(RunInDosBox(folder, "SCROLL", keys)) << LogOf(folder);

  // The screen's top line each time the program waits: before the first
  // key, and after each but Esc.
  const int tops[] = {0,    rows, 2 * rows, 2 * rows + 1, 2 * rows + 2,    2 * rows + 2, last,
                      last, last - 1, last - 2, last - 2 - rows, 0, 0};
  for (size_t wait = 0; wait < std::size(tops); ++wait) {
    std::string name = std::string("SNAP") + static_cast<char>('A' + wait) + ".BIN";
    SCOPED_TRACE(name);
    Snapshot shown = ReadSnapshot(folder / name);
    ASSERT_TRUE(shown.found) << LogOf(folder);
    EXPECT_EQ(shown.mode, 3);
    EXPECT_EQ(shown.rows, rows);
    EXPECT_TRUE(shown.cursorHidden);
    EXPECT_EQ(std::vector<uint8_t>(shown.text.begin(), shown.text.begin() + rows * 160),
              ShownLines(page, tops[wait], rows))
        << "expected the screen from line " << tops[wait] + 1;
  }
  Snapshot after = ReadSnapshot(folder / "SNAPZ.BIN");
  ASSERT_TRUE(after.found) << "the program did not end on Esc";
  EXPECT_EQ(after.mode, 3);
  EXPECT_EQ(after.rows, 25);
}

INSTANTIATE_TEST_SUITE_P(Rows, DosProgramTest, ::testing::Values(25, 50),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "rows" + std::to_string(info.param);
                         });

}  // namespace
