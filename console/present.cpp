// The presenter: compares the TextScreen with the shadow copy of what the
// terminal shows and appends only what changed. A terminal line is slow
// compared with memory, so every byte saved here is a byte the user does not
// wait for: runs of changed cells need no cursor move, only the colour parts
// that differ are sent, and a short unchanged gap is rewritten when that is
// shorter than jumping over it.
#include <algorithm>
#include <cstdio>

#include "console/terminal.h"

namespace {

constexpr uint16_t kUnknownCell = 0xFFFF;  // no visible cell has attribute bits 0xFF
constexpr uint8_t kNoticeAttribute = 0x4F;   // white on red, to be noticed
constexpr int kColumns = 80;

struct Layout {
  int columns;      // screen columns that fit
  int viewRows;     // screen rows shown
  int viewTop;      // first screen row shown
  bool notice;      // the terminal is too small: a notice on its last row
};

void AppendNumber(int value, std::string& out) {
  char digits[12];
  int length = std::snprintf(digits, sizeof digits, "%d", value);
  out.append(digits, static_cast<size_t>(length));
}

int DigitCount(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

// A smaller terminal shows a window of whole rows around the cursor's row,
// leaving its last row for the notice; the window moves only when the
// cursor leaves it, so it does not jump on every key.
Layout ChooseLayout(int rows, int cursorY, const PresenterState& state) {
  Layout layout{std::min(kColumns, state.terminalColumns), rows, 1, false};
  if (state.terminalColumns >= kColumns && state.terminalRows >= rows) return layout;
  layout.notice = state.terminalRows >= 2;
  layout.viewRows = std::max(1, std::min(rows, state.terminalRows - (layout.notice ? 1 : 0)));
  int top = state.viewTop;
  if (cursorY < top) top = cursorY;
  if (cursorY > top + layout.viewRows - 1) top = cursorY - layout.viewRows + 1;
  layout.viewTop = std::clamp(top, 1, rows - layout.viewRows + 1);
  return layout;
}

uint16_t VisibleCell(uint8_t character, uint8_t attribute, bool blinkVisible) {
  // Bit 7 blinks: off-phase, only the background shows, as on a VGA.
  if ((attribute & 0x80) && !blinkVisible) character = ' ';
  return static_cast<uint16_t>(character | (attribute & 0x7F) << 8);
}

int CursorMoveLength(const PresenterState& state, int row, int column) {
  int absolute = 3 + DigitCount(row) + (column > 1 ? 1 + DigitCount(column) : 0);
  if (state.cursorRow != row || state.cursorColumn < 0) return absolute;
  int distance = std::abs(column - state.cursorColumn);
  int relative = distance == 1 ? 3 : 3 + DigitCount(distance);
  return std::min(absolute, relative);
}

void AppendCursorMove(PresenterState& state, int row, int column, std::string& out) {
  if (state.cursorRow == row && state.cursorColumn == column) return;
  int absolute = 3 + DigitCount(row) + (column > 1 ? 1 + DigitCount(column) : 0);
  out.append("\x1b[");
  if (CursorMoveLength(state, row, column) < absolute) {
    int distance = column - state.cursorColumn;
    if (std::abs(distance) > 1) AppendNumber(std::abs(distance), out);
    out.push_back(distance > 0 ? 'C' : 'D');
  } else {
    AppendNumber(row, out);
    if (column > 1) {
      out.push_back(';');
      AppendNumber(column, out);
    }
    out.push_back('H');
  }
  state.cursorRow = row;
  state.cursorColumn = column;
}

void AppendPen(PresenterState& state, uint8_t attribute, std::string& out) {
  int foreground = attribute & 15;
  int background = (attribute >> 4) & 7;
  bool newForeground = foreground != state.penForeground;
  bool newBackground = background != state.penBackground;
  if (!newForeground && !newBackground) return;
  out.append("\x1b[");
  if (newForeground) AppendColorParameters(state.colorMode, false, foreground, out);
  if (newForeground && newBackground) out.push_back(';');
  if (newBackground) AppendColorParameters(state.colorMode, true, background, out);
  out.push_back('m');
  state.penForeground = foreground;
  state.penBackground = background;
}

// The glyph goes where the cursor is; writing the last column leaves the
// terminal's cursor in its pending-wrap state, which we do not rely on.
void AppendGlyph(PresenterState& state, uint16_t cell, std::string& out) {
  AppendPen(state, static_cast<uint8_t>(cell >> 8), out);
  out.append(GlyphUtf8(static_cast<uint8_t>(cell)));
  if (++state.cursorColumn > state.terminalColumns) state.cursorRow = state.cursorColumn = -1;
}

// Rewriting the unchanged cells between the cursor and `column` costs their
// glyphs, provided they are in the current pen; otherwise the move wins.
int GapRewriteLength(const PresenterState& state, const uint16_t* rowCells, int column) {
  int length = 0;
  for (int c = state.cursorColumn; c < column; ++c) {
    uint16_t cell = rowCells[c - 1];
    uint8_t attribute = static_cast<uint8_t>(cell >> 8);
    if ((attribute & 15) != state.penForeground || ((attribute >> 4) & 7) != state.penBackground) {
      return 1 << 20;
    }
    length += static_cast<int>(GlyphUtf8(static_cast<uint8_t>(cell)).size());
  }
  return length;
}

void PresentRow(const uint8_t* screen, int screenRow, int terminalRow, int columns,
                PresenterState& state, std::string& out) {
  uint16_t* shownRow = state.shown + (screenRow - 1) * kColumns;
  const uint8_t* cells = screen + (screenRow - 1) * kColumns * 2;
  for (int column = 1; column <= columns; ++column) {
    uint8_t attribute = cells[(column - 1) * 2 + 1];
    if (attribute & 0x80) state.hadBlinkingCell = true;
    uint16_t cell = VisibleCell(cells[(column - 1) * 2], attribute, state.blinkVisible);
    if (cell == shownRow[column - 1]) continue;
    bool sameRowBehind = state.cursorRow == terminalRow && state.cursorColumn > 0 &&
                         state.cursorColumn < column;
    if (sameRowBehind && GapRewriteLength(state, shownRow, column) <=
                             CursorMoveLength(state, terminalRow, column)) {
      for (int c = state.cursorColumn; c < column; ++c) AppendGlyph(state, shownRow[c - 1], out);
    } else {
      AppendCursorMove(state, terminalRow, column, out);
    }
    AppendGlyph(state, cell, out);
    shownRow[column - 1] = cell;
  }
}

void AppendNotice(int rows, PresenterState& state, std::string& out) {
  char text[96];
  int length = std::snprintf(text, sizeof text, " Vellumark needs a terminal of 80x%d; this one is %dx%d ",
                             rows, state.terminalColumns, state.terminalRows);
  length = std::min(length, state.terminalColumns);
  AppendCursorMove(state, state.terminalRows, 1, out);
  for (int i = 0; i < length; ++i) {
    AppendGlyph(state, static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | kNoticeAttribute << 8), out);
  }
}

void ForgetShownCells(PresenterState& state) {
  std::fill(std::begin(state.shown), std::end(state.shown), kUnknownCell);
}

// Erasing paints the default colours; every emulated cell is then written
// over in its own colours, and only the cells outside the screen keep them.
void ClearTerminal(PresenterState& state, std::string& out) {
  out.append("\x1b[0m\x1b[H\x1b[2J");
  state.penForeground = state.penBackground = -1;
  state.cursorRow = state.cursorColumn = 1;
  ForgetShownCells(state);
}

}  // namespace

void PresentFrame(const uint8_t* screen, int rows, int cursorX, int cursorY,
                  PresenterState& state, std::string& out) {
  rows = std::clamp(rows, 1, kMaxRows);
  cursorY = std::clamp(cursorY, 1, rows);
  size_t frameStart = out.size();
  Layout layout = ChooseLayout(rows, cursorY, state);
  if (layout.notice != state.noticeShown || layout.viewRows != state.shownRows) state.redrawAll = true;
  if (state.redrawAll) {
    ClearTerminal(state, out);
    state.redrawAll = false;
  } else if (layout.viewTop != state.viewTop) {
    ForgetShownCells(state);
  }
  state.viewTop = layout.viewTop;
  state.shownRows = layout.viewRows;
  state.hadBlinkingCell = false;
  for (int t = 1; t <= layout.viewRows; ++t) {
    PresentRow(screen, layout.viewTop + t - 1, t, layout.columns, state, out);
  }
  if (layout.notice && !state.noticeShown) AppendNotice(rows, state, out);
  state.noticeShown = layout.notice;

  int cursorRow = cursorY - layout.viewTop + 1;
  int cursorColumn = std::clamp(cursorX, 1, layout.columns);
  AppendCursorMove(state, cursorRow, cursorColumn, out);
  // Only a frame big enough to be seen half drawn is worth the two markers.
  if (state.synchronizedUpdates && out.size() - frameStart > kSyncFrameBytes) {
    out.insert(frameStart, "\x1b[?2026h");
    out.append("\x1b[?2026l");
  }
}
