// The operations on the cursor's line, driven through their keys on the
// real edit loop: what the line holds afterwards, where the cursor ends and
// whether the window was rendered again.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "case_names.h"
#include "editing_scenario.h"

namespace {

// 80 different characters, none of them a space or a typed X or Y, so that
// every moved cell can be told apart and every created one recognised.
const std::string kFullLine =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWZabcdefghijklmnopqrstuvwxyz!#$%&*+-/:;<=>?@^_~|";
// Old, typed and created cells each get a different attribute, so a check of the attribute shows
// where a cell came from even if its character is right.
constexpr Attribute kLineAttribute = MakeAttribute(kWhite, kGreen);
constexpr Attribute kTypingColor = MakeAttribute(kYellow, kBlue);
constexpr Attribute kBlankAttribute = kBlankCell.attribute;
constexpr int kEditRow = 6;  // canvas line 5 with the window at line 1
constexpr int kEditLine = 5;

std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }
// Columns count from 1, so Full(2, 79) is columns 2 to 80 and Full(80, 1) is the last character
// alone.
std::string Full(int from, int count) { return kFullLine.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)); }

// A created cell is a blank (32, 7), a typed one carries the typing colour,
// and every other cell keeps the attribute of the line it came from.
uint8_t ExpectedAttribute(char character) {
  if (character == ' ') return kBlankAttribute;
  if (character == 'X' || character == 'Y') return kTypingColor;
  return kLineAttribute;
}

struct LineCase {
  const char* name;
  bool insertMode;
  int startCol;
  std::vector<Key> keys;
  // Must be exactly 80 characters, because the test indexes it by column. Inserting X in column 10
  // gives 9 + 1 + 70.
  std::string expectedLine;
  int endCol;  // after the next turn's clamp
  int endRow;
  bool windowRendered;
};

class LineEditingTest : public EditingScenario {
 protected:
  // A sentinel cell put into the canvas after the last render: it shows on
  // the screen only if something renders the window again.
  static void PlantRenderSentinel() { WriteCanvasText(1, "S", 0x4E, 40); }
  static bool WindowWasRendered() { return ScreenChar(40, 2) == 'S'; }
};

class LineKeyTest : public LineEditingTest, public ::testing::WithParamInterface<LineCase> {};

// Runs one table row through the edit loop and compares canvas, screen and cursor. The screen is
// compared in cases without a render too, so a key that changes only the canvas fails here.
TEST_P(LineKeyTest, EachKeyChangesItsLineAsTabled) {
  const LineCase& c = GetParam();
  for (int line = kEditLine - 1; line <= kEditLine + 1; ++line) WriteCanvasText(line, kFullLine, kLineAttribute);
  editor.insertMode = c.insertMode;
  editor.color = kTypingColor;
  PlaceCursor(c.startCol, kEditRow);
  // Must follow PlaceCursor, which renders the window itself. In the other order the S would
  // already be on the screen and each case would count as rendered.
  PlantRenderSentinel();

  EXPECT_EQ(RunKeys(c.keys), kScriptEnded);

  EXPECT_EQ(CanvasText(kEditLine), c.expectedLine);
  for (int x = 1; x <= kColumns; ++x) {
    char character = c.expectedLine[static_cast<size_t>(x - 1)];
    // The attribute is derived from the expected character, so a moved cell has to bring its
    // attribute along and a created blank must not inherit the line's colour.
    ASSERT_EQ(CanvasAttr(x, kEditLine), ExpectedAttribute(character)) << "column " << x;
    // Whether rendered or written cell by cell, the screen shows the line.
    ASSERT_EQ(ScreenChar(x, kEditRow), static_cast<uint8_t>(character)) << "column " << x;
    ASSERT_EQ(ScreenAttr(x, kEditRow), ExpectedAttribute(character)) << "column " << x;
  }
  EXPECT_EQ(CanvasText(kEditLine - 1), kFullLine);
  EXPECT_EQ(CanvasText(kEditLine + 1), kFullLine);
  EXPECT_EQ(editor.cursorCol, c.endCol);
  EXPECT_EQ(editor.cursorRow, c.endRow);
  EXPECT_EQ(editor.topLine, 1);
  EXPECT_EQ(WindowWasRendered(), c.windowRendered);
}

// Tab is a step of eight columns, not a jump to a stop: 3 goes to 11, and 75 would reach 83 and is
// held at 80. Inserting, it pushes in eight blanks, or as many as fit, so column 76 gets five.
// Shift tab goes back eight, from 20 to 12, and stops at column 1. Del closes the gap in both
// modes, while backspace does so only when inserting and otherwise leaves a blank. Typing in
// column 80 overwrites in both modes, so a second character replaces the first.
const LineCase kLineKeys[] = {
    {"overwrite typing", false, 1, {Plain('X')}, "X" + Full(2, 79), 2, kEditRow, false},
    {"overwrite twice in column 80", false, 80, {Plain('X'), Plain('Y')}, Full(1, 79) + "Y", 80, kEditRow, false},
    {"insert typing loses column 80", true, 10, {Plain('X')}, Full(1, 9) + "X" + Full(10, 70), 11, kEditRow, true},
    {"insert typing in column 80 overwrites", true, 80, {Plain('X')}, Full(1, 79) + "X", 80, kEditRow, false},
    {"insert typing in 79 then 80", true, 79, {Plain('X'), Plain('Y')}, Full(1, 78) + "XY", 80, kEditRow, true},
    {"overwrite backspace", false, 5, {Plain(kKeyBackspace)}, Full(1, 3) + " " + Full(5, 76), 4, kEditRow, true},
    {"insert backspace", true, 5, {Plain(kKeyBackspace)}, Full(1, 3) + Full(5, 76) + " ", 4, kEditRow, true},
    {"insert backspace in column 80", true, 80, {Plain(kKeyBackspace)}, Full(1, 78) + Full(80, 1) + " ", 79, kEditRow, true},
    {"overwrite backspace in column 1", false, 1, {Plain(kKeyBackspace)}, kFullLine, 1, kEditRow, false},
    {"insert backspace in column 1", true, 1, {Plain(kKeyBackspace)}, kFullLine, 1, kEditRow, false},
    {"del in column 80", false, 80, {Extended(kScanDel)}, Full(1, 79) + " ", 80, kEditRow, true},
    {"del in column 1", true, 1, {Extended(kScanDel)}, Full(2, 79) + " ", 1, kEditRow, true},
    {"del in the middle", false, 40, {Extended(kScanDel)}, Full(1, 39) + Full(41, 40) + " ", 40, kEditRow, true},
    {"overwrite tab", false, 3, {Plain(kKeyTab)}, kFullLine, 11, kEditRow, false},
    {"overwrite tab near the end", false, 75, {Plain(kKeyTab)}, kFullLine, 80, kEditRow, false},
    {"insert tab in column 1", true, 1, {Plain(kKeyTab)}, Blanks(8) + Full(1, 72), 9, kEditRow, true},
    {"insert tab in column 73", true, 73, {Plain(kKeyTab)}, Full(1, 72) + Blanks(8), 80, kEditRow, true},
    {"insert tab in column 76", true, 76, {Plain(kKeyTab)}, Full(1, 75) + Blanks(5), 80, kEditRow, true},
    {"shift tab in column 5", false, 5, {Extended(kScanShiftTab)}, kFullLine, 1, kEditRow, false},
    {"shift tab inserting", true, 20, {Extended(kScanShiftTab)}, kFullLine, 12, kEditRow, false},
    {"enter inserting splits nothing", true, 40, {Plain(kKeyEnter)}, kFullLine, 1, kEditRow + 1, false},
};
INSTANTIATE_TEST_SUITE_P(Keys, LineKeyTest, ::testing::ValuesIn(kLineKeys), NameOfCase());

// The key table rests on this: with a repeated character a cell in the wrong column could still
// match, and with another length the pieces cut by Full would not add up to a line.
TEST(FullLineTest, HoldsEightyDifferentCharacters) {
  ASSERT_EQ(kFullLine.size(), 80u);
  EXPECT_EQ(std::set<char>(kFullLine.begin(), kFullLine.end()).size(), 80u);
}

// Looks at both bytes, since an empty cell (0, 0) also shows as a blank on the screen but is not
// what an inserted line holds. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void ExpectBlankLine(int line) {
  for (int x = 1; x <= kColumns; ++x) {
    ASSERT_EQ(CanvasCell(x, line)[0], ' ') << "line " << line << " column " << x;
    ASSERT_EQ(CanvasCell(x, line)[1], kBlankAttribute) << "line " << line << " column " << x;
  }
}

// The three numbers depend on each other: line = top + row - 2, as window row 2 shows the top
// line. For example 90 + 12 - 2 = 100.
struct LinePlace {
  const char* name;
  int line, top, row;
};

class InsertDeleteLineTest : public LineEditingTest, public ::testing::WithParamInterface<LinePlace> {};

TEST_P(InsertDeleteLineTest, InsertLineThenDeleteLineLeavesTheDrawingAsItWas) {
  const LinePlace& c = GetParam();
  LabelEveryLine();
  WriteCanvasText(kSpareLine, "spare", 7);
  PlaceCursor(7, c.row, c.top);
  std::vector<uint8_t> before = CanvasSnapshot();

  EXPECT_EQ(RunKeys({Plain(kKeyCtrlL)}), kScriptEnded);
  ExpectBlankLine(c.line);
  for (int line = 1; line < c.line; ++line) ASSERT_EQ(CanvasText(line, 1, 9), LabelCells(line));
  for (int line = c.line; line <= kCanvasLines; ++line) {
    ASSERT_EQ(CanvasText(line + 1, 1, 9), LabelCells(line)) << "line " << line;
  }
  EXPECT_EQ(ScreenText(1, c.row, 9), Blanks(9));  // the window shows the new blank line
  const std::string label = LineLabel(c.line);
  if (c.row < 25) {
    EXPECT_EQ(ScreenText(1, c.row + 1, static_cast<int>(label.size())), label);
  }
  EXPECT_EQ(editor.cursorCol, 7);
  EXPECT_EQ(CursorLine(), c.line);

  EXPECT_EQ(RunKeys({Plain(kKeyCtrlY)}), kScriptEnded);
  std::vector<uint8_t> after = CanvasSnapshot();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + kCanvasBytes, after.begin()));
  // The spare line keeps the old line 200: it is copied back, not moved.
  EXPECT_EQ(CanvasText(kSpareLine, 1, 8), "line 200");
}

const LinePlace kLinePlaces[] = {
    {"line 1", 1, 1, 2},       {"line 5", 5, 1, 6},         {"line 100", 100, 90, 12},
    {"line 199", 199, 177, 24}, {"line 200", 200, 177, 25},
};
INSTANTIATE_TEST_SUITE_P(Lines, InsertDeleteLineTest, ::testing::ValuesIn(kLinePlaces), NameOfCase());

TEST_F(LineEditingTest, DeleteLineFillsTheBottomWithCopiesOfTheSpareLine) {
  LabelEveryLine();
  std::memset(CanvasCell(1, kSpareLine), 0, kLineBytes);  // never written, as on a fresh run
  PlaceCursor(1, 2);
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlY)}), kScriptEnded);
  for (int line = 1; line < kCanvasLines; ++line) {
    ASSERT_EQ(CanvasText(line, 1, 9), LabelCells(line + 1)) << "line " << line;
  }
  EXPECT_EQ(CanvasText(kCanvasLines), std::string(80, '\0'));
  EXPECT_EQ(ScreenText(1, 2, 6), "line 2");

  WriteCanvasText(kSpareLine, "spare", 0x1F);
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlY), Plain(kKeyCtrlY), Plain(kKeyCtrlY)}), kScriptEnded);
  EXPECT_EQ(CanvasText(kCanvasLines - 4, 1, 8), "line 200");
  EXPECT_EQ(CanvasText(kCanvasLines - 3), std::string(80, '\0'));  // the first copy, of the empty spare
  for (int line = kCanvasLines - 2; line <= kSpareLine; ++line) {
    EXPECT_EQ(CanvasText(line, 1, 5), "spare") << "line " << line;
    EXPECT_EQ(CanvasAttr(1, line), 0x1F) << "line " << line;
  }
}

TEST_F(LineEditingTest, ClearedCanvasGetsTheLinePushedOutBackFromTheSpareLine) {
  LabelEveryLine();
  PlaceCursor(1, 11);
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlL), Extended(kScanAltC), Extended(kScanUp), Plain(kKeyCtrlY)}), kScriptEnded);
  EXPECT_EQ(CanvasText(kCanvasLines, 1, 8), "line 200");
  for (int line = 1; line < kCanvasLines; ++line) ASSERT_EQ(CanvasText(line), std::string(80, '\0')) << line;
  EXPECT_EQ(ScreenText(1, 2, 80), Blanks(80));  // the window shows the empty page
}

// The line is first filled with one kind of cell, then the text is laid over it from the given
// column.
struct EndCase {
  const char* name;
  uint8_t fill;  // 0: empty cells, 32: blank cells
  const char* text;
  int from;
  uint8_t attribute;
  int expectedCol;
};

class EndKeyTest : public LineEditingTest, public ::testing::WithParamInterface<EndCase> {};

// The cursor goes one column past the last character that is neither zero nor a space, whatever
// its attribute. Column 1 is not looked at, so a lone A there gives column 1, not 2.
TEST_P(EndKeyTest, EndGoesJustPastTheLastCharacterOfColumns2To80) {
  const EndCase& c = GetParam();
  // Built with a length of 1 so that a zero fill is still written as a cell; a string made from a
  // C literal would end before it.
  for (int x = 1; x <= kColumns; ++x) WriteCanvasText(kEditLine, std::string(1, static_cast<char>(c.fill)), c.fill ? 7 : 0, x);
  WriteCanvasText(kEditLine, c.text, c.attribute, c.from);
  // No case expects column 40, so an End key that does nothing fails in all of them.
  PlaceCursor(40, kEditRow);
  EXPECT_EQ(RunKeys({Extended(kScanEnd)}), kScriptEnded);
  EXPECT_EQ(editor.cursorCol, c.expectedCol);
  EXPECT_EQ(editor.cursorRow, kEditRow);
}

// Text ending in column 79 gives 80, and text in column 80 gives 80 too, because there is no
// column 81 to stand in. A coloured blank is skipped although it is visible: AB and three blanks
// on 0x40 give 3.
const EndCase kEnds[] = {
      {"text in columns 1 to 5", 0, "ABCDE", 1, 7, 6},
      {"only column 1", 32, "A", 1, 7, 1},
      {"column 80", 0, "Z", 80, 7, 80},
      {"column 79", 0, "Z", 79, 7, 80},
      {"blank line", 32, "", 1, 7, 1},
      {"empty line", 0, "", 1, 7, 1},
      {"invisible character", 0, "Q", 10, 0, 11},
      {"inner blanks count as text", 32, "AB  CD", 1, 7, 7},
      {"a blank in a colour is no text", 0, "AB   ", 1, 0x40, 3},
};
INSTANTIATE_TEST_SUITE_P(Lines, EndKeyTest, ::testing::ValuesIn(kEnds), NameOfCase());

struct IntroLineEnd {
  const char* name;
  int row;
  int expectedCol;
};

class EndOnIntroTest : public LineEditingTest, public ::testing::WithParamInterface<IntroLineEnd> {};

TEST_P(EndOnIntroTest, EndOnTheIntroLines) {
  // Needed a second time, because SetUp clears the canvas after its own start and the intro page
  // is gone by then.
  StartEditor();  // the intro page, as start-up writes it
  PlaceCursor(1, GetParam().row);
  EXPECT_EQ(RunKeys({Extended(kScanEnd)}), kScriptEnded);
  EXPECT_EQ(editor.cursorCol, GetParam().expectedCol);
}

const IntroLineEnd kIntroLineEnds[] = {
    {"empty line 1", 2, 1},
    {"line 2 of 45 characters", 3, 46},
    {"line 4 of 20 characters", 5, 21},
    {"line 7 of 40 characters", 8, 41},
    {"line 18 of 66 characters", 19, 67},
};
INSTANTIATE_TEST_SUITE_P(Lines, EndOnIntroTest, ::testing::ValuesIn(kIntroLineEnds), NameOfCase());

TEST_F(LineEditingTest, EndInAScrolledWindowMeasuresTheCursorsCanvasLine) {
  WriteCanvasText(50, "abc", 7);
  WriteCanvasText(1, "a longer line that is not the one measured", 7);
  PlaceCursor(70, 2, 50);
  EXPECT_EQ(RunKeys({Extended(kScanEnd)}), kScriptEnded);
  EXPECT_EQ(editor.cursorCol, 4);
  EXPECT_EQ(editor.topLine, 50);
}

TEST_F(LineEditingTest, SpareLineIsEditedLikeAnyLineButOverwriteTypingSparesIt) {
  UseFiftyRows();
  LabelEveryLine();
  PlaceCursor(1, 26, 177);  // row 26 shows the spare line
  ASSERT_EQ(CursorLine(), kSpareLine);

  // Overwrite typing reaches the screen but not the spare line.
  EXPECT_EQ(RunKeys({Plain('X')}), kScriptEnded);
  EXPECT_EQ(ScreenChar(1, 26), 'X');
  EXPECT_EQ(CanvasText(kSpareLine, 1, 8), "line 201");
  // After Ctrl-S the row shows the stored cells again, and the X that was only on the screen is
  // gone.
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlS)}), kScriptEnded);
  EXPECT_EQ(ScreenText(1, 26, 8), "line 201");

  editor.insertMode = 1;
  PlaceCursor(1, 26, 177);
  // The insert makes "Xline 201" with the cursor in column 2, where Del takes out the l. The ninth
  // cell is then a zero byte, so the expected string needs its explicit length, and the screen
  // shows that cell as a blank.
  EXPECT_EQ(RunKeys({Plain('X'), Extended(kScanDel)}), kScriptEnded);
  EXPECT_EQ(CanvasText(kSpareLine, 1, 9), std::string("Xine 201\0", 9));
  EXPECT_EQ(ScreenText(1, 26, 9), "Xine 201 ");

  std::vector<uint8_t> before = CanvasSnapshot();
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlY)}), kScriptEnded);  // nothing below to pull up
  EXPECT_EQ(CanvasSnapshot(), before);
  // There is no line below to push into, so the spare line's text is simply replaced by blanks and
  // the 200 canvas lines stay as they were.
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlL)}), kScriptEnded);
  ExpectBlankLine(kSpareLine);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + kCanvasBytes, CanvasSnapshot().begin()));
}

// With 50 rows and the window at 177, rows 27 to 50 show lines 202 to 225,
// which do not exist: every operation must leave memory alone there (the
// sanitizer build catches a stray access) and still move the cursor.
struct PastSpareCase {
  // Owns its text, because the names are put together at run time and a pointer to such a
  // temporary would dangle.
  std::string name;
  int row;
  bool insertMode;
  Key key;
  int endCol;  // from column 10
};

class PastTheSpareLineTest : public LineEditingTest, public ::testing::WithParamInterface<PastSpareCase> {};

TEST_P(PastTheSpareLineTest, LinesPastTheSpareLineAreNeverReadOrWritten) {
  const PastSpareCase& c = GetParam();
  UseFiftyRows();
  LabelEveryLine();
  editor.insertMode = c.insertMode;
  PlaceCursor(10, c.row, 177);
  // Covers the spare line as well as the canvas, so a write that is wrongly held back to the last
  // existing line is noticed too.
  std::vector<uint8_t> before = CanvasSnapshot();
  EXPECT_EQ(RunKeys({c.key}), kScriptEnded);
  EXPECT_EQ(CanvasSnapshot(), before);
  EXPECT_EQ(editor.cursorCol, c.endCol);
  if (c.key.code == 'X') {
    EXPECT_EQ(ScreenChar(10, c.row), c.insertMode ? ' ' : 'X');  // insert re-renders the empty row
  }
}

// Crosses eleven key and mode pairs with the first and the last row past the spare line, 22 cases
// in all. The end columns are those of an empty line: from column 10 a tab gives 18, and End gives
// 1.
std::vector<PastSpareCase> PastSpareCases() {
  const struct {
    const char* name;
    bool insertMode;
    Key key;
    int endCol;
  } keys[] = {
      {"overwrite typing", false, Plain('X'), 11},   {"insert typing", true, Plain('X'), 11},
      {"overwrite backspace", false, Plain(kKeyBackspace), 9},
      {"insert backspace", true, Plain(kKeyBackspace), 9},
      {"del", false, Extended(kScanDel), 10},          {"overwrite tab", false, Plain(kKeyTab), 18},
      {"insert tab", true, Plain(kKeyTab), 18},         {"insert line", false, Plain(kKeyCtrlL), 10},
      {"delete line", false, Plain(kKeyCtrlY), 10},     {"end", false, Extended(kScanEnd), 1},
      {"enter", true, Plain(kKeyEnter), 1},
  };
  std::vector<PastSpareCase> cases;
  for (int row : {27, 50}) {
    for (const auto& k : keys) {
      cases.push_back({std::string(k.name) + " on row " + std::to_string(row), row, k.insertMode, k.key, k.endCol});
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Keys, PastTheSpareLineTest, ::testing::ValuesIn(PastSpareCases()), NameOfCase());

struct TrimCase {
  const char* name;
  // Strings with a length of their own, since some cases hold zero bytes in the middle or at the
  // end.
  std::string text, trimmed;
};

class TrimRightTest : public ::testing::TestWithParam<TrimCase> {};

// Blanks and zero bytes after the text are cut down to the first of them, which stays as it is:
// "ab" with two blanks keeps one. A text of nothing else becomes empty, and blanks before or
// inside the text are kept.
TEST_P(TrimRightTest, KeepsOneCharacterAfterTheText) {
  EXPECT_EQ(TrimRight(GetParam().text), GetParam().trimmed);
}

const TrimCase kTrims[] = {
    {"two blanks after the text", "ab  ", "ab "},
    {"no blank after the text", "ab", "ab"},
    {"only blanks", "   ", ""},
    {"empty", "", ""},
    {"a blank before the text", " a", " a"},
    {"zero bytes after the text", std::string("a\0\0", 3), std::string("a\0", 2)},
    {"only zero bytes and blanks", std::string("\0 \0", 3), ""},
    {"a blank inside the text", "a b ", "a b "},
};
INSTANTIATE_TEST_SUITE_P(Texts, TrimRightTest, ::testing::ValuesIn(kTrims), NameOfCase());

}  // namespace
