// The key bindings on the real edit loop: cursor and scrolling keys, the
// mode, colour, character-set, page and screen-height keys, the redraw keys,
// the echo of unbound extended keys and the bytes that do nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "case_names.h"
#include "editing_scenario.h"
#include "editing/editing.h"
#include "status/status.h"

namespace {


class KeyBindingTest : public EditingScenario {
 protected:
  void TearDown() override {
    EditingScenario::TearDown();
    SetPageBlockLimitForTesting(kMaxPages);
  }

  // Row r of the window shows canvas line topLine + r - 2.
  static void ExpectWindowFrom(int top) {
    for (int row = 2; row <= editor.screenRows; ++row) {
      int line = top + row - 2;
      std::string shown = line <= kSpareLine ? LineLabel(line) : "     ";
      ASSERT_EQ(ScreenText(1, row, static_cast<int>(shown.size())), shown) << "row " << row;
    }
  }
};

struct CursorCase {
  const char* name;
  int rows, col, row, top;
  std::vector<Key> keys;
  int endCol, endRow, endTop;
};

class CursorKeyTest : public KeyBindingTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorKeyTest, CursorKeysMoveAndTheNextTurnScrolls) {
  const CursorCase& c = GetParam();
  if (c.rows == 50) UseFiftyRows();
  LabelEveryLine();
  PlaceCursor(c.col, c.row, c.top);
  EXPECT_EQ(RunKeys(c.keys), kScriptEnded);
  EXPECT_EQ(editor.cursorCol, c.endCol);
  EXPECT_EQ(editor.cursorRow, c.endRow);
  EXPECT_EQ(editor.topLine, c.endTop);
  ExpectWindowFrom(c.endTop);
  EXPECT_EQ(HeadlessCursorX(), c.endCol);
  EXPECT_EQ(HeadlessCursorY(), c.endRow);
}

const CursorCase kCursorMoves[] = {
    {"left in column 1", 25, 1, 5, 1, {Extended(kScanLeft)}, 1, 5, 1},
    {"right in column 80", 25, 80, 5, 1, {Extended(kScanRight)}, 80, 5, 1},
    {"right, right, left", 25, 10, 5, 1, {Extended(kScanRight), Extended(kScanRight), Extended(kScanLeft)}, 11, 5, 1},
    {"home", 25, 57, 5, 1, {Extended(kScanHome)}, 1, 5, 1},
    {"up on row 2 scrolls", 25, 3, 2, 10, {Extended(kScanUp)}, 3, 2, 9},
    {"up on row 2 at line 1", 25, 3, 2, 1, {Extended(kScanUp)}, 3, 2, 1},
    {"down on the last row scrolls", 25, 3, 25, 100, {Extended(kScanDown)}, 3, 25, 101},
    {"down on line 200", 25, 3, 25, 177, {Extended(kScanDown)}, 3, 25, 177},
    {"pgdn on row 2", 25, 3, 2, 1, {Extended(kScanPgDn)}, 3, 17, 1},
    {"pgdn on row 20 scrolls by 10", 25, 3, 20, 1, {Extended(kScanPgDn)}, 3, 25, 11},
    {"pgdn stops at 177", 25, 3, 20, 170, {Extended(kScanPgDn)}, 3, 25, 177},
    {"pgdn twice from row 10", 25, 3, 10, 1, {Extended(kScanPgDn), Extended(kScanPgDn)}, 3, 25, 16},
    {"pgdn on line 200", 25, 3, 25, 177, {Extended(kScanPgDn)}, 3, 25, 177},
    {"pgdn stops at 152 with 50 rows", 50, 3, 45, 150, {Extended(kScanPgDn)}, 3, 50, 152},
    {"pgup on row 17", 25, 3, 17, 1, {Extended(kScanPgUp)}, 3, 2, 1},
    {"pgup scrolls by the overshoot", 25, 3, 5, 100, {Extended(kScanPgUp)}, 3, 2, 88},
    {"pgup stops at line 1", 25, 3, 5, 4, {Extended(kScanPgUp)}, 3, 2, 1},
};
INSTANTIATE_TEST_SUITE_P(Moves, CursorKeyTest, ::testing::ValuesIn(kCursorMoves), NameOfCase());

TEST_F(KeyBindingTest, InsTogglesTheMode) {
  EXPECT_EQ(RunKeys({Extended(kScanIns)}), kScriptEnded);
  EXPECT_EQ(editor.insertMode, 1);
  EXPECT_EQ(RunKeys({Extended(kScanIns), Extended(kScanIns)}), kScriptEnded);
  EXPECT_EQ(editor.insertMode, 1);
  EXPECT_EQ(RunKeys({Extended(kScanIns)}), kScriptEnded);
  EXPECT_EQ(editor.insertMode, 0);
}

struct ColourKeyCase {
  const char* name;
  int start;
  std::vector<Key> keys;
  int expected;
};

class ColourKeyTest : public KeyBindingTest, public ::testing::WithParamInterface<ColourKeyCase> {};

TEST_P(ColourKeyTest, ColourQuickKeysWrapWithinTheirHalfOfTheAttribute) {
  editor.color = static_cast<int16_t>(GetParam().start);
  EXPECT_EQ(RunKeys(GetParam().keys), kScriptEnded);
  EXPECT_EQ(editor.color, GetParam().expected);
}

const ColourKeyCase kColourKeys[] = {
    {"background down from 7", 7, {Extended(kScanCtrlPgDn)}, 247},
    {"background up from 7", 7, {Extended(kScanCtrlPgUp)}, 23},
    {"background up from 231", 231, {Extended(kScanCtrlPgUp)}, 247},
    {"background up from 247 wraps", 247, {Extended(kScanCtrlPgUp)}, 7},
    {"foreground up from 15 wraps", 15, {Extended(kScanCtrlHome)}, 0},
    {"foreground down from 240 wraps", 240, {Extended(kScanCtrlEnd)}, 255},
    {"background up from 240 wraps", 240, {Extended(kScanCtrlPgUp)}, 0},
    {"background down from 0 wraps", 0, {Extended(kScanCtrlPgDn)}, 240},
    {"foreground up from 255 wraps", 255, {Extended(kScanCtrlHome)}, 240},
    {"foreground down from 0 wraps", 0, {Extended(kScanCtrlEnd)}, 15},
    {"background up then foreground up from 231", 231,
     {Extended(kScanCtrlPgUp), Extended(kScanCtrlHome)}, 248},
};
INSTANTIATE_TEST_SUITE_P(Keys, ColourKeyTest, ::testing::ValuesIn(kColourKeys), NameOfCase());

struct ColourStep {
  const char* name;
  uint8_t scan;
  int foregroundStep, backgroundStep;
};

class ColourStepTest : public KeyBindingTest, public ::testing::WithParamInterface<ColourStep> {};

// From every colour, the key moves one half by one step and keeps the other.
TEST_P(ColourStepTest, FromEveryColourOneHalfMovesAndTheOtherStays) {
  const ColourStep& step = GetParam();
  for (int start = 0; start < 256; ++start) {
    editor.color = static_cast<int16_t>(start);
    EXPECT_EQ(RunKeys({Extended(step.scan)}), kScriptEnded);
    int foreground = (start % 16 + step.foregroundStep + 16) % 16;
    int background = (start / 16 + step.backgroundStep + 16) % 16;
    ASSERT_EQ(editor.color, background * 16 + foreground) << "from " << start;
  }
}

const ColourStep kColourSteps[] = {
    {"Ctrl+Home", kScanCtrlHome, 1, 0},
    {"Ctrl+End", kScanCtrlEnd, -1, 0},
    {"Ctrl+PgUp", kScanCtrlPgUp, 0, 1},
    {"Ctrl+PgDn", kScanCtrlPgDn, 0, -1},
};
INSTANTIATE_TEST_SUITE_P(Keys, ColourStepTest, ::testing::ValuesIn(kColourSteps), NameOfCase());

struct CharSetKeyCase {
  std::string name;
  uint8_t scan;
  int charSet;
};

class CharSetKeyTest : public KeyBindingTest, public ::testing::WithParamInterface<CharSetKeyCase> {};

TEST_P(CharSetKeyTest, CharacterSetKeysSelectSets0To14) {
  editor.charSet = 15;  // a set no key selects, so every key must change it
  EXPECT_EQ(RunKeys({Extended(GetParam().scan)}), kScriptEnded);
  EXPECT_EQ(editor.charSet, GetParam().charSet);
  char shown[12];
  std::snprintf(shown, sizeof shown, "%2d", GetParam().charSet + 1);
  EXPECT_EQ(ScreenText(75, 1, 2), shown);
  EXPECT_EQ(HeadlessTeletypeLog(), "");
}

std::vector<CharSetKeyCase> CharSetKeys() {
  std::vector<CharSetKeyCase> keys;
  for (int n = 1; n <= 10; ++n) keys.push_back({"Alt+F" + std::to_string(n), ScanOfAltF(n), n - 1});
  for (int n = 1; n <= 5; ++n) keys.push_back({"Ctrl+F" + std::to_string(n), ScanOfCtrlF(n), n + 9});
  return keys;
}
INSTANTIATE_TEST_SUITE_P(Keys, CharSetKeyTest, ::testing::ValuesIn(CharSetKeys()), NameOfCase());

TEST_F(KeyBindingTest, CtrlF6SelectsNoSetAndIsEchoed) {
  EXPECT_EQ(RunKeys({Extended(ScanOfCtrlF(5))}), kScriptEnded);
  EXPECT_EQ(RunKeys({Extended(kScanCtrlF6)}), kScriptEnded);
  EXPECT_EQ(editor.charSet, 14);
  EXPECT_EQ(HeadlessTeletypeLog(), "99\r\n");
}

// F1 to F10 type the current set's entries as typing those bytes would:
// the typing colour, insert or overwrite, one column on, and column 80
// overwritten in place. Control bytes, even those of Backspace, Tab and
// Esc, go into the cell as they are.
struct SetCharacterCase {
  const char* name;
  bool fromFile;  // the sets as read from an ANSI.TAB, or the built-in ones
  int rows;
  bool insert;
  int col, row;
};

void PrintTo(const SetCharacterCase& c, std::ostream* out) { *out << c.name; }

class SetCharacterKeyTest : public KeyBindingTest, public ::testing::WithParamInterface<SetCharacterCase> {
 protected:
  void SetUp() override {
    KeyBindingTest::SetUp();
    char pattern[] = "/tmp/vellumark-fkeys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    KeyBindingTest::TearDown();
  }

  // Set 4 of the file holds bytes that are keys elsewhere; the other sets
  // are letters, so no entry could be taken from the wrong set unseen.
  void LoadSetsFromFile() {
    std::string line(kCharSetTableBytes, 'x');
    const char set4[kCharSetEntries] = {'\0', '\x01', '\x08', '\x09', '\x0A', '\x1B', '\x7F', '\xFF', ' ', '\xDB'};
    std::memcpy(&line[4 * kCharSetEntries], set4, sizeof set4);
    std::ofstream(dir + "/ANSI.TAB", std::ios::binary) << line << '\r';
    LoadCharSets(dir + "/ANSI.TAB");
  }

  std::string dir;
};

TEST_P(SetCharacterKeyTest, FunctionKeysTypeTheSetsCharacters) {
  const SetCharacterCase& c = GetParam();
  if (c.fromFile) LoadSetsFromFile();
  if (c.rows == 50) UseFiftyRows();
  const int set = c.fromFile ? 4 : 5;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE("F" + std::to_string(n));
    const uint8_t expected = charSetTable.bytes[set * kCharSetEntries + n - 1];
    if (c.fromFile && n == 3) {
      ASSERT_EQ(expected, kKeyBackspace) << "the set was not read from the file";
    }
    LabelEveryLine();
    editor.insertMode = c.insert ? 1 : 0;
    editor.charSet = static_cast<int16_t>(set);
    editor.color = 0x1B;  // light cyan on blue
    PlaceCursor(c.col, c.row, 1);
    const int line = c.row - 1;
    const std::string before = CanvasText(line);

    EXPECT_EQ(RunKeys({Extended(ScanOfF(n))}), kScriptEnded);

    EXPECT_EQ(CanvasCell(c.col, line)[0], expected);
    EXPECT_EQ(CanvasAttr(c.col, line), 0x1B);
    // An insert re-renders the window, which shows a cell holding 0 blank.
    const bool rendered = c.insert && c.col < kColumns;
    const bool shownBlank = rendered && expected == 0;
    EXPECT_EQ(ScreenBytesAt(c.col, c.row)[0], shownBlank ? ' ' : expected);
    EXPECT_EQ(ScreenAttr(c.col, c.row), shownBlank ? kLightGrey : 0x1B);
    std::string shifted = before;
    if (rendered) {
      shifted.insert(static_cast<size_t>(c.col - 1), 1, static_cast<char>(expected));
      shifted.resize(kColumns);
    } else {
      shifted[static_cast<size_t>(c.col - 1)] = static_cast<char>(expected);
    }
    EXPECT_EQ(CanvasText(line), shifted);
    EXPECT_EQ(CanvasText(line + 1, 1, 9), LabelCells(line + 1)) << "nothing wrapped";
    EXPECT_EQ(editor.cursorCol, c.col < kColumns ? c.col + 1 : kColumns);
    EXPECT_EQ(editor.cursorRow, c.row);
    EXPECT_EQ(editor.charSet, set);
    EXPECT_EQ(HeadlessTeletypeLog(), "") << "nothing echoed";
  }
}

const SetCharacterCase kSetCharacterCases[] = {
    {"built in, 25 rows, overwrite", false, 25, false, 30, 6},
    {"built in, 25 rows, insert", false, 25, true, 3, 6},
    {"built in, 50 rows, insert at column 80", false, 50, true, 80, 45},
    {"built in, 25 rows, overwrite at column 80", false, 25, false, 80, 25},
    {"from the file, 25 rows, insert", true, 25, true, 3, 6},
    {"from the file, 50 rows, overwrite", true, 50, false, 30, 40},
    {"from the file, 50 rows, overwrite at column 80", true, 50, false, 80, 50},
    {"from the file, 25 rows, insert at column 80", true, 25, true, 80, 12},
};
INSTANTIATE_TEST_SUITE_P(Keys, SetCharacterKeyTest, ::testing::ValuesIn(kSetCharacterCases), NameOfCase());

// The key and the byte it stands for leave the same screen and canvas.
TEST_F(KeyBindingTest, F1DrawsWhatTypingItsByteDraws) {
  LabelEveryLine();
  editor.insertMode = 1;
  PlaceCursor(4, 7, 1);
  EXPECT_EQ(RunKeys({Extended(ScanOfAltF(2)), Extended(kScanF1)}), kScriptEnded);
  std::vector<uint8_t> screenByKey = ScreenSnapshot();
  std::vector<uint8_t> canvasByKey = CanvasSnapshot();

  ClearCanvas();
  LabelEveryLine();
  PlaceCursor(4, 7, 1);
  EXPECT_EQ(RunKeys({Extended(ScanOfAltF(2)), Plain(0xC9)}), kScriptEnded);  // ╔, entry 1 of set 2
  EXPECT_EQ(ScreenSnapshot(), screenByKey);
  EXPECT_EQ(CanvasSnapshot(), canvasByKey);
}

// Scan codes that no binding claims, some equal to bound plain bytes.
struct UnboundKeyCase {
  const char* name;
  uint8_t scan;
};

class UnboundExtendedKeyTest : public KeyBindingTest, public ::testing::WithParamInterface<UnboundKeyCase> {};

TEST_P(UnboundExtendedKeyTest, UnboundExtendedKeysAreEchoedAndChangeNothingElse) {
  const uint8_t scan = GetParam().scan;
  LabelEveryLine();
  editor.insertMode = 1;
  PlaceCursor(30, 6, 1);
  std::vector<uint8_t> canvasBefore = CanvasSnapshot();
  EditorState stateBefore = editor;

  EXPECT_EQ(RunKeys({Extended(scan)}), kScriptEnded);  // the editor did not end

  std::string digits = IntToText(scan);
  EXPECT_EQ(HeadlessTeletypeLog(), digits + "\r\n");
  EXPECT_EQ(ScreenText(30, 6, static_cast<int>(digits.size())), digits);  // stays until redrawn
  EXPECT_EQ(ScreenAttr(30, 6), kLightGrey);
  EXPECT_EQ(CanvasSnapshot(), canvasBefore);
  ExpectSameState(editor, stateBefore);
}

const UnboundKeyCase kUnboundKeys[] = {
    {"Shift+F10", kScanShiftF10},
    {"Alt+O, the byte of Ctrl-X", kScanAltO},
    {"Alt+P, the byte of Ctrl-Y", kScanAltP},
    {"Alt+D, the byte of a space", kScanAltD},
    {"Ctrl+F6", kScanCtrlF6},
    {"Shift+F1", kScanShiftF1},
    {"Ctrl+Left", kScanCtrlLeft},
    {"F12", kScanF12},
    {"Ctrl+2", kScanCtrl2},
    {"Alt+Q", kScanAltQ},
    {"Alt+Up", kScanAltUp},
};
INSTANTIATE_TEST_SUITE_P(Keys, UnboundExtendedKeyTest, ::testing::ValuesIn(kUnboundKeys), NameOfCase());

// The rows other code reads (the key list of the README among them): runs
// that do not overlap, each with a handler and a few words of what it does.
TEST(KeyBindingTableTest, RowsAreDisjointRunsThatSayWhatTheyDo) {
  for (std::span<const KeyBinding> table : {ExtendedKeyBindings(), PlainKeyBindings()}) {
    std::array<const char*, 256> boundBy{};
    for (const KeyBinding& row : table) {
      SCOPED_TRACE(row.action != nullptr ? row.action : "(no action)");
      ASSERT_NE(row.action, nullptr);
      EXPECT_GE(std::strlen(row.action), 5u);
      EXPECT_NE(row.handler, nullptr);
      EXPECT_LE(row.first, row.last);
      for (int code = row.first; code <= row.last; ++code) {
        EXPECT_EQ(boundBy[code], nullptr) << code << " is bound twice";
        boundBy[code] = row.action;
      }
    }
  }
  for (const KeyBinding& row : PlainKeyBindings()) {
    EXPECT_GT(row.first, 0) << "byte 0 follows every extended key and must do nothing";
    EXPECT_FALSE(row.first <= kKeyEsc && kKeyEsc <= row.last) << "Esc does nothing";
  }
}

// Every scan code that no row names is echoed: the rows are the whole of
// what the extended keys do.
TEST_F(KeyBindingTest, EveryScanCodeNoRowNamesIsEchoed) {
  std::array<bool, 256> bound{};
  for (const KeyBinding& row : ExtendedKeyBindings()) {
    for (int code = row.first; code <= row.last; ++code) bound[code] = true;
  }
  ASSERT_TRUE(bound[kScanLeft] && bound[kScanAlt0] && bound[kScanF1] && !bound[kScanShiftF1] && !bound[kScanAltO]);
  for (int code = 1; code < 256; ++code) {
    if (bound[code]) continue;
    HeadlessReset();
    PlaceCursor(30, 6, 1);
    ASSERT_EQ(RunKeys({Extended(static_cast<uint8_t>(code))}), kScriptEnded) << code;
    EXPECT_EQ(HeadlessTeletypeLog(), IntToText(code) + "\r\n") << code;
  }
}

TEST_F(KeyBindingTest, EchoOnTheLastRowScrollsTheWholeScreen) {
  LabelEveryLine();
  PlaceCursor(5, 25, 1);
  EXPECT_EQ(RunKeys({Extended(kScanShiftF1)}), kScriptEnded);
  EXPECT_EQ(ScreenText(5, 24, 2), "84");
  EXPECT_EQ(ScreenText(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(ScreenText(1, 2, 6), LineLabel(2));  // row 3 moved up; row 2's went into row 1
  EXPECT_EQ(ScreenText(1, 24, 7), "line844");  // the digits went over "line 24" on row 25
  EXPECT_EQ(editor.topLine, 1);
  EXPECT_EQ(editor.cursorRow, 25);
}

class UnboundPlainByteTest : public KeyBindingTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(UnboundPlainByteTest, EscAndUnboundControlBytesDoNothing) {
  const uint8_t byte = GetParam();
  LabelEveryLine();
  editor.insertMode = 1;
  PlaceCursor(30, 6, 1);
  std::vector<uint8_t> canvasBefore = CanvasSnapshot();
  // Taken once the previous turn has drawn the status line and placed the cursor.
  EXPECT_EQ(RunKeys({Plain(kKeyEsc)}), kScriptEnded);
  std::vector<uint8_t> screenBefore = ScreenSnapshot();
  EditorState stateBefore = editor;
  stateBefore.lastKey = byte;  // the byte read stays there, as every plain key's does

  EXPECT_EQ(RunKeys({Plain(byte)}), kScriptEnded);

  EXPECT_EQ(ScreenSnapshot(), screenBefore);
  EXPECT_EQ(CanvasSnapshot(), canvasBefore);
  ExpectSameState(editor, stateBefore);
  EXPECT_EQ(HeadlessTeletypeLog(), "");
}

// Every control byte no row binds, Esc (27) among them. Byte 0 cannot
// arrive alone (it starts every extended key); the loop hands it to
// HandlePlainKey after each of them.
const uint8_t kUnboundBytes[] = {1,  2,  3,  4,  5,  6,  7,  10, 11, 14, 15, 16,
                                 17, 18, 20, 21, 22, 23, 26, 27, 28, 29, 30, 31};
INSTANTIATE_TEST_SUITE_P(Bytes, UnboundPlainByteTest, ::testing::ValuesIn(kUnboundBytes),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                           return "byte_" + std::to_string(info.param);
                         });

TEST_F(KeyBindingTest, AltCEmptiesTheDrawingAndShowsIt) {
  LabelEveryLine();
  PlaceCursor(4, 9, 20);
  EXPECT_EQ(RunKeys({Extended(kScanAltC)}), kScriptEnded);
  for (int line = 1; line <= kCanvasLines; ++line) ASSERT_EQ(CanvasText(line), std::string(80, '\0')) << line;
  EXPECT_EQ(CanvasText(kSpareLine, 1, 8), "line 201");
  for (int row = 2; row <= 25; ++row) ASSERT_EQ(ScreenText(1, row, 80), std::string(80, ' ')) << row;
  EXPECT_EQ(editor.cursorCol, 4);
  EXPECT_EQ(editor.cursorRow, 9);
  EXPECT_EQ(editor.topLine, 20);
}

// A screen cell that disagrees with the canvas shows whether the window was
// rendered again.
TEST_F(KeyBindingTest, CtrlSAndAltSRebuildTheScreen) {
  LabelEveryLine();
  PlaceCursor(1, 5, 1);
  PutScreenCell(3, 12, 0x4F, '#');
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlS)}), kScriptEnded);
  EXPECT_EQ(ScreenText(1, 12, 7), LineLabel(11));

  // The format screen takes the next key, Esc, which would do nothing if it
  // reached the loop. Column 1 of row 1 is no status-line cell: only the
  // clearing of the whole screen blanks it.
  PutScreenCell(3, 12, 0x4F, '#');
  PutScreenCell(1, 1, 0x4F, '#');
  EXPECT_EQ(RunKeys({Extended(kScanAltS), Plain(kKeyEsc)}), kScriptEnded);
  EXPECT_EQ(ScreenChar(1, 1), ' ');
  ExpectWindowFrom(1);
  EXPECT_EQ(editor.cursorRow, 5);
  EXPECT_EQ(HeadlessCursorY(), 5);
}

TEST_F(KeyBindingTest, AltMSwitchesBetween25And50Rows) {
  LabelEveryLine();
  PlaceCursor(7, 20, 10);
  EXPECT_EQ(RunKeys({Extended(kScanAltM)}), kScriptEnded);
  EXPECT_EQ(editor.screenRows, 50);
  EXPECT_EQ(HeadlessDisplayRows(), 50);
  EXPECT_EQ(editor.topLine, 10);
  ExpectWindowFrom(10);

  // Down to row 40, then back to 25 rows: the cursor keeps its canvas line.
  EXPECT_EQ(RunKeys({Extended(kScanPgDn), Extended(kScanDown), Extended(kScanDown), Extended(kScanDown),
                     Extended(kScanDown), Extended(kScanDown)}),
            kScriptEnded);
  ASSERT_EQ(editor.cursorRow, 40);
  EXPECT_EQ(RunKeys({Extended(kScanAltM)}), kScriptEnded);
  EXPECT_EQ(editor.screenRows, 25);
  EXPECT_EQ(HeadlessDisplayRows(), 25);
  EXPECT_EQ(editor.cursorRow, 25);
  EXPECT_EQ(editor.topLine, 25);
  EXPECT_EQ(CursorLine(), 48);
  ExpectWindowFrom(25);

  // Twice with the cursor on rows 2 to 25 shows the same window again.
  std::vector<uint8_t> before = ScreenSnapshot();
  EXPECT_EQ(RunKeys({Extended(kScanAltM), Extended(kScanAltM)}), kScriptEnded);
  EXPECT_EQ(ScreenSnapshot(), before);

  // At the bottom of 50 rows the limit stops the scroll back at 177.
  UseFiftyRows();
  PlaceCursor(7, 50, 152);
  EXPECT_EQ(RunKeys({Extended(kScanAltM)}), kScriptEnded);
  EXPECT_EQ(editor.topLine, 177);
  EXPECT_EQ(editor.cursorRow, 25);
  EXPECT_EQ(CursorLine(), 200);
}

TEST_F(KeyBindingTest, AltMTo50RowsAt177ShowsTheSpareLineThenEmptyRows) {
  LabelEveryLine();
  PlaceCursor(1, 25, 177);
  EXPECT_EQ(RunKeys({Extended(kScanAltM)}), kScriptEnded);
  EXPECT_EQ(editor.topLine, 177);
  ExpectWindowFrom(177);  // lines 177 to 201 on rows 2 to 26, then nothing
  EXPECT_EQ(ScreenText(1, 27, 80), std::string(80, ' '));
  EXPECT_EQ(ScreenText(1, 50, 80), std::string(80, ' '));
}

TEST_F(KeyBindingTest, PageKeysReachOnlyThePagesObtained) {
  SetPageBlockLimitForTesting(3);
  StartEditor();
  ASSERT_EQ(pageStore.pageCount, 3);
  std::vector<uint8_t> intro = CanvasSnapshot();
  PlaceCursor(9, 7, 1);

  EXPECT_EQ(RunKeys({Extended(kScanAlt0)}), kScriptEnded);  // page 10 was never obtained
  EXPECT_EQ(editor.currentPage, 1);
  EXPECT_EQ(CanvasSnapshot(), intro);
  EXPECT_EQ(editor.cursorCol, 9);

  EXPECT_EQ(RunKeys({Extended(kScanAlt1 + 2)}), kScriptEnded);
  EXPECT_EQ(editor.currentPage, 3);
  EXPECT_EQ(CanvasText(2), std::string(80, ' '));  // a blank page, and the window shows it
  EXPECT_EQ(ScreenText(1, 3, 80), std::string(80, ' '));
  EXPECT_EQ(editor.cursorCol, 1);
  EXPECT_EQ(editor.cursorRow, 2);

  EXPECT_EQ(RunKeys({Extended(kScanAlt1)}), kScriptEnded);
  EXPECT_EQ(editor.currentPage, 1);
  EXPECT_EQ(CanvasSnapshot(), intro);
  EXPECT_EQ(ScreenText(1, 3, 10), CanvasText(2, 1, 10));
  EXPECT_EQ(editor.cursorCol, 9);
  EXPECT_EQ(editor.cursorRow, 7);
}

}  // namespace
