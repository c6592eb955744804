// The canvas and the window onto it: cell writes at the edges, what empty
// cells look like, and how each turn brings cursor and window into range.
#include <gtest/gtest.h>

#include <cstring>

#include "case_names.h"
#include "harness.h"

namespace {

// The canvas and editor are globals shared by the tests, so SetUp puts both back before each one:
// page 1, every page at full length, no cell written.
class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartBlankScreen();
    // Clears the spare line as well, which ClearCanvas would leave; the stray-write check below
    // compares the whole object with zeros.
    std::memset(&canvas, 0, sizeof canvas);
    editor.currentPage = 1;
    for (uint8_t& lines : editor.pageLines) lines = kCanvasLines;
  }
};

struct CellWriteCase {
  const char* name;
  int16_t column, line;
  bool written;
};

class PutCanvasCellTest : public CanvasTest, public ::testing::WithParamInterface<CellWriteCase> {};

// PutCanvasCell takes the attribute before the character, while a cell stores the character in
// byte 0 and the attribute in byte 1.
TEST_P(PutCanvasCellTest, WritesOnlyInsideTheDrawing) {
  const CellWriteCase& c = GetParam();
  PutCanvasCell(c.column, c.line, 0x1E, 'Q');
  Canvas expected{};
  if (c.written) {
    EXPECT_EQ(CanvasCell(c.column, c.line)[0], 'Q');
    EXPECT_EQ(CanvasCell(c.column, c.line)[1], 0x1E);
    // Once checked, the written cell is zeroed again, so one comparison with an empty canvas
    // serves both outcomes: a dropped write must have changed nothing, an accepted one nothing but
    // its own cell.
    CanvasCell(c.column, c.line)[0] = 0;
    CanvasCell(c.column, c.line)[1] = 0;
  }
  EXPECT_EQ(std::memcmp(&expected, &canvas, sizeof canvas), 0) << "a stray write";
}

const CellWriteCase kCellWrites[] = {
    {"first cell", 1, 1, true},
    {"last cell of line 200", 80, 200, true},
    {"column 0", 0, 5, false},
    {"column 81", 81, 5, false},
    {"line 0", 5, 0, false},
    {"the spare line, which belongs to no drawing", 1, 201, false},
    {"column minus 1", -1, 3, false},
    {"line minus 32768", 3, -32768, false},
    {"column 32767", 32767, 1, false},
};
INSTANTIATE_TEST_SUITE_P(Cells, PutCanvasCellTest, ::testing::ValuesIn(kCellWrites), NameOfCase());

TEST_F(CanvasTest, ClearCanvasEmptiesTheDrawingButKeepsTheSpareLine) {
  // A non-zero fill in both bytes of each cell, so a cell that ClearCanvas skipped shows up, and
  // so does a spare line it wrongly cleared.
  std::memset(&canvas, 0x41, sizeof canvas);
  ClearCanvas();
  for (int line = 1; line <= kCanvasLines; ++line) {
    for (int x = 1; x <= kColumns; ++x) {
      ASSERT_EQ(CanvasCell(x, line)[0], 0) << x << "," << line;
      ASSERT_EQ(CanvasCell(x, line)[1], 0) << x << "," << line;
    }
  }
  for (int x = 1; x <= kColumns; ++x) EXPECT_EQ(CanvasCell(x, kSpareLine)[0], 0x41);
}

// A cell counts as empty when either of its bytes is 0. Such cells come out as a space in
// attribute 7, whatever the other byte holds.
TEST_F(CanvasTest, RenderViewportShowsEmptyCellsAsGreySpaces) {
  PutCanvasCell(1, 3, 0, 'A');     // attribute 0: empty
  PutCanvasCell(2, 3, 30, 0);      // character 0: empty
  PutCanvasCell(3, 3, 31, ' ');    // a space on blue is a real cell
  PutCanvasCell(4, 3, 0x8E, 'Z');  // blinking attribute passes as it is
  PutScreenCell(1, 1, 0x4F, 'S');  // row 1 is the status line's
  RenderViewport(3);  // line 3 on row 2
  EXPECT_EQ(ScreenChar(1, 2), ' ');
  EXPECT_EQ(ScreenAttr(1, 2), 7);
  EXPECT_EQ(ScreenChar(2, 2), ' ');
  EXPECT_EQ(ScreenAttr(2, 2), 7);
  EXPECT_EQ(ScreenChar(3, 2), ' ');
  EXPECT_EQ(ScreenAttr(3, 2), 31);
  EXPECT_EQ(ScreenChar(4, 2), 'Z');
  EXPECT_EQ(ScreenAttr(4, 2), 0x8E);
  EXPECT_EQ(ScreenChar(1, 1), 'S');
  EXPECT_EQ(ScreenAttr(1, 1), 0x4F);
}

TEST_F(CanvasTest, WindowPastTheSpareLineShowsEmptyRowsAndLeavesNothingBelowTheScreen) {
  editor.screenRows = 50;
  for (int x = 1; x <= kColumns; ++x) {
    CanvasCell(x, 200)[0] = 'L';
    CanvasCell(x, 200)[1] = 0x0F;
    CanvasCell(x, kSpareLine)[0] = 'S';
    CanvasCell(x, kSpareLine)[1] = 0x1F;
  }
  // Stale screen contents: the rows past the canvas must be actively blanked, since a row merely
  // skipped would still show 0x55.
  std::memset(TextScreen, 0x55, sizeof TextScreen);
  RenderViewport(177);  // rows 2 to 50 show lines 177 to 225
  EXPECT_EQ(ScreenChar(80, 25), 'L');  // line 200
  EXPECT_EQ(ScreenChar(1, 26), 'S');   // the spare line
  EXPECT_EQ(ScreenAttr(80, 26), 0x1F);
  for (int row = 27; row <= 50; ++row) {
    for (int x = 1; x <= kColumns; ++x) {
      ASSERT_EQ(ScreenChar(x, row), ' ') << x << "," << row;
      ASSERT_EQ(ScreenAttr(x, row), 7) << x << "," << row;
    }
  }
  EXPECT_EQ(ScreenChar(1, 1), 0x55);  // row 1 untouched
}

// One turn: the editor's state before ClampViewport, what it must be afterwards, and whether the
// window had to be drawn again.
struct ClampCase {
  const char* name;
  uint8_t screenRows;
  int16_t currentPage, pageLines;
  int16_t topLine, renderedTopLine, cursorRow, cursorCol;
  int16_t expectTopLine, expectRow, expectCol;
  bool expectRender;
};

class ClampViewportTest : public CanvasTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(ClampViewportTest, ScrollsByTheOvershootWithinThePageLimits) {
  const ClampCase& c = GetParam();
  editor.screenRows = c.screenRows;
  editor.currentPage = c.currentPage;
  // Pages count from 1, the array from 0. The narrowing is harmless because no row of the table
  // exceeds 200 lines.
  editor.pageLines[c.currentPage - 1] = static_cast<uint8_t>(c.pageLines);
  editor.topLine = c.topLine;
  editor.renderedTopLine = c.renderedTopLine;
  editor.cursorRow = c.cursorRow;
  editor.cursorCol = c.cursorCol;
  PutScreenCell(1, 2, 0x1F, 'M');  // a render writes over this marker
  ClampViewport();
  EXPECT_EQ(editor.topLine, c.expectTopLine);
  EXPECT_EQ(editor.cursorRow, c.expectRow);
  EXPECT_EQ(editor.cursorCol, c.expectCol);
  // Holds whether or not a render took place, so the next turn can compare the two to see if the
  // screen is out of date.
  EXPECT_EQ(editor.renderedTopLine, editor.topLine);
  EXPECT_EQ(ScreenChar(1, 2) != 'M', c.expectRender);
}

const ClampCase kClamps[] = {
    {"inside the window", 25, 1, 200, 10, 10, 12, 5, 10, 12, 5, false},
    {"one below", 25, 1, 200, 1, 1, 26, 1, 2, 25, 1, true},
    {"a page down below", 25, 1, 200, 1, 1, 40, 1, 16, 25, 1, true},
    {"cut at 177", 25, 1, 200, 170, 170, 35, 1, 177, 25, 1, true},
    {"at 177 already", 25, 1, 200, 177, 177, 26, 1, 177, 25, 1, false},
    {"cut at 152 with 50 rows", 50, 1, 200, 150, 150, 55, 1, 152, 50, 1, true},
    {"one above", 25, 1, 200, 10, 10, 1, 1, 9, 2, 1, true},
    {"a page up above", 25, 1, 200, 30, 30, -13, 1, 15, 2, 1, true},
    {"the top stops it", 25, 1, 200, 1, 1, 1, 1, 1, 2, 1, false},
    {"the top cuts a page up", 25, 1, 200, 5, 5, -13, 1, 1, 2, 1, true},
    {"177 kept with 50 rows", 50, 1, 200, 177, 177, 30, 1, 177, 30, 1, false},
    {"177 cut once below", 50, 1, 200, 177, 177, 51, 1, 152, 50, 1, true},
    {"50 to 25 rows on row 40", 25, 1, 200, 100, 100, 40, 1, 115, 25, 1, true},
    {"limit of a shorter page", 25, 3, 100, 70, 70, 40, 1, 77, 25, 1, true},
    {"pending render", 25, 1, 200, 8, 1, 10, 1, 8, 10, 1, true},
    {"column 0", 25, 1, 200, 1, 1, 2, 0, 1, 2, 1, false},
    {"column 88", 25, 1, 200, 1, 1, 2, 88, 1, 2, 80, false},
    {"column -8", 25, 1, 200, 1, 1, 2, -8, 1, 2, 1, false},
};
// Test names must be unique within the suite, and NameOfCase drops signs: "column -8" becomes
// column_8, so a "column 8" row would clash with it.
INSTANTIATE_TEST_SUITE_P(Turns, ClampViewportTest, ::testing::ValuesIn(kClamps), NameOfCase());

}  // namespace
