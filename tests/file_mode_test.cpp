// The file mode on the headless console: names given at start, the format
// screen's keys writing the current page, the question before a file that
// is not the page's own is replaced, files handed over while running, and
// what is kept on the way out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "case_names.h"
#include "formats/art_files.h"
#include "formats/file_mode.h"
#include "formats/formats.h"
#include "harness.h"
#include "status/status.h"
#include "file_bytes.h"

namespace fs = std::filesystem;

namespace {

// A BIN drawing with a cell that tells it apart: (x, line) holds c.
std::vector<uint8_t> BinWith(int x, int line, uint8_t c, uint8_t attribute) {
  std::vector<uint8_t> bytes(kArtPageBytes);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = ' ';
    bytes[i + 1] = 7;
  }
  size_t at = static_cast<size_t>((line - 1) * kArtLineBytes + (x - 1) * 2);
  bytes[at] = c;
  bytes[at + 1] = attribute;
  return bytes;
}

std::string StatusRowText() { return ScreenText(1, 1, 80); }

class FileModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumark-filemode-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ResetFileMode();
  }
  void TearDown() override {
    EndEditor();
    ResetFileMode();
    fs::remove_all(dir);
  }

  // The program started with these names, as main does before the console.
  void StartWithNames(const std::vector<std::string>& names) {
    std::string error;
    ASSERT_TRUE(PrepareNamedPages(names, error)) << error;
    StartEditor();
  }

  std::string In(const char* name) const { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(FileModeTest, PageOneHoldsTheFirstFileAndANameThatDoesNotExistStartsBlank) {
  WriteBytes(In("logo.bin"), BinWith(3, 1, 'Q', 0x1E));
  WriteBytes(In("two.bin"), BinWith(80, 200, 'Z', 0x4F));
  StartWithNames({In("logo.bin"), In("two.bin"), In("new.bin")});
  EXPECT_TRUE(InFileMode());
  EXPECT_EQ(ScreenChar(3, 2), 'Q');
  EXPECT_EQ(ScreenAttr(3, 2), 0x1E);
  EXPECT_EQ(ScreenText(1, 3, 20), std::string(20, ' ')) << "the intro is not written over the file";
  EXPECT_EQ(PageDrawing(2)[kArtPageBytes - 2], 'Z');
  EXPECT_EQ(PageDrawing(2)[kArtPageBytes - 1], 0x4F);
  EXPECT_EQ(PageDrawing(3)[0], ' ');
  EXPECT_EQ(CountUnsavedPages(), 0);
  EXPECT_FALSE(fs::exists(In("new.bin"))) << "nothing is written before the user asks";
}

TEST_F(FileModeTest, NamesThatCannotBeUsedAreRefusedWithOneLine) {
  fs::create_directory(In("folder.bin"));
  ASSERT_EQ(mkfifo(In("pipe.bin").c_str(), 0600), 0);
  {
    std::ofstream sparse(In("huge.bin"));
  }
  fs::resize_file(In("huge.bin"), 2ull << 30);  // sparse: no disk is used
  WriteBytes(In("picture.png"), {0x89, 'P', 'N', 'G'});
  struct Refused {
    std::vector<std::string> names;
    const char* says;
  };
  const Refused cases[] = {
      {{In("folder.bin")}, "folder"},
      {{In("pipe.bin")}, "not a regular file"},
      {{"/dev/zero"}, "not a regular file"},
      {{In("huge.bin")}, "too large"},
      {{In("picture.png")}, "unknown format"},
      {{In("nowhere/new.ans")}, "No such file or directory"},
      {{In("a.bin"), In("a.bin")}, "named for pages 1 and 2"},
      {std::vector<std::string>(11, In("a.bin")), "at most 10"},
  };
  for (const Refused& c : cases) {
    std::string error;
    EXPECT_FALSE(PrepareNamedPages(c.names, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_FALSE(InFileMode());
  }
}

TEST(FileNamesTest, NamesForPagesAndFormats) {
  struct Case {
    const char* name;
    ArtFormat format;
    const char* written;
  };
  const Case cases[] = {
      {"logo.ans", ArtFormat::kBinary, "logo.bin"},
      {"logo.ans", ArtFormat::kAnsi, "logo.ans"},
      {"LOGO.ANS", ArtFormat::kBinary, "LOGO.BIN"},
      {"Logo.Ans", ArtFormat::kPcBoard, "Logo.pcb"},
      {"art/logo.chars.bin", ArtFormat::kAnsi, "art/logo.ans"},
      {"logo.bin", ArtFormat::kBinaryChars, "logo.chars.bin"},
      {"my.logo.xb", ArtFormat::kAscii, "my.logo.asc"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameWithFormat(c.name, c.format), c.written) << c.name;
}

TEST_F(FileModeTest, APageWithoutANameOfItsOwnTakesTheFirstNameWithItsNumber) {
  StartWithNames({In("logo.ans")});
  EXPECT_EQ(NameOfPage(1), In("logo.ans"));
  EXPECT_EQ(NameOfPage(3), In("logo-3.ans"));
  EXPECT_EQ(NameOfPage(10), In("logo-10.ans"));
}

TEST_F(FileModeTest, TheFormatScreenSavesTheCurrentPageAndSaysSoUntilTheNextKey) {
  StartWithNames({In("logo.ans")});
  std::string shownAfterSave;
  std::vector<uint8_t> canvasAfterSave;
  int keysTaken = 0;
  HeadlessOnKeyTaken([&] {
    // The key after the format screen's: the report is up while it waits.
    if (++keysTaken == 4) {
      shownAfterSave = StatusRowText();
      canvasAfterSave.assign(canvas.bytes, canvas.bytes + kCanvasBytes);
    }
  });
  EXPECT_EQ(RunKeys({Plain('H'), Extended(kScanAltS), Plain('6'), Plain('i')}), kScriptEnded);
  HeadlessOnKeyTaken(nullptr);

  std::vector<uint8_t> saved = ReadBytes(In("logo.bin"));
  ASSERT_GE(saved.size(), static_cast<size_t>(kArtPageBytes));
  EXPECT_EQ(saved[0], 'H');
  EXPECT_EQ(shownAfterSave.find("saved "), 0u) << shownAfterSave;
  EXPECT_NE(shownAfterSave.find("logo.bin ("), std::string::npos) << shownAfterSave;
  EXPECT_EQ(std::memcmp(canvasAfterSave.data(), saved.data(), kCanvasBytes), 0)
      << "the report is never written into the canvas";
  EXPECT_FALSE(StatusReportShown()) << "the next key took the report away";
  EXPECT_EQ(ScreenText(2, 1, 2), "( ") << "the status line is back";
  EXPECT_EQ(ScreenChar(2, 2), 'i');
}

TEST_F(FileModeTest, AFileThisRunDidNotOpenIsReplacedOnlyWhenTheKeyComesAgain) {
  std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  WriteBytes(In("logo.bin"), theirs);
  StartWithNames({In("logo.ans")});
  std::string question;
  HeadlessOnKeyTaken([&] { question = ScreenText(1, 9, 80); });
  EXPECT_EQ(RunKeys({Plain('H'), Extended(kScanAltS), Plain('6'), Plain('x')}), kScriptEnded);
  EXPECT_NE(question.find("again replaces it"), std::string::npos) << question;
  EXPECT_EQ(ReadBytes(In("logo.bin")), theirs) << "another key writes nothing";

  EXPECT_EQ(RunKeys({Extended(kScanAltS), Plain('6'), Plain('6')}), kScriptEnded);
  HeadlessOnKeyTaken(nullptr);
  EXPECT_EQ(ReadBytes(In("logo.bin"))[0], 'H');

  // Saved by this run now: the next save asks nothing.
  EXPECT_EQ(RunKeys({Plain('y'), Extended(kScanAltS), Plain('6'), Plain('z')}), kScriptEnded);
  EXPECT_EQ(ReadBytes(In("logo.bin"))[2], 'y');
}

TEST_F(FileModeTest, EachChoiceWritesItsFormatBesideThePageOrSaysItHasNoWriter) {
  StartWithNames({In("logo.ans")});
  struct Choice {
    char key;
    const char* written;  // or the report's words
  };
  const Choice choices[] = {
      {'2', "logo.ans"}, {'3', "logo.asc"}, {'4', "logo.pcb"}, {'5', "logo.chars.bin"}, {'6', "logo.bin"},
      {'7', "logo.pas"}, {'8', "logo.bas"}, {'9', "logo.com"},  {'a', "logo.c"},        {'B', "logo.asm"},
      {'C', "logo.pcx"}, {'E', "logo.exe"},
      {'1', "not written: this version has no writer for QOR"},
      {'D', "not written: this version has no writer for AN2"},
      {'F', "not written: this version has no writer for EXE"},
  };
  for (const Choice& choice : choices) {
    std::string shown;
    HeadlessOnKeyTaken([&] { shown = StatusRowText(); });
    EXPECT_EQ(RunKeys({Extended(kScanAltS), Plain(static_cast<uint8_t>(choice.key)), Plain(kKeyEsc)}), kScriptEnded);
    HeadlessOnKeyTaken(nullptr);
    if (std::string(choice.written).rfind("not written", 0) == 0) {
      EXPECT_EQ(shown.find(choice.written), 0u) << shown;
    } else {
      EXPECT_TRUE(fs::exists(In(choice.written))) << choice.key << ": " << shown;
      EXPECT_EQ(shown.find(std::string("saved ") + In(choice.written)), 0u) << shown;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 12);
}

TEST_F(FileModeTest, AFileHandedOverOpensIntoTheCurrentPageOnlyWhenNothingThereIsUnsaved) {
  WriteBytes(In("dropped.bin"), BinWith(1, 1, 'D', 0x2A));
  StartEditor();  // no names: the intro on page 1
  EXPECT_FALSE(InFileMode());
  ASSERT_TRUE(EditorOpenFile(In("dropped.bin").c_str()));
  EXPECT_EQ(RunKeys({Plain(kKeyEsc)}), kScriptEnded);
  EXPECT_TRUE(InFileMode());
  EXPECT_EQ(ScreenChar(1, 2), 'D');
  EXPECT_EQ(NameOfPage(1), In("dropped.bin"));

  // A changed page is not replaced.
  EXPECT_EQ(RunKeys({Plain('c')}), kScriptEnded);
  ASSERT_TRUE(EditorOpenFile(In("dropped.bin").c_str()));
  std::string shown;
  HeadlessOnKeyTaken([&] { shown = StatusRowText(); });
  EXPECT_EQ(RunKeys({Plain(kKeyEsc)}), kScriptEnded);
  HeadlessOnKeyTaken(nullptr);
  EXPECT_EQ(shown.find("not opened: page 1 holds changes"), 0u) << shown;
  EXPECT_EQ(ScreenChar(1, 2), 'c');
}

TEST_F(FileModeTest, TheWayOutKeepsEachChangedPageBesideItsNameAndNothingElse) {
  WriteBytes(In("logo.bin"), BinWith(1, 1, 'A', 7));
  WriteBytes(In("logo.bin.save"), {'o', 'l', 'd'});
  StartWithNames({In("logo.bin"), In("two.bin"), In("three.bin")});
  // Page 1 changed, page 2 unchanged, page 3 changed.
  EXPECT_EQ(RunKeys({Plain('B'), Extended(static_cast<uint8_t>(kScanAlt1 + 2)), Plain('C'), Extended(kScanAlt1)}), kScriptEnded);
  EXPECT_EQ(CountUnsavedPages(), 2);
  testing::internal::CaptureStderr();
  KeepUnsavedPages();
  std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(ReadBytes(In("logo.bin.save")), (std::vector<uint8_t>{'o', 'l', 'd'})) << "never replaced";
  std::vector<uint8_t> kept = ReadBytes(In("logo.bin.save.1"));
  ASSERT_GE(kept.size(), static_cast<size_t>(kArtPageBytes));
  EXPECT_EQ(kept[0], 'B');
  EXPECT_EQ(ReadBytes(In("three.bin.save"))[0], 'C');
  EXPECT_FALSE(fs::exists(In("two.bin.save")));
  EXPECT_NE(said.find("page 1 was not saved: kept in " + In("logo.bin.save.1")), std::string::npos) << said;
  EXPECT_NE(said.find("page 3"), std::string::npos) << said;
}

TEST_F(FileModeTest, WithoutTheFileModeTheWayOutWritesNothing) {
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  StartEditor();
  EXPECT_EQ(RunKeys({Plain('a')}), kScriptEnded);
  KeepUnsavedPages();
  EXPECT_EQ(CountUnsavedPages(), 0);
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
