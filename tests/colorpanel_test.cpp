// The colour chooser: where the panel goes, how it slides, what the keys do
// to the colour, and that the six rows come back exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "colorpanel/colorpanel.h"
#include "case_names.h"
#include "harness.h"

namespace {


using PanelRows = std::array<uint8_t, kPanelBytes>;

const uint8_t* ImageCell(int k, int column) {
  return ColorPanelImage.data() + ScreenOffset(column, k);
}
bool ImageCellIsTransparent(int k, int column) {
  return ImageCell(k, column)[0] == 255 && ImageCell(k, column)[1] == 0;
}

class ColorPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartBlankScreen();
    SetStartValues();
    SetRows(25);
  }
  void TearDown() override {
    HeadlessOnKeyTaken(nullptr);
    HeadlessOnFrame(nullptr);
    FailSavedAreaRequestsForTesting(false);
  }

  // Every cell differs from its neighbours, and whole columns hold the
  // bytes a transparent copy skips: character 255 in columns 1, 5, 10, ...
  // and attribute 255 in columns 7, 14, ... (column 70 holds both).
  static void SetRows(int rows) {
    if (rows == 50) SetMode80x50();
    editor.screenRows = static_cast<uint8_t>(rows);
    for (int y = 2; y <= 50; ++y) {
      for (int x = 1; x <= kColumns; ++x) {
        uint8_t* cell = ScreenBytesAt(x, y);
        cell[0] = (x % 5 == 0 || x == 1) ? 255 : static_cast<uint8_t>('!' + (x * 7 + y * 13) % 90);
        cell[1] = (x % 7 == 0) ? 255 : static_cast<uint8_t>(1 + (x * 5 + y * 3) % 254);
      }
    }
  }

  static PanelRows RowsAt(int base) {
    PanelRows rows;
    std::memcpy(rows.data(), ScreenBytesAt(1, base + 1), kPanelBytes);
    return rows;
  }

  // Screen columns first..last show the image moved right by shift columns
  // (image column x - shift at screen column x), its transparent cells
  // showing the saved cells; every other column shows its saved cell.
  static PanelRows PanelOver(const PanelRows& saved, int first, int last, int shift) {
    PanelRows expected = saved;
    for (int k = 1; k <= kPanelRows; ++k) {
      for (int x = first; x <= last; ++x) {
        int imageColumn = x - shift;
        if (ImageCellIsTransparent(k, imageColumn)) continue;
        std::memcpy(expected.data() + ScreenOffset(x, k), ImageCell(k, imageColumn), 2);
      }
    }
    return expected;
  }

  static int Run(bool animate) {
    return HeadlessRun([animate] { ChooseColorAnimated(animate); return 0; });
  }
};

// Reports the first differing cell of two copies of the six rows.
::testing::AssertionResult SameRows(const PanelRows& actual, const PanelRows& expected) {
  for (int offset = 0; offset < kPanelBytes; offset += 2) {
    if (actual[offset] != expected[offset] || actual[offset + 1] != expected[offset + 1]) {
      return ::testing::AssertionFailure()
             << "panel row " << offset / 160 + 1 << " column " << (offset % 160) / 2 + 1
             << ": (" << int(actual[offset]) << "," << int(actual[offset + 1]) << ") expected ("
             << int(expected[offset]) << "," << int(expected[offset + 1]) << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The image itself, checked against the panel's description rather than
// against its own rows.
TEST(ColorPanelImageTest, HoldsTheLabelsSamplesTitleAndTransparentEdges) {
  for (int k = 1; k <= kPanelRows; ++k) EXPECT_TRUE(ImageCellIsTransparent(k, 80)) << "row " << k;
  const int transparentLeft[] = {4, 2, 1, 1, 0, 5};
  const int firstTransparentRight[] = {76, 78, 79, 79, 80, 75};
  for (int k = 1; k <= kPanelRows; ++k) {
    for (int x = 1; x <= kColumns; ++x) {
      bool transparent = x <= transparentLeft[k - 1] || x >= firstTransparentRight[k - 1];
      EXPECT_EQ(ImageCellIsTransparent(k, x), transparent) << "row " << k << " column " << x;
      // The two tests the slides use select the same cells.
      EXPECT_EQ(ImageCell(k, x)[0] == 255, ImageCell(k, x)[1] == 0) << k << "," << x;
    }
  }
  const char kTitle[] = "choose foreground color";
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(ImageCell(1, 28 + i)[0], kTitle[i]);
    EXPECT_EQ(ImageCell(1, 28 + i)[1], 15);
  }
  const char kLabels[] = "0123456789ABCDEF";
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(ImageCell(3, 11 + 4 * n)[0], kLabels[n]);
    EXPECT_EQ(ImageCell(3, 11 + 4 * n)[1], 15);
    for (int x = 10 + 4 * n; x <= 12 + 4 * n; ++x) {
      int attribute = n == 0 ? 15 : n < 8 ? n * 16 : n;
      EXPECT_EQ(ImageCell(4, x)[0], n < 8 ? 0x20 : 0xDB) << "sample " << n;
      EXPECT_EQ(ImageCell(4, x)[1], attribute) << "sample " << n;
    }
  }
  EXPECT_EQ(ImageCell(5, 1)[0], 0xDC);  // the one visible cell in image column 1
  EXPECT_EQ(ImageCell(6, 74)[0], 0xDF);
}

// Every byte, as the rows above describe them in part.
TEST(ColorPanelImageTest, IsTheImageItWasDrawnAs) {
  EXPECT_EQ(ImageChecksum(ColorPanelImage), 0xE3BF88A0u);
}

struct PlacementCase {
  const char* name;
  int screenRows;
  int cursorRow;
  int base;  // rows base + 1 to base + 6 are covered
};

class PanelPlacementTest : public ColorPanelTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PanelPlacementTest, PanelGoesOnTheSideAwayFromTheCursor) {
  const PlacementCase& c = GetParam();
  SetRows(c.screenRows);
  editor.cursorRow = static_cast<int16_t>(c.cursorRow);
  std::vector<uint8_t> before(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes);
  int firstChangedRow = 0, lastChangedRow = 0;
  HeadlessOnKeyTaken([&] {
    if (firstChangedRow != 0) return;
    for (int y = 2; y <= c.screenRows; ++y) {
      if (std::memcmp(before.data() + ScreenOffset(1, y), ScreenBytesAt(1, y),
                      kRowBytes) != 0) {
        if (firstChangedRow == 0) firstChangedRow = y;
        lastChangedRow = y;
      }
    }
  });
  QueueKeys({Plain(kKeyEnter), Plain(kKeyEnter)});
  ASSERT_EQ(Run(true), 0);
  EXPECT_EQ(firstChangedRow, c.base + 1);
  EXPECT_EQ(lastChangedRow, c.base + 6);
}

const PlacementCase kPlacements[] = {
    {"25 rows, cursor on row 2", 25, 2, 16},  {"25 rows, cursor on row 11", 25, 11, 16},
    {"25 rows, cursor on row 12", 25, 12, 3}, {"25 rows, cursor on row 25", 25, 25, 3},
    {"50 rows, cursor on row 2", 50, 2, 41},  {"50 rows, cursor on row 24", 50, 24, 41},
    {"50 rows, cursor on row 25", 50, 25, 3}, {"50 rows, cursor on row 50", 50, 50, 3},
};
INSTANTIATE_TEST_SUITE_P(Rows, PanelPlacementTest, ::testing::ValuesIn(kPlacements), NameOfCase());

// One frame of a slide: the panel covers screen columns first..last, moved
// right by shift; all other columns show their saved cells, except the
// column `unchecked` (0: none).
struct Frame {
  int first, last, shift;
  int unchecked = 0;
};

std::vector<Frame> BottomSlideIn() {
  std::vector<Frame> frames;
  for (int w = 2; w <= 80; w += 2) frames.push_back({1, w, w - 80});
  return frames;
}
std::vector<Frame> TopSlideIn() {
  std::vector<Frame> frames;
  for (int w = 0; w <= 78; w += 2) frames.push_back({80 - w, 80, 79 - w});
  return frames;  // the last step, one column to the final place, has no wait
}
// At width 78 the cell right of the panel still shows it for that frame:
// columns are put back only from width 76 on.
std::vector<Frame> BottomSlideOut() {
  std::vector<Frame> frames;
  for (int w = 80; w >= 0; w -= 2) frames.push_back({1, w, w - 80, w == 78 ? 79 : 0});
  return frames;
}
// The first step (width 79, no wait) puts back column 1, the second column
// 2, and the last step column 80 as well.
std::vector<Frame> TopSlideOut() {
  std::vector<Frame> frames{{3, 80, 1}};
  for (int w = 76; w >= 2; w -= 2) frames.push_back({80 - w, 80, 79 - w});
  frames.push_back({1, 0, 0});
  return frames;
}

struct SlideCase {
  const char* name;
  int cursorRow;
  std::vector<Frame> in;
  std::vector<Frame> out;
};

class PanelSlideTest : public ColorPanelTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(PanelSlideTest, EachSlideStepWaitsForOneFrameAndShowsThePanelMoved) {
  const SlideCase& c = GetParam();
  editor.cursorRow = static_cast<int16_t>(c.cursorRow);
  int base = c.cursorRow < 12 ? 16 : 3;
  PanelRows saved = RowsAt(base);
  std::vector<PanelRows> frames;
  HeadlessOnFrame([&] { frames.push_back(RowsAt(base)); });
  int waitsAtFirstKey = -1;
  PanelRows atFirstKey{};
  HeadlessOnKeyTaken([&] {
    if (waitsAtFirstKey >= 0) return;
    waitsAtFirstKey = HeadlessFrameWaits();
    atFirstKey = RowsAt(base);
  });
  QueueKeys({Plain(kKeyEnter), Plain(kKeyEnter)});
  ASSERT_EQ(HeadlessRun([] { ChooseColor(); return 0; }), 0);

  ASSERT_EQ(waitsAtFirstKey, static_cast<int>(c.in.size()));
  ASSERT_EQ(HeadlessFrameWaits() - waitsAtFirstKey, static_cast<int>(c.out.size()));
  for (size_t i = 0; i < c.in.size(); ++i) {
    const Frame& f = c.in[i];
    EXPECT_TRUE(SameRows(frames[i], PanelOver(saved, f.first, f.last, f.shift))) << "slide-in frame " << i;
  }
  for (size_t i = 0; i < c.out.size(); ++i) {
    const Frame& f = c.out[i];
    PanelRows expected = PanelOver(saved, f.first, f.last, f.shift);
    PanelRows actual = frames[c.in.size() + i];
    for (int k = 1; f.unchecked != 0 && k <= kPanelRows; ++k) {
      int offset = ScreenOffset(f.unchecked, k);
      std::memcpy(actual.data() + offset, expected.data() + offset, 2);
    }
    EXPECT_TRUE(SameRows(actual, expected)) << "slide-out frame " << i;
  }

  // Standing in place: the whole image over the saved rows, with the
  // markers at the foreground (7) bracketing its label.
  PanelRows standing = PanelOver(saved, 1, 80, 0);
  uint8_t openMarker[] = {'[', 15}, closeMarker[] = {']', 15};
  std::memcpy(standing.data() + ScreenOffset(38, 3), openMarker, 2);
  std::memcpy(standing.data() + ScreenOffset(40, 3), closeMarker, 2);
  EXPECT_TRUE(SameRows(atFirstKey, standing));
}

const SlideCase kSlides[] = {
    {"bottom", 2, BottomSlideIn(), BottomSlideOut()},
    {"top", 20, TopSlideIn(), TopSlideOut()},
};
INSTANTIATE_TEST_SUITE_P(Placements, PanelSlideTest, ::testing::ValuesIn(kSlides), NameOfCase());

TEST_F(ColorPanelTest, WithoutTheSlideThePanelIsOneCopyAndItsTransparentCellsShowBlack) {
  PanelRows saved = RowsAt(16);
  PanelRows atFirstKey{};
  HeadlessOnKeyTaken([&] { atFirstKey = RowsAt(16); });
  QueueKeys({Plain(kKeyEnter)});
  EXPECT_EQ(Run(false), kScriptEnded);  // stopped in the background phase
  EXPECT_EQ(HeadlessFrameWaits(), 0);
  for (int k = 1; k <= kPanelRows; ++k) {
    for (int x = 1; x <= kColumns; ++x) {
      const uint8_t* shown = atFirstKey.data() + ScreenOffset(x, k);
      if (k == 3 && (x == 38 || x == 40)) continue;  // the markers
      if (ImageCellIsTransparent(k, x)) {
        EXPECT_EQ(shown[0], saved[ScreenOffset(x, k)]) << k << "," << x;
        EXPECT_EQ(shown[1], 0) << k << "," << x;
      } else {
        EXPECT_EQ(shown[0], ImageCell(k, x)[0]) << k << "," << x;
        EXPECT_EQ(shown[1], ImageCell(k, x)[1]) << k << "," << x;
      }
    }
  }
}

struct RestoreCase {
  const char* name;
  int screenRows;
  int cursorRow;
  bool animate;
};

class PanelRestoreTest : public ColorPanelTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(PanelRestoreTest, TheScreenUnderThePanelComesBackByteForByte) {
  const RestoreCase& c = GetParam();
  SetRows(c.screenRows);
  editor.cursorRow = static_cast<int16_t>(c.cursorRow);
  SetCursorPos(9, static_cast<uint8_t>(c.cursorRow));
  std::vector<uint8_t> before(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes);
  QueueKeys({Extended(kScanRight), Extended(kScanLeft), Extended(kScanLeft), Plain(kKeyEnter),
             Extended(kScanRight), Plain('5')});
  ASSERT_EQ(Run(c.animate), 0);
  // Row 1 is the status line, redrawn with the new colour.
  EXPECT_EQ(std::memcmp(before.data() + kRowBytes, ScreenBytesAt(1, 2), kScreenBytes - kRowBytes), 0);
  EXPECT_EQ(HeadlessCursorX(), 9);
  EXPECT_EQ(HeadlessCursorY(), c.cursorRow);
  EXPECT_EQ(editor.color, 0x56);
}

const RestoreCase kRestores[] = {
    {"bottom of 25 rows, sliding", 25, 2, true},  {"bottom of 25 rows, in one copy", 25, 2, false},
    {"top of 25 rows, sliding", 25, 20, true},    {"top of 25 rows, in one copy", 25, 20, false},
    {"bottom of 50 rows, sliding", 50, 10, true}, {"bottom of 50 rows, in one copy", 50, 10, false},
    {"top of 50 rows, sliding", 50, 40, true},    {"top of 50 rows, in one copy", 50, 40, false},
};
INSTANTIATE_TEST_SUITE_P(Placements, PanelRestoreTest, ::testing::ValuesIn(kRestores), NameOfCase());

struct ChooserKeyCase {
  const char* name;
  int color;
  std::vector<Key> keys;
  int expectedColor;
  uint8_t expectedLastKey;
};

class ChooserKeyTest : public ColorPanelTest, public ::testing::WithParamInterface<ChooserKeyCase> {};

TEST_P(ChooserKeyTest, KeysPickForegroundThenBackground) {
  const ChooserKeyCase& c = GetParam();
  editor.color = static_cast<int16_t>(c.color);
  QueueKeys(c.keys);
  QueueKeys({Plain('z')});  // must still be waiting afterwards
  ASSERT_EQ(Run(false), 0);
  EXPECT_EQ(editor.color, c.expectedColor);
  EXPECT_EQ(editor.lastKey, c.expectedLastKey);
  EXPECT_EQ(HeadlessKeysLeft(), 1u);
}

const ChooserKeyCase kChooserKeys[] = {
    {"Right at 15 stays 15 and Left at 0 stays 0", 0x1F,
     {Extended(kScanRight), Plain(kKeyEnter), Extended(kScanLeft), Extended(kScanLeft), Plain(kKeyEnter)},
     0x0F, kKeyEnter},
    {"Left, Enter, Right, Esc", 0x70,
     {Extended(kScanLeft), Plain(kKeyEnter), Extended(kScanRight), Plain(kKeyEsc)}, 0x80, kKeyEsc},
    {"Esc is no cancel: the arrows' changes stay", 0x07,
     {Extended(kScanRight), Extended(kScanRight), Plain(kKeyEsc), Plain(kKeyEsc)}, 0x09, kKeyEsc},
    {"a letter ends its phase at once, in either case", 0x07, {Plain('a'), Plain('A')}, 0xAA, 'A'},
    {"F and f pick 15", 0x07, {Plain('F'), Plain('f')}, 0xFF, 'f'},
    {"a digit ends its phase at once", 0x34,
     {Extended(kScanRight), Plain('9'), Extended(kScanLeft), Extended(kScanLeft), Plain('7')}, 0x79, '7'},
    {"other bytes and scan codes are ignored", 0x12,
     {Plain('x'), Extended(kScanUp), Plain('G'), Plain(kKeyEnter + 1), Plain('c'), Plain('0')}, 0x0C, '0'},
    {"Enter twice keeps the colour", 0xE5, {Plain(kKeyEnter), Plain(kKeyEnter)}, 0xE5, kKeyEnter},
};
INSTANTIATE_TEST_SUITE_P(Keys, ChooserKeyTest, ::testing::ValuesIn(kChooserKeys), NameOfCase());

TEST_F(ColorPanelTest, EveryChangeShowsAtOnceOnTheStatusLineAndTheMarkers) {
  editor.color = 0x07;
  struct AtRead {
    int color;
    uint8_t statusAttribute;
    PanelRows rows;
  };
  std::vector<AtRead> reads;
  HeadlessOnKeyTaken([&] {
    reads.push_back({editor.color, ScreenAttr(22, 1), RowsAt(16)});
  });
  QueueKeys({Extended(kScanRight), Plain(kKeyEnter), Extended(kScanRight), Plain(kKeyEnter)});
  ASSERT_EQ(Run(true), 0);
  ASSERT_EQ(reads.size(), 4u);
  const int colorAtRead[] = {0x07, 0x08, 0x08, 0x18};
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].color, colorAtRead[i]) << "read " << i;
    EXPECT_EQ(reads[i].statusAttribute, colorAtRead[i]) << "read " << i;  // the "Color" sample
  }
  auto cell = [](const PanelRows& rows, int x, int k) { return rows.data() + ScreenOffset(x, k); };
  // Foreground 7 marked, then 8 after Right; the old markers cleared.
  EXPECT_EQ(cell(reads[0].rows, 38, 3)[0], '[');
  EXPECT_EQ(cell(reads[0].rows, 40, 3)[0], ']');
  EXPECT_EQ(cell(reads[1].rows, 38, 3)[0], ' ');
  EXPECT_EQ(cell(reads[1].rows, 40, 3)[0], ' ');
  EXPECT_EQ(cell(reads[1].rows, 42, 3)[0], '[');
  EXPECT_EQ(cell(reads[1].rows, 44, 3)[0], ']');
  EXPECT_EQ(cell(reads[1].rows, 44, 3)[1], 15);

  // The background phase: its title, "tpy" in foreground 8 on backgrounds
  // 8 to 15, samples 0 to 7 as they were, and only background 0 marked.
  const PanelRows& background = reads[2].rows;
  const char kTitle[] = "choose background color";
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(cell(background, 28 + i, 1)[0], kTitle[i]);
    EXPECT_EQ(cell(background, 28 + i, 1)[1], 15);
  }
  for (int n = 0; n < 16; ++n) {
    for (int i = 0; i < 3; ++i) {
      const uint8_t* sample = cell(background, 10 + 4 * n + i, 4);
      if (n >= 8) {
        EXPECT_EQ(sample[0], "tpy"[i]) << "sample " << n;
        EXPECT_EQ(sample[1], n * 16 + 8) << "sample " << n;
      } else {
        EXPECT_EQ(sample[0], ImageCell(4, 10 + 4 * n + i)[0]) << "sample " << n;
        EXPECT_EQ(sample[1], ImageCell(4, 10 + 4 * n + i)[1]) << "sample " << n;
      }
    }
    EXPECT_EQ(cell(background, 10 + 4 * n, 3)[0], n == 0 ? '[' : ' ') << "colour " << n;
    EXPECT_EQ(cell(background, 12 + 4 * n, 3)[0], n == 0 ? ']' : ' ') << "colour " << n;
  }
  EXPECT_EQ(cell(reads[3].rows, 10, 3)[0], ' ');
  EXPECT_EQ(cell(reads[3].rows, 14, 3)[0], '[');
}

TEST_F(ColorPanelTest, NoRoomForTheSavedAreaIsTheOutOfMemoryRunTimeError) {
  FailSavedAreaRequestsForTesting(true);
  std::vector<uint8_t> before(ScreenBytesAt(1, 1), ScreenBytesAt(1, 1) + kScreenBytes);
  QueueKeys({Plain(kKeyEnter), Plain(kKeyEnter)});
  ::testing::internal::CaptureStderr();
  int code = HeadlessRun([] { ChooseColor(); return 0; });
  std::string errorOutput = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 203);
  EXPECT_NE(errorOutput.find("203"), std::string::npos) << errorOutput;
  EXPECT_NE(errorOutput.find("out of memory"), std::string::npos) << errorOutput;
  EXPECT_EQ(std::count(errorOutput.begin(), errorOutput.end(), '\n'), 1) << errorOutput;
  EXPECT_EQ(std::memcmp(before.data(), ScreenBytesAt(1, 1), kScreenBytes), 0);
  EXPECT_EQ(HeadlessKeysLeft(), 2u);
}

// Alt+A through the edit loop: the key that closed the chooser is dropped,
// and the loop carries on over the screen the chooser put back.
TEST(ColorPanelLoopTest, AltAPicksTheColourAndTheClosingKeyIsNotTyped) {
  StartEditor();
  ASSERT_EQ(RunKeys({Extended(kScanRight)}), kScriptEnded);
  std::vector<uint8_t> before(ScreenBytesAt(1, 2), ScreenBytesAt(1, 1) + kScreenBytes);
  std::vector<uint8_t> canvasBefore(canvas.bytes, canvas.bytes + sizeof canvas.bytes);
  // "5" ends the foreground phase and "1" the background phase; were the
  // "1" handed on, it would be typed at the cursor.
  EXPECT_EQ(RunKeys({Extended(kScanAltA), Plain('5'), Plain('1')}), kScriptEnded);
  EXPECT_EQ(editor.color, 0x15);
  EXPECT_EQ(editor.cursorCol, 2);
  EXPECT_EQ(std::memcmp(canvas.bytes, canvasBefore.data(), sizeof canvas.bytes), 0);
  EXPECT_EQ(std::memcmp(ScreenBytesAt(1, 2), before.data(), before.size()), 0);
  EXPECT_EQ(ScreenAttr(22, 1), 0x15);  // the status line's colour sample
  EndEditor();
}

}  // namespace
