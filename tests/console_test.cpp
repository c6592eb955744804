// The console operations at their edges, on the headless console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "case_names.h"
#include "harness.h"

namespace {

// Tests on this fixture start from a blank screen, drive console operations, then compare
// TextScreen, the cursor or the remaining keys with what should be left. Several expectations lean
// on that start: an untouched cell must read as a space with attribute 7. Coordinates are 1-based,
// x before y, and column 80 is the last.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartBlankScreen();
  }
};

struct CellWriteCase {
  const char* name;
  int screenRows;
  int16_t x, y;
  bool written;
};

// ConsoleTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class PutScreenCellTest : public ConsoleTest, public ::testing::WithParamInterface<CellWriteCase> {};

TEST_P(PutScreenCellTest, WritesOnlyInsideTheScreen) {
  const CellWriteCase& c = GetParam();
  editor.screenRows = static_cast<uint8_t>(c.screenRows);
  Cell before[kScreenCells];
  // The snapshot covers all of TextScreen, so a rejected coordinate that lands in some other cell
  // is caught too.
  std::copy(TextScreen, TextScreen + kScreenCells, before);
  PutScreenCell(c.x, c.y, 0x1E, 'Q');
  if (c.written) {
    EXPECT_EQ(ScreenChar(c.x, c.y), 'Q');
    EXPECT_EQ(ScreenAttr(c.x, c.y), 0x1E);
    // Undoing the expected write lets one whole-memory comparison serve both outcomes. ScreenIndex
    // is reached only for written cases, so off-screen coordinates never index the array.
    TextScreen[ScreenIndex(c.x, c.y)] = before[ScreenIndex(c.x, c.y)];
  }
  EXPECT_TRUE(std::equal(before, before + kScreenCells, TextScreen)) << "a stray write";
}

const CellWriteCase kCellWrites[] = {
    {"top left", 25, 1, 1, true},
    {"bottom right of 25 rows", 25, 80, 25, true},
    {"column 0", 25, 0, 5, false},
    {"column 81", 25, 81, 5, false},
    {"row 0", 25, 5, 0, false},
    {"row 26 of 25", 25, 1, 26, false},
    {"row 26 of 50", 50, 1, 26, true},
    {"bottom right of 50 rows", 50, 80, 50, true},
    {"row 51 of 50", 50, 1, 51, false},
    {"column minus 1", 25, -1, 3, false},
    {"row minus 32768", 25, 3, -32768, false},
};
INSTANTIATE_TEST_SUITE_P(Cells, PutScreenCellTest, ::testing::ValuesIn(kCellWrites), NameOfCase());

TEST_F(ConsoleTest, WriteScreenTextIsClippedAtBothEndsAndNeverWraps) {
  // Columns 75 to 80 hold six characters, so G to J are dropped and row 4 must stay blank.
  WriteScreenText(75, 3, 0x0F, "ABCDEFGHIJ");
  EXPECT_EQ(ScreenText(75, 3, 6), "ABCDEF");
  EXPECT_EQ(ScreenText(1, 4, 10), std::string(10, ' '));

  // u, v and w fall on columns -2, -1 and 0; x, y and z land on 1 to 3, and column 4 keeps its
  // blank attribute.
  WriteScreenText(-2, 5, 0x0F, "uvwxyz");
  EXPECT_EQ(ScreenText(1, 5, 4), "xyz ");
  EXPECT_EQ(ScreenAttr(3, 5), 0x0F);
  EXPECT_EQ(ScreenAttr(4, 5), 7);

  Cell before[kScreenCells];
  std::copy(TextScreen, TextScreen + kScreenCells, before);
  WriteScreenText(1, 6, 0x0F, "");
  WriteScreenText(1, 26, 0x0F, "off screen");
  EXPECT_TRUE(std::equal(before, before + kScreenCells, TextScreen));
}

// Each pair is a character byte, then its attribute. A source byte of 255 keeps the destination
// byte, while 0 is copied like any other value.
struct TransparentCopyCase {
  const char* name;
  uint8_t source[2];
  uint8_t destination[2];
  uint8_t expected[2];
};

class TransparentCopyTest : public ::testing::TestWithParam<TransparentCopyCase> {};

TEST_P(TransparentCopyTest, TestsEveryByteByItself) {
  const TransparentCopyCase& c = GetParam();
  uint8_t destination[2] = {c.destination[0], c.destination[1]};
  // The count is in bytes, not cells: 2 covers one character and its attribute.
  CopyCellsTransparent(c.source, destination, 2);
  EXPECT_EQ(destination[0], c.expected[0]);
  EXPECT_EQ(destination[1], c.expected[1]);
}

const TransparentCopyCase kTransparentCopies[] = {
    {"transparent cell keeps the character and writes attribute 0", {255, 0}, {'x', 0x1F}, {'x', 0}},
    {"attribute 255 is not copied", {65, 255}, {'x', 0x1F}, {65, 0x1F}},
    {"a plain cell is copied", {65, 0x4E}, {'x', 0x1F}, {65, 0x4E}},
    {"nothing of 255 255 is copied", {255, 255}, {'x', 0x1F}, {'x', 0x1F}},
};
INSTANTIATE_TEST_SUITE_P(Cells, TransparentCopyTest, ::testing::ValuesIn(kTransparentCopies), NameOfCase());

TEST(TransparentCopyCountTest, ACountOfZeroOrLessCopiesNothing) {
  // A negative count taken as unsigned would run far past these two-byte arrays: -1 would become
  // 65535.
  for (int16_t count : {0, -1, -32768}) {
    uint8_t source[2] = {'a', 1};
    uint8_t destination[2] = {'b', 2};
    CopyCellsTransparent(source, destination, count);
    EXPECT_EQ(destination[0], 'b') << "count " << count;
    EXPECT_EQ(destination[1], 2) << "count " << count;
  }
}

TEST_F(ConsoleTest, ExtendedKeyReadsAsZeroThenItsHeldBackScanCode) {
  QueueKeys({Extended(kScanLeft), Plain('a')});
  int result = HeadlessRun([] {
    EXPECT_EQ(ReadKeyCode(), 0);
    EXPECT_TRUE(KeyAvailable());
    // Counted between the two reads, because the second must return the held scan code without
    // taking 'a' from the queue.
    size_t keysLeftBeforeScan = HeadlessKeysLeft();
    EXPECT_EQ(ReadKeyCode(), kScanLeft);
    EXPECT_EQ(HeadlessKeysLeft(), keysLeftBeforeScan);  // the scan code came from no keystroke
    EXPECT_EQ(ReadKeyCode(), 'a');
    return 0;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ConsoleTest, TeletypeWrapsAfterColumn80AndScrollsTheWholeScreenFromTheLastRow) {
  WriteScreenText(1, 1, 0x4F, "status");
  WriteScreenText(1, 2, 0x1F, "second");
  // From column 79, a and b fill columns 79 and 80, c wraps to column 1 of row 25, and the cursor
  // rests on column 2.
  SetCursorPos(79, 24);
  WriteStandardText("abc");
  EXPECT_EQ(ScreenText(79, 24, 2), "ab");
  EXPECT_EQ(ScreenChar(1, 25), 'c');
  EXPECT_EQ(HeadlessCursorX(), 2);
  EXPECT_EQ(HeadlessCursorY(), 25);

  WriteStandardText("\r\n");  // a line feed on the last row scrolls rows 1 to 25
  EXPECT_EQ(ScreenText(1, 1, 6), "second");
  EXPECT_EQ(ScreenAttr(1, 1), 0x1F);
  EXPECT_EQ(ScreenChar(1, 24), 'c');
  EXPECT_EQ(ScreenText(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(ScreenAttr(1, 25), 7);
  EXPECT_EQ(HeadlessCursorX(), 1);
  EXPECT_EQ(HeadlessCursorY(), 25);
}

TEST_F(ConsoleTest, TeletypeControlCharacters) {
  SetCursorPos(1, 10);
  // The first backspace has no column to move back to. After xy the cursor is on 3, the second
  // moves it to 2, z replaces y, and the bell neither prints nor moves it.
  WriteStandardText("\bxy\bz\a");
  EXPECT_EQ(ScreenText(1, 10, 3), "xz ");
  EXPECT_EQ(HeadlessCursorX(), 3);
  EXPECT_EQ(HeadlessBells(), 1);
  EXPECT_EQ(ScreenAttr(1, 10), 7);
}

TEST_F(ConsoleTest, ModeSelectionBlanksAllMemoryAndSetsTheWindow) {
  // Every cell gets a non-blank filler first, so blanks found later can only come from the mode
  // change.
  std::fill(TextScreen, TextScreen + kScreenCells, Cell{0xAB, 0xAB});
  SetMode80x50();
  EXPECT_EQ(HeadlessDisplayRows(), 50);
  for (int y = 1; y <= 50; ++y) EXPECT_EQ(ScreenText(1, y, 80), std::string(80, ' '));
  SetCursorPos(10, 50);  // inside the 50-row window
  EXPECT_EQ(HeadlessCursorY(), 50);
  SetMode80x25();
  EXPECT_EQ(HeadlessCursorX(), 1);
  EXPECT_EQ(HeadlessCursorY(), 1);
  // Ignored differs from clamped here: clamping would leave the cursor on row 25, and the next
  // call would leave it on column 80.
  SetCursorPos(10, 26);  // outside the 25-row window: ignored
  EXPECT_EQ(HeadlessCursorY(), 1);
  SetCursorPos(81, 3);
  EXPECT_EQ(HeadlessCursorX(), 1);
}

TEST_F(ConsoleTest, ClearScreenFillsTheWindowAndHomesTheCursor) {
  WriteScreenText(1, 25, 0x1F, "bottom");
  SetCursorPos(40, 12);
  ClearScreen();
  EXPECT_EQ(ScreenText(1, 25, 6), "      ");
  EXPECT_EQ(ScreenAttr(1, 25), 7);
  EXPECT_EQ(HeadlessCursorX(), 1);
  EXPECT_EQ(HeadlessCursorY(), 1);
}

}  // namespace
