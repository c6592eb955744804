// Scrolled windows through a real terminal emulator (libvterm): when the
// presenter moves rows with a scrolling region instead of redrawing them,
// the terminal must end up showing exactly what a full redraw of the same
// screen shows, and the scroll must cost a small part of that redraw.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "console/terminal/terminal.h"
#include "terminal_without_bce.h"

namespace {

// These tests write video memory byte by byte, in the layout the presenter
// reads as cells.
const Cell* AsCells(const uint8_t* videoMemory) { return reinterpret_cast<const Cell*>(videoMemory); }

struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  int columns;
  bool bce;  // erases in the pen's background

  explicit Emulator(int rows, int columns_ = 80, bool bce_ = true) : columns(columns_), bce(bce_) {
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

  VTermScreenCell Cell(int row, int column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    return cell;
  }

  VTermPos Cursor() {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
    return position;
  }
};

// Cells that differ between two emulators, in glyph or colour, over the
// whole terminal: right of and below the screen too.
int CountDifferences(Emulator& shown, Emulator& expected, int rows) {
  int differences = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < shown.columns; ++column) {
      VTermScreenCell a = shown.Cell(row, column), b = expected.Cell(row, column);
      uint32_t charA = a.chars[0] == 0 ? ' ' : a.chars[0], charB = b.chars[0] == 0 ? ' ' : b.chars[0];
      if (charA != charB || !vterm_color_is_equal(&a.fg, &b.fg) || !vterm_color_is_equal(&a.bg, &b.bg)) {
        if (++differences <= 5) ADD_FAILURE() << "row " << row + 1 << " column " << column + 1;
      }
    }
  }
  return differences;
}

// Canvas line `line` as the window shows it: text in colour runs, different
// on every line so that no two lines match by accident.
void PutLine(uint8_t* screen, int row, int line) {
  for (int column = 1; column <= 80; ++column) {
    int offset = ScreenOffset(column, row);
    bool text = column <= 20 + (line * 13) % 60;
    screen[offset] = text ? static_cast<uint8_t>('!' + (line * 7 + column) % 90) : ' ';
    screen[offset + 1] = text ? static_cast<uint8_t>(1 + (line * 3 + column / 9) % 0x7E) : 7;
  }
}

// A status row, then the window from canvas line `top`.
void ShowWindow(uint8_t* screen, int rows, int top, int statusDigit) {
  std::memset(screen, 0, kScreenBytes);
  for (int column = 1; column <= 80; ++column) {
    screen[ScreenOffset(column, 1)] = column == 9 ? static_cast<uint8_t>('0' + statusDigit) : '-';
    screen[ScreenOffset(column, 1) + 1] = 0x0F;
  }
  for (int row = 2; row <= rows; ++row) PutLine(screen, row, top + row - 2);
}

struct ScrollCase {
  const char* name;
  int rows;
  int fromTop;
  int toTop;
  bool alsoChangeACell;  // a typed cell and the status line change in the same frame
};

const ScrollCase kScrollCases[] = {
    {"one line down the canvas", 25, 1, 2, false},
    {"one line up the canvas", 25, 9, 8, false},
    {"a page step down", 25, 40, 55, false},
    {"a page step up", 25, 55, 40, false},
    {"one line with a typed cell", 25, 3, 4, true},
    {"one line on fifty rows", 50, 1, 2, false},
    {"twenty lines on fifty rows", 50, 100, 80, true},
};

// With and without the terminal's line and character editing (which an
// xterm-256color entry offers): either way the same screen.
TEST(PresenterScrollTest, ScrolledWindowsShowWhatAFullRedrawShows) {
  for (const ScrollCase& test : kScrollCases) {
    for (bool editing : {false, true}) {
      SCOPED_TRACE(std::string(test.name) + (editing ? ", editing" : ", plain"));
      uint8_t screen[kScreenBytes];
      PresenterState state;
      state.terminalRows = test.rows;
      state.editCharacters = state.editLines = state.eraseInPen = editing;
      Emulator shown(test.rows);
      std::string out;
      ShowWindow(screen, test.rows, test.fromTop, 1);
      PresentFrame(AsCells(screen), test.rows, 1, 2, state, out);
      shown.Feed(out);
      size_t fullRedrawBytes = out.size();

      ShowWindow(screen, test.rows, test.toTop, test.alsoChangeACell ? 2 : 1);
      if (test.alsoChangeACell) screen[ScreenOffset(30, test.rows / 2)] = '@';
      out.clear();
      PresentFrame(AsCells(screen), test.rows, 31, test.rows / 2, state, out);
      shown.Feed(out);
      // Only the lines that came into view are sent, and the status row: the
      // rest were moved, for a few bytes.
      size_t newLines = static_cast<size_t>(std::abs(test.toTop - test.fromTop));
      EXPECT_LT(out.size(), fullRedrawBytes * (newLines + 1) / static_cast<size_t>(test.rows - 1) + 64);

      Emulator expected(test.rows);
      PresenterState fresh;
      fresh.terminalRows = test.rows;
      std::string redraw;
      PresentFrame(AsCells(screen), test.rows, 31, test.rows / 2, fresh, redraw);
      expected.Feed(redraw);
      EXPECT_EQ(CountDifferences(shown, expected, test.rows), 0);
      EXPECT_EQ(shown.Cursor().row, test.rows / 2 - 1);
      EXPECT_EQ(shown.Cursor().col, 30);

      // The shadow copy moved with the rows: presenting again sends nothing.
      out.clear();
      PresentFrame(AsCells(screen), test.rows, 31, test.rows / 2, state, out);
      EXPECT_EQ(out, "");
    }
  }
}

// A window emptied (Alt+C) is blank rows, which match each other in any
// shift: that is no scroll, only a redraw of what changed.
TEST(PresenterScrollTest, AnEmptiedWindowIsNotScrolled) {
  uint8_t screen[kScreenBytes];
  PresenterState state;
  Emulator shown(25);
  std::string out;
  ShowWindow(screen, 25, 1, 1);
  for (int row = 18; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      screen[ScreenOffset(column, row)] = ' ';
      screen[ScreenOffset(column, row) + 1] = 7;
    }
  }
  PresentFrame(AsCells(screen), 25, 1, 2, state, out);
  shown.Feed(out);
  ShowWindow(screen, 25, 1, 1);
  for (int i = ScreenOffset(1, 2); i < kScreenBytes; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = 7;
  }
  out.clear();
  PresentFrame(AsCells(screen), 25, 1, 2, state, out);
  shown.Feed(out);
  EXPECT_EQ(out.find('r'), std::string::npos) << "a scrolling region was set";

  Emulator expected(25);
  PresenterState fresh;
  std::string redraw;
  PresentFrame(AsCells(screen), 25, 1, 2, fresh, redraw);
  expected.Feed(redraw);
  EXPECT_EQ(CountDifferences(shown, expected, 25), 0);
}

// A blank line: what comes into view below the drawing, and what Ctrl-Y
// leaves at the bottom.
void BlankRow(uint8_t* screen, int row) {
  for (int column = 1; column <= 80; ++column) {
    screen[ScreenOffset(column, row)] = ' ';
    screen[ScreenOffset(column, row) + 1] = 7;
  }
}

struct TerminalScrollCase {
  const char* name;
  int columns, rows;     // the terminal's
  bool bce;              // it erases in the pen's background, and says so
  int fromTop, toTop;
  int blankFrom;         // screen rows from this one on show blank lines (0: none)
};

// Outside the 80 columns and below the screen the terminal keeps its own
// background, however the rows were moved: the bytes that scrolled end
// where a full redraw of the same screen ends, on terminals wider and
// taller than the screen, with and without bce.
const TerminalScrollCase kTerminalScrollCases[] = {
    {"WiderWithBceOneLineDownABlankComesIn", 100, 25, true, 1, 2, 20},
    {"WiderWithBceOneLineUp", 100, 25, true, 9, 8, 0},
    {"WiderWithBceAPageStep", 132, 25, true, 40, 55, 0},
    {"WiderWithBceDeletedLineLeavesABlank", 81, 25, true, 3, 4, 25},
    {"WiderWithoutBceOneLineDown", 100, 25, false, 1, 2, 20},
    {"TallerOneLineUpTheCanvas", 80, 30, true, 9, 8, 0},
    {"TallerOneLineDownTheCanvas", 80, 30, true, 1, 2, 0},
    {"WithoutBceABlankComesInAtTheBottom", 80, 25, false, 3, 4, 25},
    {"WithoutBceABlankComesInAtTheTop", 80, 25, false, 4, 3, 2},
    {"WithBceABlankComesInAtTheBottom", 80, 25, true, 3, 4, 25},
};

void PrintTo(const TerminalScrollCase& test, std::ostream* os) { *os << test.name; }

class PresenterTerminalScrollTest : public ::testing::TestWithParam<TerminalScrollCase> {};

TEST_P(PresenterTerminalScrollTest, TheWholeTerminalShowsWhatAFullRedrawShows) {
  const TerminalScrollCase& test = GetParam();
  auto showScreen = [&test](uint8_t* screen, int top) {
    ShowWindow(screen, 25, top, 1);
    if (test.blankFrom == 0) return;
    // The blank rows move with the window: they are canvas lines past the
    // drawing's end, or the line Ctrl-Y opened.
    int firstBlank = test.blankFrom + (test.toTop - top);
    for (int row = std::max(2, firstBlank); row <= 25; ++row) BlankRow(screen, row);
  };
  uint8_t screen[kScreenBytes];
  PresenterState state;
  state.terminalColumns = test.columns;
  state.terminalRows = test.rows;
  state.editCharacters = state.editLines = true;
  state.eraseInPen = test.bce;
  Emulator shown(test.rows, test.columns, test.bce);
  std::string out;
  showScreen(screen, test.fromTop);
  PresentFrame(AsCells(screen), 25, 1, 2, state, out);
  shown.Feed(out);
  showScreen(screen, test.toTop);
  out.clear();
  PresentFrame(AsCells(screen), 25, 31, 12, state, out);
  shown.Feed(out);

  Emulator expected(test.rows, test.columns, test.bce);
  PresenterState fresh = state;
  fresh.redrawAll = true;
  std::string redraw;
  PresentFrame(AsCells(screen), 25, 31, 12, fresh, redraw);
  expected.Feed(redraw);
  EXPECT_EQ(CountDifferences(shown, expected, test.rows), 0) << "after " << out.size() << " bytes";
  EXPECT_EQ(shown.Cursor().row, 11);
  EXPECT_EQ(shown.Cursor().col, 30);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PresenterTerminalScrollTest, ::testing::ValuesIn(kTerminalScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
