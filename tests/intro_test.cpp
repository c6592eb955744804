// The colour markup and the writing of its cells into the canvas.
#include <gtest/gtest.h>

#include <cstring>

#include "case_names.h"
#include "harness.h"
#include "intro/intro.h"

namespace {

// Checks ParseMarkup, which turns a text with ! commands into cells, and WriteCanvasCells, which
// puts such cells into the canvas. The two sides order a cell differently: cell text has the
// attribute before the character, a canvas cell has the character at [0] and the attribute at [1].
// Bytes builds the texts from numbers, so that attributes, counts and zero bytes can stand beside
// letters.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

struct MarkupCase {
  const char* name;
  std::string markup;
  std::string cells;
};

class MarkupCommandTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupCommandTest, ParseMarkupFollowsTheEscapeCommands) {
  EXPECT_EQ(ParseMarkup(GetParam().markup), GetParam().cells);
}

// In "!Ahi" the h is taken as the attribute, 0x68, so only the i becomes a cell. In "x!Sy" the y
// is the character to repeat and the count is missing, so nothing is written for it.
const MarkupCase kMarkups[] = {
    {"plain letters in grey", "ab", Bytes({7, 'a', 7, 'b'})},
    {"A sets the attribute", Bytes({'!', 'A', 15, 'H', 'i'}), Bytes({15, 'H', 15, 'i'})},
    {"A takes any byte, a letter too", "!Ahi", Bytes({0x68, 'i'})},
    {"U writes a literal !", "!U!", Bytes({7, '!'})},
    {"U writes whatever follows", Bytes({'!', 'A', 2, '!', 'U', 'A'}), Bytes({2, 'A'})},
    {"S repeats", Bytes({'!', 'S', 'x', 3}), Bytes({7, 'x', 7, 'x', 7, 'x'})},
    {"S with count 0", Bytes({'!', 'S', 'x', 0, 'y'}), Bytes({7, 'y'})},
    {"a second ! leaves the escape open", Bytes({'!', '!', 'A', 9, 'z'}), Bytes({9, 'z'})},
    {"an unknown letter swallows letters", "!Zabc", ""},
    {"lower case is no command", Bytes({'!', 'a', 'A', 12, 'q'}), Bytes({12, 'q'})},
    {"the escape closes after a command", Bytes({'!', 'A', 4, 'A'}), Bytes({4, 'A'})},
    {"a trailing ! is dropped", "abc!", Bytes({7, 'a', 7, 'b', 7, 'c'})},
    {"empty", "", ""},
    {"A without its byte", "x!A", Bytes({7, 'x'})},
    {"U without its byte", "x!U", Bytes({7, 'x'})},
    {"S without its count", "x!Sy", Bytes({7, 'x'})},
};
INSTANTIATE_TEST_SUITE_P(Commands, MarkupCommandTest, ::testing::ValuesIn(kMarkups), NameOfCase());

TEST(MarkupTest, OutputStopsAt255BytesMidPair) {
  // 130 letters: 127 whole pairs and the attribute of the 128th.
  CellText cells = ParseMarkup(std::string(130, 'q'));
  // Even indexes hold attributes and odd ones characters, so the last byte, 254, is an attribute
  // whose character was cut off.
  ASSERT_EQ(cells.size(), 255u);
  EXPECT_EQ(cells[253], 'q');
  EXPECT_EQ(cells[254], 7);

  // A repeat runs into the same limit.
  cells = ParseMarkup(Bytes({'!', 'A', 3, 'a', '!', 'S', '#', 200}));
  // Uncut, one 'a' and 200 '#' would take 201 * 2 = 402 bytes.
  ASSERT_EQ(cells.size(), 255u);
  EXPECT_EQ(cells.substr(0, 4), Bytes({3, 'a', 3, '#'}));
  EXPECT_EQ(cells[254], 3);

  // A markup text is a byte string of at most 255: nothing after it is read.
  std::string longMarkup = std::string(255, '!') + "U*";
  // Were the U at position 256 read, the open escape would write the '*' in grey.
  EXPECT_EQ(ParseMarkup(longMarkup), "");
}

TEST(MarkupTest, EveryColorCodeSetsItsAttributeAndStartsEachTextInGrey) {
  for (int k = 0; k < 16; ++k) {
    // Three bytes are just enough for "!A" and the attribute.
    EXPECT_EQ(MarkupColorCodes[k].size(), 3u) << k;
    EXPECT_EQ(ParseMarkup(MarkupColorCodes[k] + "x"), Bytes({k, 'x'})) << k;
  }
  ParseMarkup(MarkupColorCodes[12]);
  EXPECT_EQ(ParseMarkup("y"), Bytes({7, 'y'}));  // nothing carries over
}

class WriteCellsTest : public ::testing::Test {
 protected:
  // With the canvas zeroed, a cell that still reads 0 was not written; Pairs uses no zero byte.
  void SetUp() override { std::memset(&canvas, 0, sizeof canvas); }

  static CellText Pairs(int count) {
    CellText cells;
    for (int j = 0; j < count; ++j) {
      cells.push_back(static_cast<char>(0x10 + j));
      cells.push_back(static_cast<char>('0' + j));
    }
    return cells;
  }
};

TEST_F(WriteCellsTest, WritesWholePairsFromTheColumnAndCutsAtColumn80) {
  WriteCanvasCells(1, 5, Pairs(90));
  for (int x = 1; x <= 80; ++x) {
    ASSERT_EQ(CanvasCell(x, 5)[0], '0' + x - 1) << x;
    ASSERT_EQ(CanvasCell(x, 5)[1], 0x10 + x - 1) << x;
  }
  EXPECT_EQ(CanvasCell(1, 6)[0], 0);  // nothing ran on into the next line

  // Columns 75 to 80 take six of the ten pairs, '0' to '5'.
  WriteCanvasCells(75, 7, Pairs(10));
  EXPECT_EQ(CanvasCell(74, 7)[0], 0);
  EXPECT_EQ(CanvasCell(75, 7)[0], '0');
  EXPECT_EQ(CanvasCell(80, 7)[0], '5');
  EXPECT_EQ(CanvasCell(1, 8)[0], 0);

  // Pairs 1 to 3 would fall in columns -2, -1 and 0 and are dropped, not moved to the line before,
  // whose column 80 is checked last.
  WriteCanvasCells(-2, 9, Pairs(5));  // pairs 4 and 5 land in columns 1 and 2
  EXPECT_EQ(CanvasCell(1, 9)[0], '3');
  EXPECT_EQ(CanvasCell(2, 9)[0], '4');
  EXPECT_EQ(CanvasCell(3, 9)[0], 0);
  EXPECT_EQ(CanvasCell(80, 8)[0], 0);
}

TEST_F(WriteCellsTest, DropsAHalfPairAndLinesOutsideTheDrawing) {
  // The extra byte is an attribute without its character; neither byte of column 3 may change for
  // it.
  CellText cells = Pairs(2) + std::string(1, '\x4F');
  WriteCanvasCells(1, 3, cells);
  EXPECT_EQ(CanvasCell(2, 3)[0], '1');
  EXPECT_EQ(CanvasCell(3, 3)[0], 0);
  EXPECT_EQ(CanvasCell(3, 3)[1], 0);

  WriteCanvasCells(1, 201, Pairs(3));
  WriteCanvasCells(1, 0, Pairs(3));
  EXPECT_EQ(CanvasCell(1, kSpareLine)[0], 0);
}

}  // namespace
