// The file format screen: its image, where it is shown, and that any key
// only closes it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "formats/formats.h"
#include "case_names.h"
#include "harness.h"

namespace {

// Checks the format screen at three depths: the bytes of the stored image, single calls of
// ShowFormatScreen with queued keys, and the edit loop that opens it on Alt+S. ImageChar and
// ImageAttr read the image by screen position; it starts at screen row 2, so they take one row off
// before asking ScreenOffset, and the attribute is the byte after the character. Tests that need
// the screen as it stands while the list is up copy it from a hook run when a key is taken, and
// clear that hook before the vector it captures goes out of scope.
uint8_t ImageChar(int x, int row) { return FormatScreenImage[ScreenOffset(x, row - 1)]; }
uint8_t ImageAttr(int x, int row) { return FormatScreenImage[ScreenOffset(x, row - 1) + 1]; }

// Every byte, as the test below describes them in part.
TEST(FormatScreenImageTest, IsTheImageItWasDrawnAs) {
  EXPECT_EQ(ImageChecksum(FormatScreenImage), 0xB13E1E21u);
}

// Rows are screen rows 2 to 10, as the image is shown.
TEST(FormatScreenImageTest, FrameTitleAndCodesAreWhereAndHowTheyShouldBe) {
  // Nine rows of 80 cells at two bytes a cell: 9 * 80 * 2 = 1440. The comparisons with the screen
  // further down use the same length.
  EXPECT_EQ(FormatScreenImage.size(), 1440u);
  EXPECT_EQ(std::count(FormatScreenImage.begin(), FormatScreenImage.end(), 255), 0);

  struct Corner {
    int x, row;
    uint8_t character;
  };
  // In code page 437, 0xDC is the lower half block, 0xDF the upper half block and 0xFE a small
  // square, so the top and bottom rows differ in their outermost cells only.
  const Corner corners[] = {{5, 2, 0xDC}, {6, 2, 0xFE}, {75, 2, 0xFE}, {76, 2, 0xDC},
                            {5, 10, 0xDF}, {6, 10, 0xFE}, {75, 10, 0xFE}, {76, 10, 0xDF}};
  for (const Corner& c : corners) {
    EXPECT_EQ(ImageChar(c.x, c.row), c.character) << c.x << "," << c.row;
    EXPECT_EQ(ImageAttr(c.x, c.row), kDarkGrey) << c.x << "," << c.row;
  }

  const std::string title = "choose the file format";
  const int titleColumn = 30;
  // The title has 22 characters, so it fills columns 30 to 51 of the frame's top row.
  for (size_t i = 0; i < title.size(); ++i) {
    EXPECT_EQ(ImageChar(titleColumn + static_cast<int>(i), 2), title[i]);
    EXPECT_EQ(ImageAttr(titleColumn + static_cast<int>(i), 2), kWhite);
  }

  // Each choice "(L) XYZ :" with its code in light blue; label and code as
  // listed, in three columns of five rows.
  struct Choice {
    int x, row;
    char label;
    const char* code;
  };
  // BIN and EXE are each listed twice, which is why failures below are reported by label and not
  // by code.
  const Choice choices[] = {
      {7, 4, '1', "QOR"},  {7, 5, '2', "ANS"},  {7, 6, '3', "ASC"},  {7, 7, '4', "PCB"},
      {7, 8, '5', "BIN"},  {30, 4, '6', "BIN"}, {30, 5, '7', "PAS"}, {30, 6, '8', "BAS"},
      {30, 7, '9', "COM"}, {30, 8, 'A', "C"},   {55, 4, 'B', "ASM"}, {55, 5, 'C', "PCX"},
      {55, 6, 'D', "AN2"}, {55, 7, 'E', "EXE"}, {55, 8, 'F', "EXE"},
  };
  // Choice 1 at x 7 has its brackets in columns 7 and 9, the label in 8, QOR in 11 to 13 and the
  // colon in 15. The colon stays at x + 8 for a shorter code too, such as the single C of choice
  // A.
  for (const Choice& c : choices) {
    EXPECT_EQ(ImageChar(c.x, c.row), '(') << c.label;
    EXPECT_EQ(ImageChar(c.x + 1, c.row), c.label) << c.label;
    EXPECT_EQ(ImageChar(c.x + 2, c.row), ')') << c.label;
    EXPECT_EQ(ImageAttr(c.x, c.row), kDarkGrey) << c.label;
    for (int i = 0; c.code[i] != 0; ++i) {
      EXPECT_EQ(ImageChar(c.x + 4 + i, c.row), c.code[i]) << c.label;
      EXPECT_EQ(ImageAttr(c.x + 4 + i, c.row), kLightBlue) << c.label;
    }
    EXPECT_EQ(ImageChar(c.x + 8, c.row), ':') << c.label;
  }
  EXPECT_EQ(ImageChar(69, 6), 0xFD);  // "ANSI²"
}

class FormatScreenTest : public ::testing::Test {
 protected:
  // Also called directly by the file test below, to give each choice a blank screen of its own.
  void SetUp() override {
    StartBlankScreen();
  }
};

TEST_F(FormatScreenTest, ShowsTheImageOnRowsTwoToTenAndLeavesTheRestAlone) {
  SetMode80x50();
  // The fixture left the height at 25; it has to agree with the 50-row mode just set.
  editor.screenRows = 50;
  ClearScreen();
  std::vector<uint8_t> cleared(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes);
  // Row 33 exists only in the taller mode. The last two checks expect the cursor here again after
  // the call.
  SetCursorPos(17, 33);
  std::vector<uint8_t> whileShown;
  HeadlessOnKeyTaken([&] { whileShown.assign(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes); });
  QueueKeys({Plain('1')});
  ASSERT_EQ(HeadlessRun([] { ShowFormatScreen(); return 0; }), 0);
  HeadlessOnKeyTaken(nullptr);

  // Fatal on purpose: had the hook never run, the vector would be empty and the comparisons below
  // would read past its end.
  ASSERT_EQ(whileShown.size(), static_cast<size_t>(kScreenBytes));
  EXPECT_EQ(std::memcmp(whileShown.data() + ScreenOffset(1, 2), FormatScreenImage.data(), 1440), 0);
  EXPECT_EQ(std::memcmp(whileShown.data(), cleared.data(), kRowBytes), 0);  // row 1
  EXPECT_EQ(std::memcmp(whileShown.data() + ScreenOffset(1, 11), cleared.data() + ScreenOffset(1, 11),
                        kScreenBytes - ScreenOffset(1, 11)),
            0);
  EXPECT_EQ(HeadlessCursorX(), 17);
  EXPECT_EQ(HeadlessCursorY(), 33);
}

struct FormatKeyCase {
  const char* name;
  Key key;
  // What editor.lastKey must hold afterwards: the byte of a plain key, the scan code of an
  // extended one.
  uint8_t lastKey;
};

class FormatScreenKeyTest : public FormatScreenTest, public ::testing::WithParamInterface<FormatKeyCase> {};

TEST_P(FormatScreenKeyTest, ReadsOneWholeKeyAndNothingMore) {
  // The 'z' must be the one key still queued at the end; a second read by the screen would take it
  // and leave 0.
  QueueKeys({GetParam().key, Plain('z')});
  ASSERT_EQ(HeadlessRun([] { ShowFormatScreen(); return 0; }), 0);
  EXPECT_EQ(editor.lastKey, GetParam().lastKey);
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
}

const FormatKeyCase kFormatKeys[] = {
    {"choice 1", Plain('1'), '1'},
    {"choice F", Plain('F'), 'F'},
    {"Enter", Plain(kKeyEnter), kKeyEnter},
    {"Esc", Plain(kKeyEsc), kKeyEsc},
    {"Up, its 0 and its scan code both read", Extended(kScanUp), kScanUp},
    {"F1", Extended(kScanF1), kScanF1},
};
INSTANTIATE_TEST_SUITE_P(Keys, FormatScreenKeyTest, ::testing::ValuesIn(kFormatKeys), NameOfCase());

// The listed formats do not exist: choosing one must not touch a file.
TEST_F(FormatScreenTest, NoChoiceCreatesOrWritesAFile) {
  namespace fs = std::filesystem;
  // A writable array, because mkdtemp replaces the X's in place with the name it made.
  char pattern[] = "/tmp/vellumark-formats-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  // The current directory belongs to the whole process, so it is put back before the temporary one
  // is removed. In between, a file created under a relative name would land in dir.
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  for (char choice : std::string("123456789ABCDEFabcdef")) {
    SetUp();
    QueueKeys({Plain(static_cast<uint8_t>(choice))});
    EXPECT_EQ(HeadlessRun([] { ShowFormatScreen(); return 0; }), 0);
  }
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// Alt+S through the edit loop: the list is shown on a cleared screen until
// a key comes, then the editor screen is rebuilt and the key goes nowhere.
struct ClosingKey {
  const char* name;
  Key key;
};

class FormatScreenClosingKeyTest : public ::testing::TestWithParam<ClosingKey> {
 protected:
  // Runs even when an ASSERT leaves the test early, so the page blocks are still given back.
  void TearDown() override { EndEditor(); }
};

TEST_P(FormatScreenClosingKeyTest, AnyKeyClosesTheListAndTheEditorScreenComesBack) {
  StartEditor();
  ASSERT_EQ(RunKeys({Extended(kScanDown)}), kScriptEnded);
  // Taken after one Down, with the editor waiting for its next key: this is the screen that must
  // come back.
  std::vector<uint8_t> editorScreen(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes);
  // kScriptEnded says that the loop was still waiting when the keys ran out. A Ctrl-X or Alt+X
  // handed on would end the loop and give an exit code instead.
  EXPECT_EQ(RunKeys({Extended(kScanAltS), GetParam().key}), kScriptEnded);
  EXPECT_EQ(std::memcmp(ScreenBytesAt(1, 1), editorScreen.data(), kScreenBytes), 0);
  // The Down before the list put the cursor on row 3; the Down that closes the list must not move
  // it further.
  EXPECT_EQ(editor.cursorRow, 3);
  EXPECT_EQ(HeadlessTeletypeLog(), "");
}

const ClosingKey kClosingKeys[] = {
    {"a choice label", Plain('1')},
    {"Ctrl-X, which would quit were it handed on", Plain(kKeyCtrlX)},
    {"Alt+X, which would quit too", Extended(kScanAltX)},
    {"Down, which would move the cursor", Extended(kScanDown)},
    {"F1, which would be echoed", Extended(kScanF1)},
};
INSTANTIATE_TEST_SUITE_P(Keys, FormatScreenClosingKeyTest, ::testing::ValuesIn(kClosingKeys), NameOfCase());

TEST(FormatScreenLoopTest, TheListStandsAloneOnAClearedScreenUntilTheKey) {
  StartEditor();
  int reads = 0;
  std::vector<uint8_t> whileShown;
  HeadlessOnKeyTaken([&] {
    // The first key taken is Alt+S, with the editor still on the screen; the second is the Enter
    // that closes the list.
    if (++reads == 2) whileShown.assign(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes);
  });
  EXPECT_EQ(RunKeys({Extended(kScanAltS), Plain(kKeyEnter)}), kScriptEnded);
  HeadlessOnKeyTaken(nullptr);
  ASSERT_EQ(whileShown.size(), static_cast<size_t>(kScreenBytes));
  EXPECT_EQ(std::memcmp(whileShown.data() + ScreenOffset(1, 2), FormatScreenImage.data(), 1440), 0);
  // Rows 1 and 11 border the image and 25 is the last row. Attribute 7 is light grey on black.
  for (int row : {1, 11, 25}) {
    for (int x = 1; x <= kColumns; ++x) {
      EXPECT_EQ(whileShown[ScreenOffset(x, row)], ' ') << x << "," << row;
      EXPECT_EQ(whileShown[ScreenOffset(x, row) + 1], 7) << x << "," << row;
    }
  }
  EndEditor();
}

}  // namespace
