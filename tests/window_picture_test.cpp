// The window's picture on SDL's offscreen driver: what the renderer's output
// holds, read back, against the VGA's own picture drawn from the BIOS
// image's tables and the colour rule, for a table of screens; after changes that
// send only the changed cells; and scaled by whole factors, centred on black.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/window/screen.h"
#include "vga_reference.h"

namespace {

constexpr int kScreenBytes = 8000;

struct Screen {
  uint8_t bytes[kScreenBytes];
  int rows = 25;
  int cursorX = 1, cursorY = 1;
  bool blinkShown = true;
  bool cursorShown = true;
};

void Put(Screen& screen, int x, int y, uint8_t character, uint8_t attribute) {
  screen.bytes[((y - 1) * 80 + (x - 1)) * 2] = character;
  screen.bytes[((y - 1) * 80 + (x - 1)) * 2 + 1] = attribute;
}

Screen BlankScreen(int rows) {
  Screen screen;
  screen.rows = rows;
  for (int y = 1; y <= 50; ++y) {
    for (int x = 1; x <= 80; ++x) Put(screen, x, y, ' ', 0x07);
  }
  return screen;
}

// One pixel of the VGA's picture, from the BIOS image's tables and the
// colour rule: nothing of the program's own.
uint32_t ReferencePixel(const Screen& screen, int px, int py) {
  return ReferenceDot({screen.bytes, screen.rows, screen.cursorX, screen.cursorY, screen.blinkShown,
                       screen.cursorShown},
                      px, py);
}

class WindowPicture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    screen_ = new WindowScreen{};
    ASSERT_TRUE(OpenWindowScreen(*screen_, "Vellumark")) << SDL_GetError();
    Resize(kPictureWidth, kPictureHeight);
  }
  void TearDown() override {
    CloseWindowScreen(*screen_);
    delete screen_;
  }

  void Resize(int width, int height) {
    SDL_SetWindowSize(screen_->window, width, height);
    SDL_PumpEvents();  // the renderer learns the new size from the window's events
  }

  // The VGA's rates written out: the cursor changes every 8 frames, the
  // characters' blink every 16, so frames 0, 8, 16 and 24 show each pair.
  static int64_t FrameShowing(bool blinkShown, bool cursorShown) {
    return (blinkShown ? 0 : 16) + (cursorShown ? 0 : 8);
  }

  // The screen is written byte by byte, in the layout the picture reads as cells.
  size_t Update(const Screen& screen) {
    return UpdateWindowPicture(*screen_, reinterpret_cast<const Cell*>(screen.bytes), screen.rows, screen.cursorX,
                               screen.cursorY, FrameShowing(screen.blinkShown, screen.cursorShown));
  }

  // Updated and laid into the output, as the backend presents it: a later
  // output where the renderer keeps its pixels lays only what changed.
  size_t UpdateAndLay(const Screen& screen) {
    size_t sent = Update(screen);
    DrawWindowOutput(*screen_);
    return sent;
  }

  // The renderer's whole output, as the window would show it.
  std::vector<uint32_t> ReadOutput(int& width, int& height) {
    DrawWindowOutput(*screen_);
    SDL_GetRendererOutputSize(screen_->renderer, &width, &height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    EXPECT_EQ(SDL_RenderReadPixels(screen_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4),
              0)
        << SDL_GetError();
    return pixels;
  }

  // The first pixel that differs from the reference, or "" when none does.
  std::string CompareWithReference(const Screen& screen, int scale = 1) {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> output = ReadOutput(width, height);
    SDL_Rect picture = PictureRectIn(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int px = x - picture.x;
        int py = y - picture.y;
        bool inside = px >= 0 && py >= 0 && px < picture.w && py < picture.h;
        uint32_t expected = inside ? ReferencePixel(screen, px / scale, py / scale) : 0xFF000000;
        uint32_t got = output[static_cast<size_t>(y) * width + x] | 0xFF000000;
        if (got != expected) {
          char where[120];
          std::snprintf(where, sizeof where, "output pixel (%d, %d): %08X, expected %08X", x, y, got, expected);
          return where;
        }
      }
    }
    return "";
  }

  WindowScreen* screen_ = nullptr;
};

struct PictureCase {
  const char* name;
  Screen (*make)();
};

// Every byte in every attribute that does not blink, in both fonts.
Screen EveryGlyph(int rows) {
  Screen screen = BlankScreen(rows);
  for (int i = 0; i < 256; ++i) Put(screen, 1 + i % 80, 2 + i / 80, static_cast<uint8_t>(i), i % 0x80);
  screen.cursorX = 0;
  return screen;
}

// Line-drawing characters joined along a row, beside ones that are not.
Screen NinthColumns() {
  Screen screen = BlankScreen(25);
  const uint8_t characters[] = {0xC4, 0xC5, 0xDB, 0xDF, 0xC0, 0xBF, 0xB0, 0xB2, 0xE0, 0x3D, 0xCD, 0xBA};
  for (int i = 0; i < 12; ++i) {
    for (int x = 1; x <= 6; ++x) Put(screen, (i % 2) * 40 + x, 2 + i, characters[i], 0x1E);
  }
  return screen;
}

Screen Blinking(bool shown) {
  Screen screen = BlankScreen(25);
  const char* text = "Blinking";
  for (int i = 0; text[i] != '\0'; ++i) {
    Put(screen, 10 + i, 5, static_cast<uint8_t>(text[i]), 0x8E);
    Put(screen, 10 + i, 6, static_cast<uint8_t>(text[i]), 0xF1);  // "bright background": blinks on grey
    Put(screen, 10 + i, 7, static_cast<uint8_t>(text[i]), 0x71);
  }
  screen.blinkShown = shown;
  screen.cursorX = 11;
  screen.cursorY = 5;
  return screen;
}

Screen Cursor(int rows, int x, int y, bool shown) {
  Screen screen = BlankScreen(rows);
  Put(screen, x, y, 'A', 0x4F);
  screen.cursorX = x;
  screen.cursorY = y;
  screen.cursorShown = shown;
  return screen;
}

class WindowPictureCases : public WindowPicture, public testing::WithParamInterface<PictureCase> {};

TEST_P(WindowPictureCases, OutputEqualsTheReference) {
  Screen screen = GetParam().make();
  EXPECT_EQ(Update(screen), kPictureBytes);  // the first picture sends everything
  EXPECT_EQ(CompareWithReference(screen), "");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPictureCases,
    testing::Values(PictureCase{"EveryGlyph8x16", [] { return EveryGlyph(25); }},
                    PictureCase{"EveryGlyph8x8", [] { return EveryGlyph(50); }},
                    PictureCase{"NinthColumn", NinthColumns},
                    PictureCase{"BlinkShown", [] { return Blinking(true); }},
                    PictureCase{"BlinkHidden", [] { return Blinking(false); }},
                    PictureCase{"Cursor8x16", [] { return Cursor(25, 80, 25, true); }},
                    PictureCase{"Cursor8x8", [] { return Cursor(50, 1, 50, true); }},
                    PictureCase{"CursorHidden", [] { return Cursor(25, 40, 12, false); }}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// Every code 01h-FFh in every colour, 25 and 50 rows: the window shows the
// hardware's picture, dot for dot.
TEST_F(WindowPicture, EveryCodeInEveryColourIsTheVgaPicture) {
  ASSERT_EQ(BiosFonts().problem, "");
  for (int rows : {25, 50}) {
    for (int part = 0; part < EveryCodeScreens(rows); ++part) {
      Screen screen = BlankScreen(rows);
      FillEveryCodeInEveryColour(screen.bytes, rows, part);
      screen.cursorX = 0;
      Update(screen);
      EXPECT_EQ(CompareWithReference(screen), "") << rows << " rows, screen " << part + 1;
    }
  }
}

// A typed character and the status line's digits: only their cells go to
// the texture, and the texture then holds the whole new picture.
TEST_F(WindowPicture, ChangesSendOnlyTheirCells) {
  Screen screen = EveryGlyph(25);
  screen.cursorX = 5;
  screen.cursorY = 10;
  UpdateAndLay(screen);
  Put(screen, 5, 10, 'x', 0x0A);
  screen.cursorX = 6;
  Put(screen, 9, 1, '6', 0x0F);
  size_t sent = Update(screen);
  EXPECT_EQ(sent, size_t{4} * 9 * 16 * 3);  // the typed cell, the cursor's new cell, one digit
  EXPECT_LT(sent, 4096u);
  EXPECT_EQ(CompareWithReference(screen), "");
  EXPECT_EQ(Update(screen), 0u);
}

TEST_F(WindowPicture, CursorBlinkSendsOneCell) {
  Screen screen = Cursor(25, 30, 3, true);
  UpdateAndLay(screen);
  screen.cursorShown = false;
  EXPECT_EQ(Update(screen), size_t{4} * 9 * 16);
  EXPECT_EQ(CompareWithReference(screen), "");
}

// Covered and shown again, the window's pixels are the desktop's to lose:
// the output owed whole is laid whole, though no cell changed, and with a
// cell that did.
TEST_F(WindowPicture, AnExposedOutputIsLaidWhole) {
  ASSERT_TRUE(screen_->outputKeepsPixels) << "the software renderer lays only what changed";
  Screen screen = EveryGlyph(25);
  UpdateAndLay(screen);
  for (bool cellChanged : {false, true}) {
    SDL_SetRenderDrawColor(screen_->renderer, 255, 0, 255, 255);
    SDL_RenderClear(screen_->renderer);  // what the desktop left in its place
    OweWholeOutput(*screen_);
    if (cellChanged) Put(screen, 40, 12, 'y', 0x4E);
    Update(screen);
    EXPECT_EQ(CompareWithReference(screen), "") << (cellChanged ? "with a cell changed" : "with no cell changed");
  }
}

TEST_F(WindowPicture, ModeChangeRepaintsTheWholePicture) {
  Screen screen = EveryGlyph(25);
  UpdateAndLay(screen);
  screen.rows = 50;
  EXPECT_EQ(Update(screen), kPictureBytes);
  EXPECT_EQ(CompareWithReference(screen), "");
}

// Larger windows show the picture at the largest whole factor that fits,
// centred; a window smaller than the picture shows it at 1x, centred.
struct ScaleCase {
  const char* name;
  int width, height;
  int scale;
};

class WindowScaling : public WindowPicture, public testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScaling, WholeFactorCentredOnBlack) {
  Resize(GetParam().width, GetParam().height);
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(screen_->renderer, &width, &height);
  ASSERT_EQ(width, GetParam().width);
  ASSERT_EQ(height, GetParam().height);
  EXPECT_EQ(WholeScale(width, height), GetParam().scale);
  Screen screen = Cursor(25, 80, 25, true);
  Put(screen, 1, 1, 0xDB, 0x0C);
  Update(screen);
  EXPECT_EQ(CompareWithReference(screen, GetParam().scale), "");
  // Then a typed cell and the cursor moved: laid again at the same factor.
  Put(screen, 79, 25, 'k', 0x1E);
  screen.cursorX = 1;
  screen.cursorY = 2;
  Update(screen);
  EXPECT_EQ(CompareWithReference(screen, GetParam().scale), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowScaling,
                         testing::Values(ScaleCase{"Exact1x", 720, 400, 1}, ScaleCase{"Exact2x", 1440, 800, 2},
                                         ScaleCase{"Wide2x", 1600, 850, 2}, ScaleCase{"Tall1x", 1000, 790, 1},
                                         ScaleCase{"Small", 700, 380, 1}),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(WindowPictureLayout, CentresTheWholeFactor) {
  SDL_Rect rect = PictureRectIn(3840, 2160);  // a HiDPI output: 5x
  EXPECT_EQ(rect.w, 3600);
  EXPECT_EQ(rect.h, 2000);
  EXPECT_EQ(rect.x, 120);
  EXPECT_EQ(rect.y, 80);
  EXPECT_EQ(WholeScale(719, 4000), 1);
}

}  // namespace
