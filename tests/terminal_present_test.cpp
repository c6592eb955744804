// The presenter's bytes fed into a real terminal emulator (libvterm): what
// the emulator then shows must be the TextScreen, cell by cell, in glyph and
// colour, after a full screen and after every small change.
#include <gtest/gtest.h>
#include <iconv.h>
#include <vterm.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/terminal/terminal.h"
#include "terminal_without_bce.h"

namespace {

// These tests write video memory byte by byte, in the layout the presenter
// reads as cells.
const Cell* AsCells(const uint8_t* videoMemory) { return reinterpret_cast<const Cell*>(videoMemory); }

// The expected glyphs, from the C library's code page 437 converter where it
// has glyphs (80h-FEh) and from the key list of the low glyphs otherwise.
std::vector<char32_t> ExpectedGlyphs() {
  std::vector<char32_t> glyphs(256);
  const char32_t low[32] = {0x20,   0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                            0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                            0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                            0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (int i = 0; i < 32; ++i) glyphs[i] = low[i];
  for (int i = 32; i < 127; ++i) glyphs[i] = static_cast<char32_t>(i);
  glyphs[127] = 0x2302;
  glyphs[255] = 0x00A0;
  iconv_t convert = iconv_open("UTF-32LE", "CP437");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
  for (int i = 128; i < 255; ++i) {
    char in = static_cast<char>(i);
    char32_t out = 0;
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(&out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft);
    glyphs[i] = out;
  }
  iconv_close(convert);
  return glyphs;
}

const std::vector<char32_t>& Glyphs() {
  static const std::vector<char32_t> glyphs = ExpectedGlyphs();
  return glyphs;
}

// PC colour numbers count blue, green, red; ANSI counts red, green, blue.
int PcToAnsi(int pc) { return (pc & 8) | (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2; }

uint32_t PcToRgb(int pc) {
  auto channel = [pc](int bit) { return (pc & bit ? 0xAA : 0) + (pc & 8 ? 0x55 : 0); };
  uint32_t red = channel(4), green = channel(2), blue = channel(1);
  if (pc == 6) green = 0x55;  // brown, not dark yellow
  return red << 16 | green << 8 | blue;
}

constexpr int kIndexedEntries[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  int rows, columns;
  bool bce = true;  // erases in the pen's background

  Emulator(int rows_, int columns_) : rows(rows_), columns(columns_) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }

  void Feed(const std::string& bytes) {
    if (bce) vterm_input_write(vt, bytes.data(), bytes.size());
    else FeedWithoutBce(vt, bytes);
  }

  VTermScreenCell Cell(int row, int column) {  // from 1
    VTermScreenCell cell{};  // an erased cell's characters after the first are left as they are
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  VTermPos Cursor() {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
    return position;
  }

  std::string RowText(int row) {
    std::string text;
    for (int c = 1; c <= columns; ++c) {
      uint32_t ch = Cell(row, c).chars[0];
      text.push_back(ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?');
    }
    return text;
  }
};

// "" when the colour is the PC colour in this mode, else what it is.
std::string ColorMismatch(const VTermColor& color, ColorMode mode, int pc) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return "default colour";
  switch (mode) {
    case ColorMode::kDirect: {
      if (!VTERM_COLOR_IS_RGB(&color)) return "not RGB";
      uint32_t rgb = static_cast<uint32_t>(color.rgb.red) << 16 | color.rgb.green << 8 | color.rgb.blue;
      return rgb == PcToRgb(pc) ? "" : "rgb " + std::to_string(rgb);
    }
    case ColorMode::kIndexed:
      if (!VTERM_COLOR_IS_INDEXED(&color)) return "not indexed";
      return color.indexed.idx == kIndexedEntries[pc] ? "" : "entry " + std::to_string(color.indexed.idx);
    case ColorMode::kAnsi:
      if (!VTERM_COLOR_IS_INDEXED(&color)) return "not indexed";
      return color.indexed.idx == PcToAnsi(pc) ? "" : "ansi " + std::to_string(color.indexed.idx);
  }
  return "?";
}

// Compares every cell of the emulator's first `shownRows` rows with screen
// rows from `firstRow`; returns the number of cells that differ.
int CountMismatches(Emulator& emulator, const uint8_t* screen, int shownRows, int firstRow, ColorMode mode,
                    bool blinkVisible, int columns = 80) {
  int mismatches = 0;
  for (int t = 1; t <= shownRows; ++t) {
    for (int c = 1; c <= columns; ++c) {
      int offset = ((firstRow + t - 2) * 80 + (c - 1)) * 2;
      uint8_t character = screen[offset], attribute = screen[offset + 1];
      VTermScreenCell cell = emulator.Cell(t, c);
      char32_t expected = Glyphs()[character];
      if ((attribute & 0x80) && !blinkVisible) expected = ' ';
      char32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      std::string fg = ColorMismatch(cell.fg, mode, attribute & 15);
      std::string bg = ColorMismatch(cell.bg, mode, (attribute >> 4) & 7);
      if (shown != expected || cell.chars[1] != 0 || !fg.empty() || !bg.empty()) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "row " << t << " col " << c << " byte " << int(character) << " attr "
                        << int(attribute) << ": shows U+" << std::hex << uint32_t(shown) << std::dec
                        << " fg " << fg << " bg " << bg;
        }
      }
    }
  }
  return mismatches;
}

PresenterState NewPresenter(ColorMode mode, int columns, int rows) {
  PresenterState state;
  state.colorMode = mode;
  state.terminalColumns = columns;
  state.terminalRows = rows;
  return state;
}

void FillScreen(uint8_t* screen, uint8_t character, uint8_t attribute) {
  for (int i = 0; i < kScreenBytes; i += 2) {
    screen[i] = character;
    screen[i + 1] = attribute;
  }
}

class PresenterColorTest : public ::testing::TestWithParam<ColorMode> {};

// 65536 character and attribute pairs, 4000 to a frame, each frame drawn
// over the last: the full-screen path and the incremental path at once.
TEST_P(PresenterColorTest, AllCharactersInAllAttributesShowAsOnAPc) {
  ColorMode mode = GetParam();
  Emulator emulator(50, 80);
  PresenterState state = NewPresenter(mode, 80, 50);
  uint8_t screen[kScreenBytes];
  std::string out;
  for (int frame = 0; frame * 4000 < 65536; ++frame) {
    for (int cell = 0; cell < 4000; ++cell) {
      int pair = (frame * 4000 + cell) % 65536;
      screen[cell * 2] = static_cast<uint8_t>(pair & 255);
      screen[cell * 2 + 1] = static_cast<uint8_t>(pair >> 8);
    }
    out.clear();
    PresentFrame(AsCells(screen), 50, 1, 1, state, out);
    for (unsigned char byte : out) {
      ASSERT_TRUE(byte >= 0x20 || byte == 0x1b) << "control byte " << int(byte) << " sent";
    }
    emulator.Feed(out);
    ASSERT_EQ(CountMismatches(emulator, screen, 50, 1, mode, true), 0) << "frame " << frame;
  }
  // The blink's other phase: blinking cells show only their background.
  state.blinkVisible = false;
  out.clear();
  PresentFrame(AsCells(screen), 50, 1, 1, state, out);
  emulator.Feed(out);
  EXPECT_EQ(CountMismatches(emulator, screen, 50, 1, mode, false), 0);
  EXPECT_TRUE(state.hadBlinkingCell);
}

INSTANTIATE_TEST_SUITE_P(Modes, PresenterColorTest,
                         ::testing::Values(ColorMode::kDirect, ColorMode::kIndexed, ColorMode::kAnsi),
                         [](const auto& info) {
                           switch (info.param) {
                             case ColorMode::kDirect: return std::string("Direct");
                             case ColorMode::kIndexed: return std::string("Indexed");
                             default: return std::string("Ansi");
                           }
                         });

TEST(PresenterTest, SmallChangesKeepTheTerminalEqualToTheScreen) {
  Emulator emulator(25, 80);
  PresenterState state = NewPresenter(ColorMode::kIndexed, 80, 25);
  uint8_t screen[kScreenBytes];
  FillScreen(screen, ' ', 7);
  std::mt19937 random(437);
  std::string out;
  for (int step = 0; step < 400; ++step) {
    int changes = static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) {
      int cell = static_cast<int>(random() % 2000);
      int run = static_cast<int>(random() % 12) + 1;  // runs, and gaps between them
      uint8_t attribute = static_cast<uint8_t>(random() % 4 == 0 ? random() : 7);
      for (int j = cell; j < std::min(cell + run, 2000); ++j) {
        screen[j * 2] = static_cast<uint8_t>(random());
        screen[j * 2 + 1] = attribute;
      }
    }
    int cursorX = static_cast<int>(random() % 80) + 1, cursorY = static_cast<int>(random() % 25) + 1;
    out.clear();
    PresentFrame(AsCells(screen), 25, cursorX, cursorY, state, out);
    emulator.Feed(out);
    ASSERT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0) << "step " << step;
    VTermPos cursor = emulator.Cursor();
    ASSERT_EQ(cursor.row + 1, cursorY) << "step " << step;
    ASSERT_EQ(cursor.col + 1, cursorX) << "step " << step;
  }
  // Nothing changed, nothing sent.
  out.clear();
  PresentFrame(AsCells(screen), 25, 3, 3, state, out);
  out.clear();
  PresentFrame(AsCells(screen), 25, 3, 3, state, out);
  EXPECT_EQ(out, "");
}

TEST(PresenterTest, AChangedCellCostsAMoveTheChangedColourPartsAndTheGlyph) {
  PresenterState state = NewPresenter(ColorMode::kIndexed, 80, 25);
  uint8_t screen[kScreenBytes];
  FillScreen(screen, ' ', 7);
  std::string out;
  PresentFrame(AsCells(screen), 25, 10, 5, state, out);

  // Typing at the cursor in the colours already set: the glyph alone.
  screen[ScreenOffset(10, 5)] = 'A';
  out.clear();
  PresentFrame(AsCells(screen), 25, 11, 5, state, out);
  EXPECT_EQ(out, "A");

  // A new foreground only: the background is not sent again.
  screen[ScreenOffset(11, 5)] = 'B';
  screen[ScreenOffset(11, 5) + 1] = 0x0F;
  out.clear();
  PresentFrame(AsCells(screen), 25, 12, 5, state, out);
  EXPECT_EQ(out, "\x1b[38;5;231mB");

  // The worst single cell: far from the cursor, both colours new, a
  // three-byte glyph, and the cursor back where the editor has it.
  screen[ScreenOffset(80, 25)] = 0xDB;
  screen[ScreenOffset(80, 25) + 1] = 0x4E;
  out.clear();
  PresentFrame(AsCells(screen), 25, 12, 5, state, out);
  EXPECT_EQ(out, "\x1b[25;80H\x1b[38;5;227;48;5;124m\xe2\x96\x88\x1b[5;12H");
  EXPECT_LE(out.size(), 40u);

  // A short unchanged gap in the same pen is rewritten rather than jumped.
  screen[ScreenOffset(12, 5)] = 'x';
  screen[ScreenOffset(12, 5) + 1] = 0x4E;
  screen[ScreenOffset(14, 5)] = 'y';
  screen[ScreenOffset(14, 5) + 1] = 0x4E;
  screen[ScreenOffset(13, 5) + 1] = 0x4E;  // the gap, changed too: same pen
  out.clear();
  PresentFrame(AsCells(screen), 25, 15, 5, state, out);
  EXPECT_EQ(out, "x y");
}

TEST(PresenterTest, ATooSmallTerminalShowsTheCursorsRowsUnwrappedWithANotice) {
  Emulator emulator(20, 60);
  PresenterState state = NewPresenter(ColorMode::kIndexed, 60, 20);
  uint8_t screen[kScreenBytes];
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      screen[ScreenOffset(column, row)] = static_cast<uint8_t>('A' + (row + column) % 26);
      screen[ScreenOffset(column, row) + 1] = static_cast<uint8_t>(row);
    }
  }
  std::string out;
  PresentFrame(AsCells(screen), 25, 70, 24, state, out);
  emulator.Feed(out);
  // 19 rows ending with the cursor's row 24, columns 1-60, nothing wrapped.
  EXPECT_EQ(CountMismatches(emulator, screen, 19, 6, ColorMode::kIndexed, true, 60), 0);
  EXPECT_NE(emulator.RowText(20).find("80x25"), std::string::npos) << emulator.RowText(20);
  EXPECT_EQ(emulator.Cursor().row + 1, 19);
  EXPECT_EQ(emulator.Cursor().col + 1, 60);

  // Moving up out of the window scrolls it; the notice stays.
  out.clear();
  PresentFrame(AsCells(screen), 25, 5, 2, state, out);
  emulator.Feed(out);
  EXPECT_EQ(CountMismatches(emulator, screen, 19, 2, ColorMode::kIndexed, true, 60), 0);
  EXPECT_EQ(emulator.Cursor().row + 1, 1);

  // Made large enough, the whole screen comes back and the notice goes.
  vterm_set_size(emulator.vt, 25, 80);
  emulator.columns = 80;
  state.terminalColumns = 80;
  state.terminalRows = 25;
  state.redrawAll = true;
  out.clear();
  PresentFrame(AsCells(screen), 25, 5, 2, state, out);
  emulator.Feed(out);
  EXPECT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0);
}

TEST(PresenterTest, SelectingTwentyFiveRowsBlanksTheRowsBelowThem) {
  Emulator emulator(50, 80);
  PresenterState state = NewPresenter(ColorMode::kIndexed, 80, 50);
  uint8_t screen[kScreenBytes];
  FillScreen(screen, '#', 0x1E);
  std::string out;
  PresentFrame(AsCells(screen), 50, 1, 1, state, out);
  emulator.Feed(out);
  FillScreen(screen, ' ', 7);
  state.redrawAll = true;  // what a mode selection asks for
  out.clear();
  PresentFrame(AsCells(screen), 25, 1, 1, state, out);
  emulator.Feed(out);
  EXPECT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0);
  for (int row = 26; row <= 50; ++row) {
    EXPECT_EQ(emulator.RowText(row), std::string(80, ' ')) << "row " << row;
  }
}

TEST(PresenterTest, OnlyLargeFramesAreWrappedInASynchronisedUpdate) {
  PresenterState state = NewPresenter(ColorMode::kIndexed, 80, 25);
  state.synchronizedUpdates = true;
  uint8_t screen[kScreenBytes];
  FillScreen(screen, 0xB1, 0x1F);
  std::string out;
  PresentFrame(AsCells(screen), 25, 1, 1, state, out);
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
  screen[ScreenOffset(5, 5)] = 'k';
  out.clear();
  PresentFrame(AsCells(screen), 25, 1, 1, state, out);
  EXPECT_EQ(out.find("2026"), std::string::npos);
  state.synchronizedUpdates = false;
  state.redrawAll = true;
  out.clear();
  PresentFrame(AsCells(screen), 25, 1, 1, state, out);
  EXPECT_EQ(out.find("2026"), std::string::npos) << "never assumed";
}

}  // namespace

// ---- Lines shifted by the terminal ----

// What an xterm-256color terminal offers: insert and delete character and
// line, and erasing in the pen's background.
PresenterState NewEditingPresenter() {
  PresenterState state = NewPresenter(ColorMode::kIndexed, 80, 25);
  state.editCharacters = true;
  state.editLines = true;
  state.eraseInPen = true;
  return state;
}

// A row of text in colour runs, the rest of it blank.
void PutTextRow(uint8_t* screen, int row, int length, std::mt19937& random) {
  for (int column = 1; column <= 80; ++column) {
    bool text = column <= length;
    screen[ScreenOffset(column, row)] = text ? static_cast<uint8_t>('!' + random() % 90) : ' ';
    screen[ScreenOffset(column, row) + 1] = text ? static_cast<uint8_t>(1 + column / 7 % 15) : 7;
  }
}

// The row's cells from `column` on moved right by `count` (new cells in the
// gap) or left (blanks come in at the end), as insert mode does.
void ShiftCells(uint8_t* screen, int row, int column, int count, std::mt19937& random) {
  uint8_t* cells = screen + ScreenOffset(1, row);
  uint8_t moved[160];
  std::memcpy(moved, cells, 160);
  uint8_t typingColor = static_cast<uint8_t>(random() % 128);  // one colour, as typed
  for (int c = column; c <= 80; ++c) {
    int source = c - count;
    bool opened = count > 0 ? c < column + count : source > 80;
    uint8_t* cell = cells + (c - 1) * 2;
    if (opened) {
      cell[0] = count > 0 ? static_cast<uint8_t>('a' + random() % 26) : ' ';
      cell[1] = count > 0 ? typingColor : 7;
    } else {
      std::memcpy(cell, moved + (source - 1) * 2, 2);
    }
  }
}

struct ShiftCase {
  const char* name;
  int column;
  int count;   // > 0 inserted cells, < 0 deleted
  const char* form;  // the editing sequence expected in the bytes
};

const ShiftCase kShiftCases[] = {
    {"InsertOneMidLine", 20, 1, "\x1b[@"},
    {"InsertOneAtTheStart", 1, 1, "\x1b[@"},
    {"InsertATab", 12, 8, "\x1b[8@"},
    {"BackspaceMidLine", 30, -1, "\x1b[P"},
    {"DelAtTheStart", 1, -1, "\x1b[P"},
    {"DeleteThree", 5, -3, "\x1b[3P"},
};

void PrintTo(const ShiftCase& test, std::ostream* os) { *os << test.name; }

class PresenterShiftTest : public ::testing::TestWithParam<ShiftCase> {};

// One shift in a line of 60 text cells: the terminal shifts it, the bytes
// cost about what an overwrite does, and the emulator shows the screen.
TEST_P(PresenterShiftTest, ALineShiftedByAFewCellsIsShiftedByTheTerminal) {
  const ShiftCase& test = GetParam();
  Emulator emulator(25, 80);
  PresenterState state = NewEditingPresenter();
  uint8_t screen[kScreenBytes];
  FillScreen(screen, ' ', 7);
  std::mt19937 random(11);
  for (int row = 2; row <= 25; ++row) PutTextRow(screen, row, 60, random);
  std::string out;
  PresentFrame(AsCells(screen), 25, test.column, 10, state, out);
  emulator.Feed(out);

  ShiftCells(screen, 10, test.column, test.count, random);
  screen[ScreenOffset(14, 1)] = '7';  // the status line's column changes too
  out.clear();
  int cursorX = test.count > 0 ? test.column + test.count : test.column;
  PresentFrame(AsCells(screen), 25, cursorX, 10, state, out);
  emulator.Feed(out);
  EXPECT_NE(out.find(test.form), std::string::npos) << out;
  EXPECT_LT(out.size(), 45u + 3u * static_cast<size_t>(test.count > 0 ? test.count - 1 : 0)) << out;
  EXPECT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0);
  EXPECT_EQ(emulator.Cursor().row + 1, 10);
  EXPECT_EQ(emulator.Cursor().col + 1, cursorX);
}

INSTANTIATE_TEST_SUITE_P(Shifts, PresenterShiftTest, ::testing::ValuesIn(kShiftCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cell an insert opens is blank on the terminal, whatever the cell
// before it shows: a letter typed twice in insert mode is sent again.
TEST(PresenterShiftTest, TheCellAnInsertOpensIsSentEvenWhenItRepeatsTheCellBefore) {
  for (int count : {1, 2, 3}) {
    SCOPED_TRACE(count);
    Emulator emulator(25, 80);
    PresenterState state = NewEditingPresenter();
    uint8_t screen[kScreenBytes];
    FillScreen(screen, ' ', 7);
    const char line[] = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz";
    for (int column = 1; line[column - 1] != 0; ++column) {
      screen[ScreenOffset(column, 5)] = static_cast<uint8_t>(line[column - 1]);
      screen[ScreenOffset(column, 5) + 1] = 0x1E;
    }
    std::string out;
    PresentFrame(AsCells(screen), 25, 2, 5, state, out);
    emulator.Feed(out);
    // Insert mode: the rest of the line moves right, the opened cells
    // repeat the a in column 1, as typing it again does.
    std::memmove(screen + ScreenOffset(2 + count, 5), screen + ScreenOffset(2, 5), (80 - 1 - count) * 2);
    for (int column = 2; column < 2 + count; ++column) {
      screen[ScreenOffset(column, 5)] = 'a';
      screen[ScreenOffset(column, 5) + 1] = 0x1E;
    }
    out.clear();
    PresentFrame(AsCells(screen), 25, 2 + count, 5, state, out);
    emulator.Feed(out);
    EXPECT_NE(out.find('@'), std::string::npos) << "shifted by the terminal: " << out;
    EXPECT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0) << out;
  }
}

// Insert and delete character sequences (CSI n @, CSI n P) in the bytes.
int CountCharacterShifts(const std::string& out) {
  int shifts = 0;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    shifts += end < out.size() && (out[end] == '@' || out[end] == 'P');
  }
  return shifts;
}

// Random shifts, left and right, of random rows, mixed with typed cells and
// cursor moves: after every frame the emulator shows exactly the screen,
// and nothing right of it on a wider terminal.
TEST(PresenterShiftTest, RandomShiftsKeepTheTerminalEqualToTheScreen) {
  for (int columns : {80, 100}) {
    SCOPED_TRACE(columns);
    Emulator emulator(25, columns);
    PresenterState state = NewEditingPresenter();
    state.terminalColumns = columns;
    uint8_t screen[kScreenBytes];
    FillScreen(screen, ' ', 7);
    std::mt19937 random(1993);
    for (int row = 2; row <= 25; ++row) PutTextRow(screen, row, static_cast<int>(random() % 81), random);
    std::string out;
    int shifts = 0;
    for (int step = 0; step < 600; ++step) {
      int row = static_cast<int>(random() % 25) + 1;
      int column = static_cast<int>(random() % 80) + 1;
      int count = static_cast<int>(random() % 8) + 1;
      if (random() % 2) count = -count;
      ShiftCells(screen, row, column, count, random);
      if (random() % 3 == 0) screen[ScreenOffset(static_cast<int>(random() % 80) + 1, row)] = '#';
      int cursorX = static_cast<int>(random() % 80) + 1, cursorY = static_cast<int>(random() % 25) + 1;
      out.clear();
      PresentFrame(AsCells(screen), 25, cursorX, cursorY, state, out);
      shifts += CountCharacterShifts(out);
      emulator.Feed(out);
      ASSERT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0) << "step " << step;
      for (int c = 81; c <= columns; ++c) {
        VTermScreenCell outside = emulator.Cell(1 + step % 25, c);
        ASSERT_EQ(outside.chars[0], 0u) << "a cell right of the screen, step " << step;
        ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&outside.bg)) << "a cell right of the screen, step " << step;
      }
      ASSERT_EQ(emulator.Cursor().row + 1, cursorY) << "step " << step;
      ASSERT_EQ(emulator.Cursor().col + 1, cursorX) << "step " << step;
    }
    // A wider terminal would show what is pushed past column 80.
    if (columns == 80) EXPECT_GT(shifts, 100) << "the terminal shifted lines";
    else EXPECT_EQ(shifts, 0);
  }
}

// Deleting lines at the top of the window scrolls it for a few bytes when
// the rows reach the terminal's last row.
TEST(PresenterShiftTest, AOneLineScrollIsALineDeletedOrInserted) {
  for (int shift : {1, -1}) {
    for (bool blankComesIn : {false, true}) {
      SCOPED_TRACE(std::to_string(shift) + (blankComesIn ? ", a blank line comes in" : ", a text line comes in"));
      Emulator emulator(25, 80);
      PresenterState state = NewEditingPresenter();
      uint8_t screen[kScreenBytes];
      FillScreen(screen, ' ', 7);
      std::mt19937 random(7);
      uint8_t lines[30][160];
      for (int line = 0; line < 30; ++line) {
        PutTextRow(screen, 2, 50, random);
        std::memcpy(lines[line], screen + ScreenOffset(1, 2), 160);
      }
      if (blankComesIn) {
        PutTextRow(screen, 2, 0, random);
        std::memcpy(lines[shift > 0 ? 26 : 1], screen + ScreenOffset(1, 2), 160);
      }
      auto showFrom = [&](int top) {
        for (int row = 2; row <= 25; ++row) std::memcpy(screen + ScreenOffset(1, row), lines[top + row - 2], 160);
      };
      showFrom(2);
      std::string out;
      PresentFrame(AsCells(screen), 25, 1, 25, state, out);
      emulator.Feed(out);
      showFrom(2 + shift);
      out.clear();
      PresentFrame(AsCells(screen), 25, 1, shift > 0 ? 25 : 2, state, out);
      emulator.Feed(out);
      EXPECT_NE(out.find(shift > 0 ? "\x1b[M" : "\x1b[L"), std::string::npos) << out;
      EXPECT_EQ(out.find("\x1b[r"), std::string::npos) << "no scrolling region";
      EXPECT_LT(out.size(), blankComesIn ? 40u : 250u) << "the moved rows are not sent again";
      EXPECT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0);
    }
  }
}

// ---- The too-small notice ----

struct NoticeCase {
  const char* name;
  int columns;
  int rows;         // the screen's: 25 or 50
  const char* text; // what the terminal's last row starts with
};

const NoticeCase kNoticeCases[] = {
    {"LongWhereItFits", 60, 25, " Vellumark needs a terminal of 80x25; this one is 60x20 "},
    {"ShortWhereTheLongDoesNot", 20, 25, "need 80x25"},
    {"ShortForFiftyRows", 20, 50, "need 80x50"},
    {"ShortJustFitting", 10, 25, "need 80x25"},
    {"ShortCutWhereEvenThatDoesNotFit", 6, 25, "need 8"},
};

void PrintTo(const NoticeCase& test, std::ostream* os) { *os << test.name; }

class PresenterNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(PresenterNoticeTest, TheNoticeFitsTheTerminalsWidth) {
  const NoticeCase& test = GetParam();
  Emulator emulator(20, test.columns);
  PresenterState state = NewPresenter(ColorMode::kIndexed, test.columns, 20);
  uint8_t screen[kScreenBytes];
  FillScreen(screen, '.', 7);
  std::string out;
  PresentFrame(AsCells(screen), test.rows, 1, 2, state, out);
  emulator.Feed(out);
  std::string expected = test.text;
  EXPECT_EQ(emulator.RowText(20).substr(0, expected.size()), expected);
  EXPECT_EQ(emulator.RowText(19), std::string(static_cast<size_t>(test.columns), '.')) << "nothing wrapped";
  EXPECT_EQ(emulator.Cursor().row + 1, 2);
}

INSTANTIATE_TEST_SUITE_P(Widths, PresenterNoticeTest, ::testing::ValuesIn(kNoticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each resize clears the terminal and draws it anew, so the notice is drawn
// again however many too-small sizes follow each other, and names the size.
TEST(PresenterTest, TheNoticeStaysThroughResizesFromOneTooSmallSizeToAnother) {
  const struct {
    int columns, rows;
    const char* notice;
  } kSizes[] = {
      {20, 10, "need 80x25"}, {30, 10, "need 80x25"}, {20, 10, "need 80x25"},
      {40, 12, "need 80x25"}, {70, 20, " Vellumark needs a terminal of 80x25; this one is 70x20 "},
      {60, 20, " Vellumark needs a terminal of 80x25; this one is 60x20 "}, {20, 10, "need 80x25"},
  };
  uint8_t screen[kScreenBytes];
  FillScreen(screen, '.', 7);
  PresenterState state = NewPresenter(ColorMode::kIndexed, 20, 10);
  std::string out;
  for (const auto& size : kSizes) {
    Emulator emulator(size.rows, size.columns);  // the terminal, cleared by the frame
    state.terminalColumns = size.columns;
    state.terminalRows = size.rows;
    state.redrawAll = true;  // as the backend marks a resize
    out.clear();
    PresentFrame(AsCells(screen), 25, 1, 2, state, out);
    emulator.Feed(out);
    std::string expected = size.notice;
    EXPECT_EQ(emulator.RowText(size.rows).substr(0, expected.size()), expected)
        << size.columns << "x" << size.rows << ": " << emulator.RowText(size.rows);
  }
}

// ---- The presenter's flags, one at a time ----

// CSI sequences of digits and this final byte in the bytes.
int CountCsi(const std::string& out, char final) {
  int count = 0;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    count += end < out.size() && out[end] == final;
  }
  return count;
}

struct FlagCase {
  const char* name;
  bool editCharacters, editLines, eraseInPen, synchronizedUpdates;
};

void PrintTo(const FlagCase& test, std::ostream* os) { *os << test.name; }

const FlagCase kFlagCases[] = {
    {"None", false, false, false, false},
    {"EditCharactersAlone", true, false, false, false},
    {"EditLinesAlone", false, true, false, false},
    {"EraseInPenAlone", false, false, true, false},
    {"SynchronizedUpdatesAlone", false, false, false, true},
    {"AllButEraseInPen", true, true, false, true},
    {"All", true, true, true, true},
};

class PresenterFlagTest : public ::testing::TestWithParam<FlagCase> {};

// Typing in insert mode, scrolling, lines emptied from a column on, and
// now and then a whole new screen, on a terminal that does exactly what
// the flags say (no bce where eraseInPen is off): each flag's sequences
// are sent where it is on and never where it is off, and the terminal
// shows the screen after every frame.
TEST_P(PresenterFlagTest, EachFlagAloneUsesItsSequencesAndKeepsTheScreenRight) {
  const FlagCase& test = GetParam();
  Emulator emulator(25, 80);
  emulator.bce = test.eraseInPen;
  PresenterState state = NewPresenter(ColorMode::kIndexed, 80, 25);
  state.editCharacters = test.editCharacters;
  state.editLines = test.editLines;
  state.eraseInPen = test.eraseInPen;
  state.synchronizedUpdates = test.synchronizedUpdates;
  uint8_t screen[kScreenBytes];
  FillScreen(screen, ' ', 7);
  std::mt19937 random(2026);
  for (int row = 2; row <= 25; ++row) PutTextRow(screen, row, static_cast<int>(random() % 81), random);
  int shifts = 0, lineEdits = 0, erases = 0, synchronised = 0;
  std::string out;
  for (int step = 0; step < 300; ++step) {
    int row = static_cast<int>(random() % 24) + 2;
    switch (random() % 4) {
      case 0: {  // typing or deleting in insert mode
        int count = static_cast<int>(random() % 4) + 1;
        ShiftCells(screen, row, static_cast<int>(random() % 60) + 1, random() % 2 ? count : -count, random);
        break;
      }
      case 1: {  // the window scrolls by a line or three, new lines text or blank
        int lines = static_cast<int>(random() % 3) + 1;
        bool down = random() % 2;
        uint8_t* window = screen + ScreenOffset(1, 2);
        size_t moved = static_cast<size_t>(24 - lines) * 160;
        if (down) std::memmove(window, window + lines * 160, moved);
        else std::memmove(window + lines * 160, window, moved);
        for (int i = 0; i < lines; ++i) {
          int opened = down ? 25 - i : 2 + i;
          PutTextRow(screen, opened, random() % 3 ? static_cast<int>(random() % 81) : 0, random);
        }
        break;
      }
      case 2: {  // a line emptied from a column on, in one colour
        uint8_t attribute = random() % 2 ? 7 : 0x1F;
        for (int column = static_cast<int>(random() % 70) + 1; column <= 80; ++column) {
          screen[ScreenOffset(column, row)] = ' ';
          screen[ScreenOffset(column, row) + 1] = attribute;
        }
        break;
      }
      default:
        if (step % 40 == 0) {  // a whole new screen: a large frame
          for (int r = 2; r <= 25; ++r) PutTextRow(screen, r, static_cast<int>(random() % 81), random);
        }
        screen[ScreenOffset(static_cast<int>(random() % 80) + 1, row)] = static_cast<uint8_t>(random());
        break;
    }
    int cursorX = static_cast<int>(random() % 80) + 1, cursorY = static_cast<int>(random() % 25) + 1;
    out.clear();
    PresentFrame(AsCells(screen), 25, cursorX, cursorY, state, out);
    shifts += CountCsi(out, '@') + CountCsi(out, 'P');
    lineEdits += CountCsi(out, 'L') + CountCsi(out, 'M');
    erases += CountCsi(out, 'K');
    synchronised += out.find("\x1b[?2026h") != std::string::npos;
    emulator.Feed(out);
    ASSERT_EQ(CountMismatches(emulator, screen, 25, 1, ColorMode::kIndexed, true), 0) << "step " << step;
    ASSERT_EQ(emulator.Cursor().row + 1, cursorY) << "step " << step;
    ASSERT_EQ(emulator.Cursor().col + 1, cursorX) << "step " << step;
  }
  EXPECT_EQ(shifts > 0, test.editCharacters) << shifts << " characters inserted or deleted";
  EXPECT_EQ(lineEdits > 0, test.editLines) << lineEdits << " lines inserted or deleted";
  EXPECT_EQ(erases > 0, test.eraseInPen) << erases << " lines erased to their end";
  EXPECT_EQ(synchronised > 0, test.synchronizedUpdates) << synchronised << " frames synchronised";
}

INSTANTIATE_TEST_SUITE_P(Flags, PresenterFlagTest, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });
