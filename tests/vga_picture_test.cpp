// The VGA picture: every code in every colour, the ninth dot, both fonts,
// blink and cursor phases, checked pixel for pixel against the VGA's picture
// drawn dot by dot from the BIOS image's own tables; glyphs stated row by
// row; and the drawing of changed cells only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/vga/font.h"
#include "console/vga/picture.h"
#include "harness.h"
#include "vga_reference.h"

namespace {

struct Screen {
  uint8_t bytes[8000] = {};
  void Put(int x, int y, uint8_t character, uint8_t attribute) {  // from 1
    bytes[((y - 1) * 80 + x - 1) * 2] = character;
    bytes[((y - 1) * 80 + x - 1) * 2 + 1] = attribute;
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

// One dot of the hardware's picture, from the BIOS image's own tables.
uint32_t ReferencePixel(const Screen& screen, const View& view, int px, int py) {
  return ReferenceDot({screen.bytes, view.rows, view.cursorX, view.cursorY, view.blinkShown, view.cursorShown},
                      px, py);
}

// A picture in its own memory, drawn from a fresh state.
struct Picture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kPictureWidth * kPictureHeight, 0x12345678);
  std::unique_ptr<PictureState> state = std::make_unique<PictureState>();
  std::vector<PictureRect> changed;

  // screen: video memory written byte by byte, in the layout the picture
  // reads as cells.
  void Draw(const uint8_t* screen, const View& view) {
    changed.clear();
    DrawPicture(reinterpret_cast<const Cell*>(screen), view.rows, view.cursorX, view.cursorY, view.blinkShown, view.cursorShown, *state,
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
    screen.bytes[cell * 2] = static_cast<uint8_t>(cell);
    screen.bytes[cell * 2 + 1] = attribute;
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

// Glyphs that other fonts draw differently (the arrows and triangles, a few
// Greek and mathematical signs, the three where code pages 865 and 437
// part), and the blanks.
void OftenBorrowedAndBlanks(Screen& screen, int) {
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
    {"OftenBorrowedGlyphs8x8", Rows(50), OftenBorrowedAndBlanks},
    {"OftenBorrowedGlyphs8x16", Rows(25), OftenBorrowedAndBlanks},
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
  picture.Draw(screen.bytes, param.view);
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
  picture.Draw(screen.bytes, View{25, 2, 1, true, true});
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

  picture.Draw(screen.bytes, View{25, 2, 1, false, true});
  EXPECT_EQ(picture.At(18 + 3, 5), kLightGrey) << "F6h hidden shows light grey, not white";
}

// Glyphs stated row by row as the VGA draws them, so that a table taken from
// the wrong place (the 8x14 font, another design, a shifted start) shows
// even where the picture and its reference agree: the round zero with its
// dot, the double box corner, the shade, and 8x8 glyphs other fonts draw
// otherwise (double lines as single ones, arrows for triangles, one Greek
// letter for another).
struct GlyphCase {
  const char* name;
  int height;  // 16 or 8
  uint8_t character;
  std::vector<uint8_t> rows;
};

const GlyphCase kKnownGlyphs[] = {
    {"RoundZero8x16", 16, 0x30,
     {0x00, 0x00, 0x3C, 0x66, 0xC3, 0xC3, 0xDB, 0xDB, 0xC3, 0xC3, 0x66, 0x3C, 0x00, 0x00, 0x00, 0x00}},
    {"DoubleCorner8x16", 16, 0xC9,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36}},
    {"MediumShade8x16", 16, 0xB1,
     {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}},
    {"Smile8x8", 8, 0x01, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
    {"DoubleCorner8x8", 8, 0xC9, {0x00, 0x00, 0x3F, 0x30, 0x37, 0x36, 0x36, 0x36}},
    {"DoubleHorizontal8x8", 8, 0xCD, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00}},
    {"DoubleVertical8x8", 8, 0xBA, {0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36}},
    {"TriangleUp8x8", 8, 0x1E, {0x00, 0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x00, 0x00}},
    {"PointerRight8x8", 8, 0x10, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},
    {"Sigma8x8", 8, 0xE5, {0x00, 0x00, 0x7E, 0xD8, 0xD8, 0xD8, 0x70, 0x00}},
    {"IdenticalTo8x8", 8, 0xF0, {0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00}},
};

class KnownGlyph : public testing::TestWithParam<GlyphCase> {};

TEST_P(KnownGlyph, HasTheVgaRows) {
  const GlyphCase& param = GetParam();
  const uint8_t* table = param.height == 16 ? kVgaFont8x16[param.character] : kVgaFont8x8[param.character];
  EXPECT_EQ(std::vector<uint8_t>(table, table + param.height), param.rows);
}

INSTANTIATE_TEST_SUITE_P(Font, KnownGlyph, testing::ValuesIn(kKnownGlyphs),
                         [](const testing::TestParamInfo<GlyphCase>& info) { return info.param.name; });

// Every code 01h-FFh in every colour, in both modes, against the hardware's
// picture drawn from the BIOS image's tables.
TEST(PictureOfEveryCode, EqualsTheVgaDotForDotInBothModes) {
  ASSERT_EQ(BiosFonts().problem, "");
  for (int rows : {25, 50}) {
    for (int part = 0; part < EveryCodeScreens(rows); ++part) {
      Screen screen;
      FillEveryCodeInEveryColour(screen.bytes, rows, part);
      View view{rows, 0, 0, true, true};
      Picture picture;
      picture.Draw(screen.bytes, view);
      EXPECT_EQ(FirstDifference(picture, screen, view), "") << rows << " rows, screen " << part + 1;
    }
  }
}

// ---- Changed cells only ----

class PictureChanges : public testing::Test {
 protected:
  void SetUp() override {
    Letters(screen, 25);
    picture.Draw(screen.bytes, view);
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
  picture.Draw(screen.bytes, view);
  EXPECT_TRUE(picture.changed.empty());
  EXPECT_EQ(picture.pixels, before);
}

TEST_F(PictureChanges, FirstDrawPaintsEveryRow) {
  Picture fresh;
  fresh.Draw(screen.bytes, view);
  ASSERT_EQ(fresh.changed.size(), 25u);
  EXPECT_EQ(ChangedBytes(fresh.changed), kPictureBytes);
  EXPECT_EQ(FirstDifference(fresh, screen, view), "");
}

TEST_F(PictureChanges, OneTypedCellIsOneCellRectangle) {
  screen.Put(10, 5, 'A', 0x1E);
  picture.Draw(screen.bytes, view);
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
  picture.Draw(screen.bytes, view);
  ASSERT_EQ(picture.changed.size(), 3u);
  EXPECT_EQ(picture.changed[0].x, 19 * 9);
  EXPECT_EQ(picture.changed[0].width, 27);
  EXPECT_EQ(picture.changed[1].x, 29 * 9);
  EXPECT_EQ(picture.changed[2].y, 7 * 16);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, CursorBlinkRepaintsOnlyItsCell) {
  view.cursorShown = false;
  picture.Draw(screen.bytes, view);
  ASSERT_EQ(picture.changed.size(), 1u);
  EXPECT_EQ(picture.changed[0].x, 2 * 9);
  EXPECT_EQ(picture.changed[0].y, 16);
  EXPECT_EQ(FromScratchDifference(), "");

  view.cursorX = 40;  // moving while hidden shows nothing new
  picture.Draw(screen.bytes, view);
  EXPECT_TRUE(picture.changed.empty());
}

TEST_F(PictureChanges, CursorMoveRepaintsBothCells) {
  view.cursorX = 4;
  picture.Draw(screen.bytes, view);
  ASSERT_EQ(picture.changed.size(), 1u) << "two neighbouring cells make one run";
  EXPECT_EQ(picture.changed[0].width, 18);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, BlinkPhaseRepaintsOnlyBlinkingCells) {
  view.blinkShown = false;
  picture.Draw(screen.bytes, view);
  EXPECT_TRUE(picture.changed.empty()) << "no cell blinks yet";

  screen.Write(5, 10, "on", 0x8C);
  picture.Draw(screen.bytes, view);
  ASSERT_EQ(picture.changed.size(), 1u);
  view.blinkShown = true;
  picture.Draw(screen.bytes, view);
  ASSERT_EQ(picture.changed.size(), 1u);
  EXPECT_EQ(picture.changed[0].x, 4 * 9);
  EXPECT_EQ(picture.changed[0].width, 18);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, RowChangeRepaintsEverything) {
  view.rows = 50;
  picture.Draw(screen.bytes, view);
  ASSERT_EQ(picture.changed.size(), 50u);
  EXPECT_EQ(picture.changed[49].y, 49 * 8);
  EXPECT_EQ(picture.changed[49].height, 8);
  EXPECT_EQ(FromScratchDifference(), "");

  view.rows = 25;
  picture.Draw(screen.bytes, view);
  EXPECT_EQ(picture.changed.size(), 25u);
  EXPECT_EQ(FromScratchDifference(), "");
}

TEST_F(PictureChanges, RedrawAllPaintsOverAnyContents) {
  std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF00FF00);
  picture.state->redrawAll = true;
  picture.Draw(screen.bytes, view);
  EXPECT_EQ(picture.changed.size(), 25u);
  EXPECT_EQ(FromScratchDifference(), "");
}

// The editor's own screens: what one typed key changes in the picture.
TEST(PictureOfTheEditor, StartUpScreenMatchesReference) {
  StartEditor();
  Screen screen;
  std::memcpy(screen.bytes, TextScreen, sizeof screen.bytes);
  View view{25, HeadlessCursorX(), HeadlessCursorY(), true, true};
  Picture picture;
  picture.Draw(screen.bytes, view);
  EXPECT_EQ(FirstDifference(picture, screen, view), "");
  EndEditor();
}

TEST(PictureOfTheEditor, ATypedKeyChangesUnderFourKilobytes) {
  StartEditor();
  Picture picture;
  picture.Draw(ScreenBytesAt(1, 1), View{25, HeadlessCursorX(), HeadlessCursorY(), true, true});
  ASSERT_EQ(RunText("A"), kScriptEnded);
  picture.Draw(ScreenBytesAt(1, 1), View{25, HeadlessCursorX(), HeadlessCursorY(), true, true});
  size_t bytes = ChangedBytes(picture.changed);
  EXPECT_GT(bytes, 9u * 16 * 4) << "the character and the status line's column";
  EXPECT_LT(bytes, 4096u);
  EndEditor();
}

}  // namespace
