// The status line's fields and the two text helpers behind them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "case_names.h"
#include "harness.h"
#include "status/status.h"

namespace {

// Checks the status line drawn on screen row 1 by reading back its characters and attributes. Each
// test on the fixture starts from a blank screen, start values and default character sets, changes
// the global editor or charSetTable, calls DrawStatusLine and compares cells. The field table runs
// that path once a row, and two further tests cover the table lookup and the cells that must stay
// untouched. The last test calls the text helpers directly and needs no screen.
class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartBlankScreen();
    SetStartValues();
    // The table is global and one test overwrites its bytes, so each test has to put the defaults
    // back.
    charSetTable = DefaultCharSets;
  }

  // Checks the text as one string, then the attribute cell by cell, so a wrong colour is reported
  // with its own column.
  static void ExpectCells(int column, const std::string& text, Attribute attribute,
                          const char* what) {
    EXPECT_EQ(ScreenText(column, 1, static_cast<int>(text.size())), text) << what;
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(ScreenAttr(column + static_cast<int>(i), 1), attribute)
          << what << " at column " << column + i;
    }
  }
};

struct FieldCase {
  const char* name;
  // Runs inside the test body, after SetUp, so it changes fresh start values and not those present
  // when the table was built.
  std::function<void()> change;
  int column;
  std::string text;
  Attribute attribute;
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StatusFieldTest : public StatusLineTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(StatusFieldTest, EachFieldShowsItsValueInItsColumns) {
  const FieldCase& c = GetParam();
  c.change();
  DrawStatusLine();
  ExpectCells(c.column, c.text, c.attribute, c.name);
}

const FieldCase kFields[] = {
    {"page 3", [] { editor.currentPage = 3; }, 5, "3", kWhite},
    {"page 10 shows its last digit", [] { editor.currentPage = 10; }, 5, "0", kWhite},
    {"column 9", [] { editor.cursorCol = 9; }, 8, " 9", kWhite},
    {"column 80", [] { editor.cursorCol = 80; }, 8, "80", kWhite},
    {"canvas line 7", [] { editor.cursorRow = 8; }, 11, "  7", kWhite},
    {"canvas line 200", [] { editor.cursorRow = 25; editor.topLine = 177; }, 11, "200", kWhite},
    {"canvas line past the drawing", [] { editor.screenRows = 50; editor.cursorRow = 50;
                                           // The line shown is cursorRow + topLine - 2: 25 + 177
                                           // gives 200 above, and 50 + 177 gives 225 here.
                                           editor.topLine = 177; }, 11, "225", kWhite},
    {"insert mode", [] { editor.insertMode = 1; }, 18, "Ins", kMagenta},
    {"overwrite mode", [] {}, 18, "   ", kMagenta},
    {"colour 0", [] { editor.color = 0; }, 22, "Black", kLightGrey},
    {"colour 16, black on blue", [] { editor.color = 16; }, 22, "Color", MakeAttribute(kBlack, kBlue)},
    {"colour 0x8E, blinking", [] { editor.color = 0x8E; }, 22, "Color", 0x8E},
    {"set 14 shows 15", [] { editor.charSet = 14; }, 75, "15", kWhite},
    {"set 0 shows 1", [] {}, 75, " 1", kWhite},
    {"set 14, first entry", [] { editor.charSet = 14; }, 32, "\x93", kWhite},
    {"set 14, tenth entry", [] { editor.charSet = 14; }, 69, "\x9A", kWhite},
    {"set 6 shows the smiley", [] { editor.charSet = 6; }, 32, "\x01", kWhite},
    {"label 1", [] {}, 30, "1:", kDarkGrey},
    {"label 9", [] {}, 62, "9:", kDarkGrey},
    {"label 10", [] {}, 66, "10:", kDarkGrey},
    {"set", [] {}, 72, "set", kLightGrey},
};
INSTANTIATE_TEST_SUITE_P(Fields, StatusFieldTest, ::testing::ValuesIn(kFields), NameOfCase());

TEST_F(StatusLineTest, SetEntriesComeFromTheLoadedTable) {
  // Each byte holds its own index, so a character read from the screen tells which table offset it
  // came from.
  for (int i = 0; i < kCharSetTableBytes; ++i) charSetTable.bytes[i] = static_cast<uint8_t>(i);
  editor.charSet = 3;
  DrawStatusLine();
  // The step is 4 up to column 64 and then 5, because the label "10:" is one cell wider than "1:"
  // to "9:".
  const int characterColumns[] = {32, 36, 40, 44, 48, 52, 56, 60, 64, 69};
  for (int k = 0; k < kCharSetEntries; ++k) {
    // Set 3 starts at offset 3 * 10, so column 32 shows 30 and column 69 shows 39.
    EXPECT_EQ(ScreenChar(characterColumns[k], 1), 30 + k) << "entry " << k + 1;
  }
}

TEST_F(StatusLineTest, NeverClearsItsRowAndOverwritesOnlyItsOwnCells) {
  const int unwritten[] = {1, 3, 7, 14, 16, 17, 21, 27, 28, 29, 33, 37, 41, 45, 49,
                           53, 57, 61, 65, 70, 71, 77, 78, 79, 80};
  for (int column : unwritten) PutScreenCell(static_cast<int16_t>(column), 1, 0x4E, '@');
  editor.insertMode = 1;
  DrawStatusLine();
  // The row is not cleared between draws, so the second one must write three blanks or "Ins" would
  // stay.
  editor.insertMode = 0;
  DrawStatusLine();
  ExpectCells(18, "   ", 5, "insert mode off after on");
  for (int column : unwritten) {
    EXPECT_EQ(ScreenChar(column, 1), '@') << column;
    EXPECT_EQ(ScreenAttr(column, 1), 0x4E) << column;
  }
  EXPECT_EQ(ScreenChar(1, 2), ' ');  // nothing below row 1
}

TEST(StatusTextTest, IntToTextAndRightAlign) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(200), "200");
  EXPECT_EQ(IntToText(-32768), "-32768");
  // INT32_MIN has no positive int32_t counterpart, so negating it before taking digits would
  // overflow.
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(RightAlign("  7", 3), "  7");
  EXPECT_EQ(RightAlign("  200", 3), "200");
  // The last characters are kept, the same cut that makes page 10 show "0".
  EXPECT_EQ(RightAlign("10", 1), "0");
  // A text shorter than the field is returned whole, never read before its start.
  EXPECT_EQ(RightAlign("7", 3), "7");
  EXPECT_EQ(RightAlign("abc", 0), "");
}

}  // namespace
