// What the editor shows when it opens: the intro page on the canvas window
// and the status line of the start state.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "harness.h"
#include "status/status.h"

namespace {

// Start-up reads ANSI.TAB from the current directory, so each test runs in
// an empty directory of its own.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumark-startup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    previousDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    EndEditor();
    std::filesystem::current_path(previousDir);
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  std::filesystem::path previousDir;
};

struct AttributeRun {
  int firstColumn, lastColumn;
  Attribute attribute;
};

struct IntroLineShown {
  int canvasLine;
  const char* text;
  std::vector<AttributeRun> runs;
};

// The intro as the user sees it: each text from column 1 and its colours by
// column (7 light grey, 8 dark grey, 13 light magenta, 15 white).
const IntroLineShown kIntroShown[] = {
    {2, "This is an ALPHA v0.2 of the Vellumark drawer",
     {{1, 11, 7}, {12, 16, 15}, {17, 18, 7}, {19, 19, 15}, {20, 20, 8}, {21, 21, 15}, {22, 45, 7}}},
    {4, "Aviable options are:", {{1, 20, 7}}},
    {6, "* Ctrl-X to exit", {{1, 1, 8}, {2, 8, 13}, {9, 16, 7}}},
    {7, "* Ctrl-1 to Ctrl-0 to swap between pages",
     {{1, 1, 8}, {2, 8, 13}, {9, 11, 7}, {12, 19, 13}, {20, 40, 7}}},
    {8, "* Ctrl-Y to delete a line", {{1, 1, 8}, {2, 8, 13}, {9, 25, 7}}},
    {9, "* Ctrl-L to insert a line", {{1, 1, 8}, {2, 8, 13}, {9, 25, 7}}},
    {10, "* Alt+F1 to Alt+F10 to change the char set from 1 to 10",
     {{1, 1, 8}, {2, 8, 13}, {9, 11, 7}, {12, 19, 13}, {20, 55, 7}}},
    {11, "* Ctrl+F1 to Ctrl+F5 to change the char set from 11 to 15",
     {{1, 1, 8}, {2, 9, 13}, {10, 12, 7}, {13, 20, 13}, {21, 57, 7}}},
    {12, "* F1 to F10 to write the special char of the set",
     {{1, 1, 8}, {2, 4, 13}, {5, 7, 7}, {8, 11, 13}, {12, 48, 7}}},
    {13, "* Alt+A to change color", {{1, 1, 8}, {2, 7, 13}, {8, 23, 7}}},
    {14, "* Alt+M to switch between 80x25 and 80x50",
     {{1, 1, 8}, {2, 7, 13}, {8, 26, 7}, {27, 31, 15}, {32, 36, 7}, {37, 41, 15}}},
    {15, "* Alt+C to clear the screen", {{1, 1, 8}, {2, 7, 13}, {8, 27, 7}}},
    {16, "* Ctrl+pgup/pgdn to change quickly the background color",
     {{1, 1, 8}, {2, 16, 13}, {17, 55, 7}}},
    {17, "* Ctrl+home/end to change quickly the foreground color",
     {{1, 1, 8}, {2, 15, 13}, {16, 54, 7}}},
    {18, "* del,ins,home,end,pgup,pgdown,tab,shift+tab,backspace are working",
     {{1, 1, 8}, {2, 66, 7}}},
};

TEST_F(StartUpTest, WindowShowsTheIntroPageCellByCell) {
  StartEditor();
  // Every other cell of rows 2 to 25 is blank: (32, 7).
  std::string expectedChars[26];
  std::vector<Attribute> expectedAttrs[26];
  for (int row = 2; row <= 25; ++row) {
    expectedChars[row] = std::string(80, ' ');
    expectedAttrs[row] = std::vector<Attribute>(80, 7);
  }
  for (const IntroLineShown& line : kIntroShown) {
    int row = line.canvasLine + 1;  // topLine 1: canvas line L on row L + 1
    std::string text = line.text;
    expectedChars[row].replace(0, text.size(), text);
    ASSERT_EQ(line.runs.back().lastColumn, static_cast<int>(text.size())) << line.canvasLine;
    for (const AttributeRun& run : line.runs) {
      for (int x = run.firstColumn; x <= run.lastColumn; ++x) expectedAttrs[row][x - 1] = run.attribute;
    }
  }
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(ScreenText(1, row, 80), expectedChars[row]) << "row " << row;
    for (int x = 1; x <= 80; ++x) {
      EXPECT_EQ(ScreenAttr(x, row), expectedAttrs[row][x - 1]) << "row " << row << " column " << x;
    }
  }
  // The intro is page 1's drawing, not only a picture on the screen.
  EXPECT_EQ(CanvasCell(12, 2)[0], 'A');
  EXPECT_EQ(CanvasCell(12, 2)[1], 15);
  EXPECT_EQ(CanvasCell(1, 1)[0], 0);
  EXPECT_EQ(CanvasCell(1, 19)[0], 0);
}

TEST_F(StartUpTest, StatusLineShowsTheStartState) {
  StartEditor();
  // Columns 1 to 80 in groups of ten. Attributes: g 7, d 8, W 15, m 5.
  const std::string chars = std::string(" ( #1,  1,") + "  1 )     " + " Color   1" +
                            ":\xDA 2:\xBF 3:\xC0" + " 4:\xD9 5:\xC4 6" + ":\xB3 7:\xC3 8:\xB4" +
                            " 9:\xC1 10:\xC2 " + " set 1    ";
  const std::string attrs = std::string("gdggWggWWg") + "WWWgdggmmm" + "gggggggggd" + "dWgddWgddW" +
                            "gddWgddWgd" + "dWgddWgddW" + "gddWgdddWg" + "ggggWWgggg";
  ASSERT_EQ(chars.size(), 80u);
  ASSERT_EQ(attrs.size(), 80u);
  EXPECT_EQ(ScreenText(1, 1, 80), chars);
  for (int x = 1; x <= 80; ++x) {
    char code = attrs[x - 1];
    Attribute expected = code == 'g' ? 7 : code == 'd' ? 8 : code == 'W' ? 15 : 5;
    EXPECT_EQ(ScreenAttr(x, 1), expected) << "column " << x;
  }
  EXPECT_EQ(editor.screenRows, 25);
  EXPECT_EQ(editor.insertMode, 0);
  EXPECT_EQ(editor.lastKey, 0);
}

TEST_F(StartUpTest, AnsiTabInTheCurrentDirectoryReplacesTheSetsItCovers) {
  {
    std::ofstream file("ANSI.TAB", std::ios::binary);
    file << "ABCDEFGHIJ\r\nignored";
  }
  StartEditor();
  const int characterColumns[] = {32, 36, 40, 44, 48, 52, 56, 60, 64, 69};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(ScreenChar(characterColumns[k], 1), 'A' + k) << k;
  // Set 1 was not covered by the line and keeps its built-in characters.
  EXPECT_EQ(std::memcmp(charSetTable.bytes + 10, DefaultCharSets.bytes + 10, 150), 0);
}

}  // namespace
