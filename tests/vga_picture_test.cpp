// The VGA picture: every glyph class, the ninth dot, both fonts, blink and
// cursor phases, checked pixel for pixel against a picture built here dot by
// dot; and the drawing of changed cells only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/vga/font.h"
#include "console/vga/picture.h"
#include "harness.h"

namespace {

// The VGA's sixteen colours from their rule, not from the program's table:
// each channel 00h, AAh for the colour's bit, plus 55h for the intensity
// bit; brown is dark yellow with its green halved.
uint32_t ReferenceColor(int pcColor) {
  uint32_t intensity = (pcColor & 8) != 0 ? 0x55 : 0;
  uint32_t red = ((pcColor & 4) != 0 ? 0xAA : 0) + intensity;
  uint32_t green = ((pcColor & 2) != 0 ? 0xAA : 0) + intensity;
  uint32_t blue = ((pcColor & 1) != 0 ? 0xAA : 0) + intensity;
  if (pcColor == 6) green = 0x55;
  return 0xFF000000 | red << 16 | green << 8 | blue;
}

struct Screen {
  Cell cells[80 * 50] = {};
  void Put(int x, int y, uint8_t character, uint8_t attribute) {  // from 1
    cells[(y - 1) * 80 + x - 1] = {character, attribute};
  }
  void Write(int x, int y, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) Put(x + static_cast<int>(i), y, static_cast<uint8_t>(text[i]), attribute);
  }
};

struct View {
  int rows = 25;
  int cursorX = 0, cursorY = 0;  // from 1; 0: none
  bool blinkShown = true;
  bool cursorShown = true;
};

// One dot as the VGA's attribute controller makes it, asked of nothing
// but the font tables.
uint32_t ReferencePixel(const Screen& screen, const View& view, int px, int py) {
  int lines = 400 / view.rows;
  int column = px / 9, dot = px % 9;
  int row = py / lines, line = py % lines;
  uint8_t character = screen.cells[row * 80 + column].character;
  uint8_t attribute = screen.cells[row * 80 + column].attribute;
  uint32_t foreground = ReferenceColor(attribute % 16);
  uint32_t background = ReferenceColor((attribute / 16) % 8);
  bool cursorCell = view.cursorShown && column + 1 == view.cursorX && row + 1 == view.cursorY;
  int underline = view.rows == 25 ? 13 : 6;
  if (cursorCell && (line == underline || line == underline + 1)) return foreground;
  if (attribute >= 128 && !view.blinkShown) return background;
  uint8_t glyphRow = view.rows == 25 ? kVgaFont8x16[character][line] : kVgaFont8x8[character][line];
  int fontDot = dot;
  if (dot == 8) {
    if (character < 0xC0 || character > 0xDF) return background;
    fontDot = 7;
  }
  return (glyphRow >> (7 - fontDot)) % 2 == 1 ? foreground : background;
}

// A picture in its own memory, drawn from a fresh state.
struct Picture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kPictureWidth * kPictureHeight, 0x12345678);
  std::unique_ptr<PictureState> state = std::make_unique<PictureState>();
  std::vector<PictureRect> changed;

  void Draw(const Cell* screen, const View& view) {
    changed.clear();
    DrawPicture(screen, view.rows, view.cursorX, view.cursorY, view.blinkShown, view.cursorShown, *state,
                pixels.data(), changed);
  }
  uint32_t At(int px, int py) const { return pixels[static_cast<size_t>(py * kPictureWidth + px)]; }
};

// The first dot that differs from the reference, or "" when none does.
std::string FirstDifference(const Picture& picture, const Screen& screen, const View& view) {
  for (int py = 0; py < kPictureHeight; ++py) {
    for (int px = 0; px < kPictureWidth; ++px) {
      uint32_t expected = ReferencePixel(screen, view, px, py);
      if (picture.At(px, py) != expected) {
        char text[160];
        std::snprintf(text, sizeof text, "pixel (%d, %d), column %d row %d dot %d line %d: %08X, expected %08X",
                      px, py, px / 9 + 1, py / (400 / view.rows) + 1, px % 9, py % (400 / view.rows),
                      picture.At(px, py), expected);
        return text;
      }
    }
  }
  return "";
}

// Every character on the screen in turn, in attributes that run through
// all sixteen foregrounds and the eight backgrounds.
void FillWithEveryCharacter(Screen& screen, int rows) {
  for (int cell = 0; cell < rows * 80; ++cell) {
    auto attribute = static_cast<uint8_t>((cell % 16) | ((cell / 16) % 8) << 4);
    if (attribute % 16 == (attribute / 16) % 8) attribute ^= 0x0F;  // no ink in its own paper
    screen.cells[cell] = {static_cast<uint8_t>(cell), attribute};
  }
}

// The box characters across a row, so that the ninth dots must join them.
void FillWithLineDrawing(Screen& screen, int rows) {
  for (int x = 1; x <= 80; ++x) {
    screen.Put(x, 1, 0xC4, 0x1E);                              // ─ yellow on blue
    screen.Put(x, 2, 0xCD, 0x4F);                              // ═
    screen.Put(x, 3, static_cast<uint8_t>(0xB0 + x % 3), 0x2A);  // ░ ▒ ▓
    screen.Put(x, 4, static_cast<uint8_t>(0xC0 + (x - 1) % 32), 0x07);
    screen.Put(x, 5, static_cast<uint8_t>(0xB3 + (x - 1) % 13), 0x70);  // B3h-BFh: no ninth dot
    screen.Put(x, rows, 0xDB, 0x0C);                           // █ rows into a bar
  }
}

struct PictureCase {
  const char* name;
  View view;
  std::function<void(Screen&, int rows)> fill;
};

void Letters(Screen& screen, int) {
  screen.Write(1, 1, "Vellumark  ALPHA 0.2  The quick brown fox jumps over the lazy dog. 0123456789", 0x1F);
  screen.Write(3, 2, "HMWQ mwqg @#&% {}[]", 0x07);
  screen.Write(1, 25, "Page 1", 0x6E);  // brown paper
}

// The seven glyphs Uni2-VGA8 lacks, the three that code page 865 holds
// otherwise, and the blanks.
void SevenAndBlanks(Screen& screen, int) {
  const uint8_t characters[] = {0x10, 0x11, 0x9E, 0xA9, 0xEC, 0xEF, 0xF0, 0x00, 0xFF, 0x20, 0x9B, 0x9D, 0xAF};
  for (size_t i = 0; i < sizeof characters; ++i) {
    screen.Put(static_cast<int>(2 + 2 * i), 3, characters[i], 0x3E);
  }
}

void Blinking(Screen& screen, int) {
  screen.Write(1, 1, "steady", 0x0E);
  screen.Write(1, 2, "blinking", 0x8E);
  screen.Write(1, 3, "bright paper?", 0xF1);  // blinks, on light grey: never white paper
  screen.Write(1, 4, "\xDB\xC4\xC4", 0xCF);
}

void BrightPaper(Screen& screen, int rows) {
  for (int y = 1; y <= rows; y += 3) screen.Write(1, y, "F1h: blue on light grey, blinking \xDB\xB1\xC5\xC5", 0xF1);
}

void Typed(Screen& screen, int) {
  screen.Write(1, 1, "A cursor under a letter", 0x1E);
  screen.Write(1, 2, "\xC4\xC4\xC4", 0x1E);
}

View Rows(int rows) { return View{rows, 0, 0, true, true}; }
View Cursor(int rows, bool shown) { return View{rows, 3, 2, true, shown}; }
View Blink(bool shown) { return View{25, 0, 0, shown, true}; }

const PictureCase kPictureCases[] = {
    {"LettersAndDigits", Rows(25), Letters},
    {"EveryCharacter8x16", Rows(25), FillWithEveryCharacter},
    {"EveryCharacter8x8", Rows(50), FillWithEveryCharacter},
    {"LineDrawingNinthDot8x16", Rows(25), FillWithLineDrawing},
    {"LineDrawingNinthDot8x8", Rows(50), FillWithLineDrawing},
    {"GlyphsUni2Lacks8x8", Rows(50), SevenAndBlanks},
    {"GlyphsUni2Lacks8x16", Rows(25), SevenAndBlanks},
    {"BlinkShown", Blink(true), Blinking},
    {"BlinkHidden", Blink(false), Blinking},
    {"BrightBackgroundAttributeF1Shown", Blink(true), BrightPaper},
    {"BrightBackgroundAttributeF1Hidden", Blink(false), BrightPaper},
    {"CursorShown8x16", Cursor(25, true), Typed},
    {"CursorHidden8x16", Cursor(25, false), Typed},
    {"CursorShown8x8", Cursor(50, true), Typed},
    {"CursorHidden8x8", Cursor(50, false), Typed},
    {"CursorOnBlinkingHiddenCell", View{25, 2, 2, false, true}, Blinking},
    {"CursorOutsideTheScreen", View{25, 81, 26, true, true}, Typed},
};

class PictureMatchesReference : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureMatchesReference, DotForDot) {
  const PictureCase& param = GetParam();
  Screen screen;
  param.fill(screen, param.view.rows);
  Picture picture;
  picture.Draw(screen.cells, param.view);
  EXPECT_EQ(FirstDifference(picture, screen, param.view), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, PictureMatchesReference, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// A few dots stated outright, so that a fault shared by the picture and the
// reference above still shows.
TEST(PictureDots, NinthDotColoursAndCursorAsTheVgaShowsThem) {
  Screen screen;
  screen.Put(1, 1, 0xC4, 0x1E);  // ─ yellow on blue
  screen.Put(2, 1, 'H', 0x1E);
  screen.Put(3, 1, 0xDB, 0xF6);  // █ brown, blinking, on light grey
  screen.Put(4, 1, ' ', 0x6C);   // brown paper
  Picture picture;
  picture.Draw(screen.cells, View{25, 2, 1, true, true});
  constexpr uint32_t kYellow = 0xFFFFFF55, kBlue = 0xFF0000AA, kBrown = 0xFFAA5500, kLightGrey = 0xFFAAAAAA;
  int lineOfDash = -1;
  for (int line = 0; line < 16; ++line) {
    if (kVgaFont8x16[0xC4][line] == 0xFF) lineOfDash = line;
  }
  ASSERT_GE(lineOfDash, 0) << "─ has a full row in the 8x16 font";
  EXPECT_EQ(picture.At(8, lineOfDash), kYellow) << "─ reaches across the ninth dot";
  EXPECT_EQ(picture.At(9 + 8, 2), kBlue) << "H's ninth dot is paper";
  EXPECT_EQ(picture.At(9 + 8, 13), kYellow) << "the cursor covers all nine dots of line 13";
  EXPECT_EQ(picture.At(9 + 4, 15), kBlue) << "line 15 is below the cursor";
  EXPECT_EQ(picture.At(18 + 8, 5), kBrown) << "█ joins its neighbour in brown";
  EXPECT_EQ(picture.At(27 + 3, 3), kBrown) << "a brown background";

  picture.Draw(screen.cells, View{25, 2, 1, false, true});
  EXPECT_EQ(picture.At(18 + 3, 5), kLightGrey) << "F6h hidden shows light grey, not white";
}

// The 8x8 glyphs a font file is most likely to get wrong, drawn out: a font
// whose Unicode table borrows single lines for double ones, arrows for
// triangles or one Greek letter for another shows here.
struct GlyphCase {
  const char* name;
  uint8_t character;
  const char* lines[8];
};

const GlyphCase kEightByEightGlyphs[] = {
    {"DoubleHorizontal", 0xCD,
     {"........", "........", "########", "........", "########", "........", "........", "........"}},
    {"DoubleVertical", 0xBA,
     {"..##.##.", "..##.##.", "..##.##.", "..##.##.", "..##.##.", "..##.##.", "..##.##.", "..##.##."}},
    {"TriangleUp", 0x1E,
     {"........", "...##...", "..####..", ".######.", "########", "########", "........", "........"}},
    {"PointerRight", 0x10,
     {"#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#.......", "........"}},
    {"Sigma", 0xE5,
     {"........", "........", ".######.", "##.##...", "##.##...", "##.##...", ".###....", "........"}},
    {"IdenticalTo", 0xF0,
     {"........", "#######.", "........", "#######.", "........", "#######.", "........", "........"}},
};

class EightByEightGlyph : public testing::TestWithParam<GlyphCase> {};

TEST_P(EightByEightGlyph, IsTheVgaGlyph) {
  const GlyphCase& param = GetParam();
  for (int line = 0; line < 8; ++line) {
    std::string drawn;
    for (int dot = 0; dot < 8; ++dot) drawn += (kVgaFont8x8[param.character][line] & (0x80 >> dot)) != 0 ? '#' : '.';
    EXPECT_EQ(drawn, param.lines[line]) << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Font, EightByEightGlyph, testing::ValuesIn(kEightByEightGlyphs),
                         [](const testing::TestParamInfo<GlyphCase>& info) { return info.param.name; });

// ---- Changed cells only ----

class PictureChanges : public testing::Test {
 protected:
  void SetUp() override {
    Letters(screen, 25);
    picture.Draw(screen.cells, view);
  }
  std::string FromScratchDifference() {  // the picture equals a fresh draw of the screen
    return FirstDifference(picture, screen, view);
  }
  Screen screen;
  View view = Cursor(25, true);
  Picture picture;
};

TEST_F(PictureChanges, NothingChangedReportsNothing) {
  std::vector<uint32_t> before = picture.pixels;
  picture.Draw(screen.cells, view);
  EXPECT_TRUE(picture.changed.empty());
  EXPECT_EQ(picture.pixels, before);
}

TEST_F(PictureChanges, FirstDrawPaintsEveryRow) {
  Picture fresh;
  fresh.Draw(screen.cells, view);
  ASSERT_EQ(fresh.changed.size(), 25u);
  EXPECT_EQ(ChangedBytes(fresh.changed), kPictureBytes);
  EXPECT_EQ(FirstDifference(fresh, screen, view), "");
}

TEST_F(PictureChanges, OneTypedCellIsOneCellRectangle) {
  screen.Put(10, 5, 'A', 0x1E);
  picture.Draw(screen.cells, view);
  ASSERT_EQ(picture.changed.size(), 1u);
  const PictureRect& rect = picture.changed[0];
  EXPECT_EQ(rect.x, 81);
  EXPECT_EQ(rect.y, 64);
  EXPECT_EQ(rect.width, 9);
  EXPECT_EQ(rect.height, 16);
  EXPECT_EQ(ChangedBytes(picture.changed), 9u * 16 * 4);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, ARunOfCellsInARowIsOneRectangle) {
  screen.Write(20, 7, "abc", 0x07);
  screen.Put(30, 7, 'z', 0x07);
  screen.Put(20, 8, 'q', 0x07);
  picture.Draw(screen.cells, view);
  ASSERT_EQ(picture.changed.size(), 3u);
  EXPECT_EQ(picture.changed[0].x, 19 * 9);
  EXPECT_EQ(picture.changed[0].width, 27);
  EXPECT_EQ(picture.changed[1].x, 29 * 9);
  EXPECT_EQ(picture.changed[2].y, 7 * 16);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, CursorBlinkRepaintsOnlyItsCell) {
  view.cursorShown = false;
  picture.Draw(screen.cells, view);
  ASSERT_EQ(picture.changed.size(), 1u);
  EXPECT_EQ(picture.changed[0].x, 2 * 9);
  EXPECT_EQ(picture.changed[0].y, 16);
  EXPECT_EQ(FromScratchDifference(), "");

  view.cursorX = 40;  // moving while hidden shows nothing new
  picture.Draw(screen.cells, view);
  EXPECT_TRUE(picture.changed.empty());
  EXPECT_EQ(picture.state->cursorX, 0);
}

TEST_F(PictureChanges, CursorMoveRepaintsBothCells) {
  view.cursorX = 4;
  picture.Draw(screen.cells, view);
  ASSERT_EQ(picture.changed.size(), 1u) << "two neighbouring cells make one run";
  EXPECT_EQ(picture.changed[0].width, 18);
  EXPECT_EQ(picture.state->cursorX, 4);
  EXPECT_EQ(picture.state->cursorY, 2);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, BlinkPhaseRepaintsOnlyBlinkingCells) {
  view.blinkShown = false;
  picture.Draw(screen.cells, view);
  EXPECT_TRUE(picture.changed.empty()) << "no cell blinks yet";

  screen.Write(5, 10, "on", 0x8C);
  picture.Draw(screen.cells, view);
  ASSERT_EQ(picture.changed.size(), 1u);
  view.blinkShown = true;
  picture.Draw(screen.cells, view);
  ASSERT_EQ(picture.changed.size(), 1u);
  EXPECT_EQ(picture.changed[0].x, 4 * 9);
  EXPECT_EQ(picture.changed[0].width, 18);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, RowChangeRepaintsEverything) {
  view.rows = 50;
  picture.Draw(screen.cells, view);
  ASSERT_EQ(picture.changed.size(), 50u);
  EXPECT_EQ(picture.changed[49].y, 49 * 8);
  EXPECT_EQ(picture.changed[49].height, 8);
  EXPECT_EQ(FromScratchDifference(), "");

  view.rows = 25;
  picture.Draw(screen.cells, view);
  EXPECT_EQ(picture.changed.size(), 25u);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, RedrawAllPaintsOverAnyContents) {
  std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF00FF00);
  picture.state->redrawAll = true;
  picture.Draw(screen.cells, view);
  EXPECT_EQ(picture.changed.size(), 25u);
  EXPECT_EQ(FromScratchDifference(), "");
}

// The editor's own screens: what one typed key changes in the picture.
TEST(PictureOfTheEditor, StartUpScreenMatchesReference) {
  StartEditor();
  Screen screen;
  std::copy(TextScreen, TextScreen + kScreenCells, screen.cells);
  View view{25, HeadlessCursorX(), HeadlessCursorY(), true, true};
  Picture picture;
  picture.Draw(screen.cells, view);
  EXPECT_EQ(FirstDifference(picture, screen, view), "");
  EndEditor();
}

TEST(PictureOfTheEditor, ATypedKeyChangesUnderFourKilobytes) {
  StartEditor();
  Picture picture;
  picture.Draw(TextScreen, View{25, HeadlessCursorX(), HeadlessCursorY(), true, true});
  ASSERT_EQ(RunText("A"), kScriptEnded);
  picture.Draw(TextScreen, View{25, HeadlessCursorX(), HeadlessCursorY(), true, true});
  size_t bytes = ChangedBytes(picture.changed);
  EXPECT_GT(bytes, 9u * 16 * 4) << "the character and the status line's column";
  EXPECT_LT(bytes, 4096u);
  EndEditor();
}

}  // namespace

// The blink phases from the frame number, at the VGA's 70 Hz: the cursor
// 8 frames on and 8 off (114 ms), blinking characters 16 and 16 (228 ms).
struct BlinkRow {
  int64_t frame;
  bool charactersShown;
  bool cursorShown;
  int64_t nextChange;
};

TEST(PictureBlink, PhasesFollowTheVgaFrameCount) {
  const BlinkRow rows[] = {
      {0, true, true, 8},     {7, true, true, 8},     {8, true, false, 16},   {15, true, false, 16},
      {16, false, true, 24},  {23, false, true, 24},  {24, false, false, 32}, {31, false, false, 32},
      {32, true, true, 40},   {70, true, true, 72},    {1000, true, false, 1008},
  };
  for (const BlinkRow& row : rows) {
    BlinkPhases phases = BlinkPhasesAt(row.frame);
    EXPECT_EQ(phases.charactersShown, row.charactersShown) << "frame " << row.frame;
    EXPECT_EQ(phases.cursorShown, row.cursorShown) << "frame " << row.frame;
    EXPECT_EQ(NextBlinkChangeFrame(row.frame), row.nextChange) << "frame " << row.frame;
  }
}

