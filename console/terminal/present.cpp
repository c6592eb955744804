// The presenter: compares the TextScreen with the shadow copy of what the
// terminal shows and appends only what changed. A terminal line is slow
// compared with memory, so every byte saved here is a byte the user does not
// wait for: runs of changed cells need no cursor move, only the colour parts
// that differ are sent, and a short unchanged gap is rewritten when that is
// shorter than jumping over it. When the rows moved up or down as a whole
// (the window scrolled), the terminal is asked to scroll them instead of
// having every glyph sent again.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>

#include "console/terminal/terminal.h"

namespace {

constexpr uint16_t kUnknownCell = 0xFFFF;  // no visible cell has attribute bits 0xFF
constexpr uint8_t kNoticeAttribute = 0x4F;   // white on red, to be noticed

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

// What a cell shows, as the shadow copy keeps it.
uint16_t VisibleCell(Cell cell, bool blinkVisible) {
  // Bit 7 blinks: off-phase, only the background shows, as on a VGA.
  uint8_t character = (cell.attribute & kBlinkBit) && !blinkVisible ? ' ' : cell.character;
  auto visibleAttribute = static_cast<uint8_t>(cell.attribute & ~kBlinkBit);
  return static_cast<uint16_t>(character | visibleAttribute << 8);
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

// ---- Shifted rows ----

constexpr int kMaxShift = 8;         // insert typing and deleting move a line by a cell or a tab
constexpr int kMinShiftSaving = 4;   // cells a shift must save over rewriting them

// The cells of a row after the terminal shifts it at `first` (from 0):
// right by `count` (insert character), or left (delete character) for a
// negative count. The cells it opens are unknown.
uint16_t ShiftedCell(const uint16_t* shownRow, int first, int count, int column) {
  int source = column - count;
  if (count > 0 && column < first + count) return kUnknownCell;
  if (source >= kColumns) return kUnknownCell;
  return shownRow[source];
}

int MismatchesAfterShift(const uint16_t* shownRow, const uint16_t* wanted, int first, int count) {
  int mismatches = 0;
  for (int column = first; column < kColumns; ++column) {
    mismatches += ShiftedCell(shownRow, first, count, column) != wanted[column];
  }
  return mismatches;
}

// A line whose cells moved right or left by a few columns (typing, Backspace
// and Del in insert mode) is shifted by the terminal itself, for a few
// bytes, and only the cells it opens are sent. Inserting pushes cells past
// the last column and deleting opens cells at the terminal's right edge in
// the pen's colours, so only a terminal exactly 80 wide takes it.
void ShiftRowIfCheaper(const uint16_t* wanted, uint16_t* shownRow, int terminalRow, PresenterState& state,
                       std::string& out) {
  if (!state.editCharacters || state.terminalColumns != kColumns) return;
  int first = 0;
  while (first < kColumns && wanted[first] == shownRow[first]) ++first;
  if (first >= kColumns || shownRow[first] == kUnknownCell) return;
  int before = MismatchesAfterShift(shownRow, wanted, first, 0);
  int bestCount = 0, bestMismatches = before - kMinShiftSaving;
  for (int count = 1; count <= kMaxShift && first + count < kColumns; ++count) {
    for (int signedCount : {count, -count}) {
      // In a shift the first cell that differs is found again `count` away.
      bool aligned = signedCount > 0 ? wanted[first + count] == shownRow[first]
                                     : wanted[first] == shownRow[first + count];
      if (!aligned) continue;
      int mismatches = MismatchesAfterShift(shownRow, wanted, first, signedCount);
      if (mismatches < bestMismatches) {
        bestMismatches = mismatches;
        bestCount = signedCount;
      }
    }
  }
  if (bestCount == 0) return;
  AppendCursorMove(state, terminalRow, first + 1, out);
  out.append("\x1b[");
  if (std::abs(bestCount) > 1) AppendNumber(std::abs(bestCount), out);
  out.push_back(bestCount > 0 ? '@' : 'P');
  uint16_t shifted[kColumns];
  for (int column = first; column < kColumns; ++column) shifted[column] = ShiftedCell(shownRow, first, bestCount, column);
  std::copy(shifted + first, shifted + kColumns, shownRow + first);
}

constexpr int kMinErasedCells = 4;  // fewer blanks are cheaper sent as spaces

// Where a row ends in blanks of one colour, erasing to the end of the line
// in that colour (the terminal fills with the pen's background) replaces
// sending each blank. Only where erasing reaches no cell outside the screen.
int EraseColumn(const uint16_t* wanted, const uint16_t* shownRow, const PresenterState& state) {
  if (!state.eraseInPen || state.terminalColumns != kColumns) return kColumns;
  uint16_t blank = wanted[kColumns - 1];
  uint8_t character = static_cast<uint8_t>(blank);
  if (character != ' ' && character != 0) return kColumns;
  int start = kColumns;
  while (start > 0 && wanted[start - 1] == blank) --start;
  while (start < kColumns && shownRow[start] == blank) ++start;
  int changed = 0;
  for (int column = start; column < kColumns; ++column) changed += shownRow[column] != blank;
  return changed >= kMinErasedCells ? start : kColumns;
}

void AppendErase(const uint16_t* wanted, uint16_t* shownRow, int terminalRow, int start, PresenterState& state,
                 std::string& out) {
  AppendCursorMove(state, terminalRow, start + 1, out);
  AppendPen(state, static_cast<uint8_t>(wanted[start] >> 8), out);
  out.append("\x1b[K");
  std::copy(wanted + start, wanted + kColumns, shownRow + start);
}

void PresentRow(const Cell* screen, int screenRow, int terminalRow, int columns,
                PresenterState& state, std::string& out) {
  uint16_t* shownRow = state.shown + (screenRow - 1) * kColumns;
  const Cell* cells = screen + ScreenIndex(1, screenRow);
  uint16_t wanted[kColumns];
  for (int c = 0; c < kColumns; ++c) {
    if ((cells[c].attribute & kBlinkBit) && c < columns) state.hadBlinkingCell = true;
    wanted[c] = VisibleCell(cells[c], state.blinkVisible);
  }
  int eraseFrom = columns;
  if (columns == kColumns) {
    ShiftRowIfCheaper(wanted, shownRow, terminalRow, state, out);
    eraseFrom = EraseColumn(wanted, shownRow, state);
  }
  for (int column = 1; column <= eraseFrom; ++column) {
    uint16_t cell = wanted[column - 1];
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
  if (eraseFrom < columns) AppendErase(wanted, shownRow, terminalRow, eraseFrom, state, out);
}

// ---- Scrolling ----

constexpr int kMinScrolledRows = 3;  // fewer rows saved are not worth the scroll's bytes

// Rows are compared by a hash of their visible cells. A collision costs
// only bytes: after a scroll the shadow copy is moved with the rows, and
// the diff then sends whatever still differs.
uint64_t HashCells(const uint16_t* cells) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(cells), kColumns * sizeof(uint16_t)));
}

bool IsUniform(const uint16_t* cells) {
  return std::all_of(cells, cells + kColumns, [cells](uint16_t cell) { return cell == cells[0]; });
}

// Rows top to bottom (from 1) move up by `shift` rows, or down for a
// negative shift; the rows left behind are unknown.
struct Scroll {
  int top = 0;
  int bottom = 0;
  int shift = 0;
  int score = 0;
};

struct RowHashes {
  uint64_t wanted[kMaxRows + 1];  // what the screen row should show
  uint64_t shown[kMaxRows + 1];   // what the terminal shows there now
  bool worthMoving[kMaxRows + 1]; // the wanted row changed and is not all one cell
};

// The row that sits at `row` after the scroll: its old row, or 0 when the
// scroll leaves it unknown.
int SourceRow(const Scroll& scroll, int row) {
  if (row < scroll.top || row > scroll.bottom) return row;
  int source = row + scroll.shift;
  return source >= scroll.top && source <= scroll.bottom ? source : 0;
}

// Rows that end up right minus rows that were right and end up wrong.
int ScoreScroll(const RowHashes& rows, const Scroll& scroll) {
  int score = 0;
  for (int row = scroll.top; row <= scroll.bottom; ++row) {
    int source = SourceRow(scroll, row);
    bool rightBefore = rows.wanted[row] == rows.shown[row];
    bool rightAfter = source != 0 && rows.wanted[row] == rows.shown[source];
    if (rightAfter && !rightBefore && rows.worthMoving[row]) score++;
    if (rightBefore && !rightAfter) score--;
  }
  return score;
}

// The shift that puts most changed rows right, over the rows it spans.
Scroll ChooseScroll(const RowHashes& rows, int viewRows) {
  Scroll best;
  for (int shift = 1 - viewRows; shift < viewRows; ++shift) {
    if (shift == 0) continue;
    int first = 0, last = 0;
    for (int row = 1; row <= viewRows; ++row) {
      int source = row + shift;
      if (source < 1 || source > viewRows || !rows.worthMoving[row]) continue;
      if (rows.wanted[row] != rows.shown[source]) continue;
      if (first == 0) first = row;
      last = row;
    }
    if (first == 0) continue;
    Scroll candidate{std::min(first, first + shift), std::max(last, last + shift), shift, 0};
    candidate.score = ScoreScroll(rows, candidate);
    if (candidate.score > best.score) best = candidate;
  }
  return best;
}

// Most frames change a row or two; those are told apart by a plain
// comparison before any row is hashed. Where the terminal deletes and
// inserts lines, a scroll costs a few bytes and one row put right pays.
Scroll FindScroll(const Cell* screen, int viewRows, PresenterState& state) {
  bool linesMove = state.editLines && viewRows == state.terminalRows;
  int minRows = linesMove ? 1 : kMinScrolledRows;
  uint16_t wanted[kMaxCells];
  bool changed[kMaxRows + 1];
  int changedRows = 0;
  for (int row = 1; row <= viewRows; ++row) {
    const Cell* cells = screen + ScreenIndex(1, row);
    uint16_t* wantedRow = wanted + (row - 1) * kColumns;
    for (int c = 0; c < kColumns; ++c) wantedRow[c] = VisibleCell(cells[c], state.blinkVisible);
    changed[row] = !std::equal(wantedRow, wantedRow + kColumns, state.shown + (row - 1) * kColumns);
    changedRows += changed[row];
  }
  if (changedRows < minRows) return Scroll{};
  RowHashes rows;
  for (int row = 1; row <= viewRows; ++row) {
    const uint16_t* wantedRow = wanted + (row - 1) * kColumns;
    rows.wanted[row] = HashCells(wantedRow);
    rows.shown[row] = changed[row] ? HashCells(state.shown + (row - 1) * kColumns) : rows.wanted[row];
    rows.worthMoving[row] = changed[row] && !IsUniform(wantedRow);
  }
  Scroll scroll = ChooseScroll(rows, viewRows);
  // Each row index costs two bytes; a row put right saves far more.
  if (scroll.score < minRows || scroll.score * 8 <= std::abs(scroll.shift)) return Scroll{};
  // Moving the rows below too (blank ones, usually) lets the terminal
  // delete or insert lines instead of setting a region, which is worth a
  // row put wrong.
  if (linesMove && scroll.bottom < viewRows) {
    Scroll toBottom = scroll;
    toBottom.bottom = viewRows;
    toBottom.score = ScoreScroll(rows, toBottom);
    if (toBottom.score >= scroll.score - 1) return toBottom;
  }
  if (scroll.bottom < viewRows && scroll.score < kMinScrolledRows) return Scroll{};
  return scroll;
}

// Whether a screen row shows nothing but this blank.
bool IsBlankRow(const Cell* screen, int row, uint16_t blank, const PresenterState& state) {
  const Cell* cells = screen + ScreenIndex(1, row);
  for (int c = 0; c < kColumns; ++c) {
    if (VisibleCell(cells[c], state.blinkVisible) != blank) return false;
  }
  return true;
}

// The rows the scroll opens show `opened`.
void ShiftShownRows(const Scroll& scroll, PresenterState& state, uint16_t opened = kUnknownCell) {
  uint16_t moved[kMaxCells];
  std::copy(std::begin(state.shown), std::end(state.shown), moved);
  for (int row = scroll.top; row <= scroll.bottom; ++row) {
    uint16_t* target = state.shown + (row - 1) * kColumns;
    int source = SourceRow(scroll, row);
    if (source == 0) {
      std::fill(target, target + kColumns, opened);
    } else {
      std::copy_n(moved + (source - 1) * kColumns, kColumns, target);
    }
  }
}

// Where the rows end at the terminal's last row, deleting or inserting
// lines at the top of them moves them (a few bytes); otherwise a scrolling
// region, then index (ESC D) at its bottom or reverse index (ESC M) at its
// top once per row: forms every terminal we draw on knows. Setting and
// resetting the region both send the cursor home.
void AppendScroll(const Cell* screen, const Scroll& scroll, PresenterState& state, std::string& out) {
  int rows = std::abs(scroll.shift);
  // The lines that come in are blank in the pen's background on many
  // terminals; right of the screen they must stay in the default one.
  if (state.terminalColumns > kColumns && (state.penForeground >= 0 || state.penBackground >= 0)) {
    out.append("\x1b[0m");
    state.penForeground = state.penBackground = -1;
  }
  if (state.editLines && scroll.bottom == state.terminalRows) {
    // With bce the lines that come in are blank in the pen's colours: in
    // the colours of the blank they should show, they need nothing more.
    // Not on a wider terminal, where the pen would colour the columns
    // right of the screen too.
    int opened = scroll.shift > 0 ? scroll.bottom : scroll.top;
    uint16_t blank = VisibleCell({' ', screen[ScreenIndex(kColumns, opened)].attribute}, state.blinkVisible);
    bool fillsBlank = state.eraseInPen && state.terminalColumns == kColumns && IsBlankRow(screen, opened, blank, state);
    if (fillsBlank) AppendPen(state, static_cast<uint8_t>(blank >> 8), out);
    AppendCursorMove(state, scroll.top, 1, out);
    out.append("\x1b[");
    if (rows > 1) AppendNumber(rows, out);
    out.push_back(scroll.shift > 0 ? 'M' : 'L');
    ShiftShownRows(scroll, state, fillsBlank ? blank : kUnknownCell);
    return;
  }
  out.append("\x1b[");
  AppendNumber(scroll.top, out);
  out.push_back(';');
  AppendNumber(scroll.bottom, out);
  out.push_back('r');
  state.cursorRow = state.cursorColumn = 1;
  AppendCursorMove(state, scroll.shift > 0 ? scroll.bottom : scroll.top, 1, out);
  for (int i = 0; i < rows; ++i) out.append(scroll.shift > 0 ? "\x1b" "D" : "\x1b" "M");
  out.append("\x1b[r");
  state.cursorRow = state.cursorColumn = 1;
  ShiftShownRows(scroll, state);
}

// The long notice where it fits the terminal's width, else the short one,
// cut only where even that does not fit.
void AppendNotice(int rows, PresenterState& state, std::string& out) {
  char text[96];
  int length = std::snprintf(text, sizeof text, " Vellumark needs a terminal of 80x%d; this one is %dx%d ",
                             rows, state.terminalColumns, state.terminalRows);
  if (length > state.terminalColumns) length = std::snprintf(text, sizeof text, "need 80x%d", rows);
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
  state.noticeShown = false;  // erased with the rest: drawn again if still needed
  ForgetShownCells(state);
}

}  // namespace

void PresentFrame(const Cell* screen, int rows, int cursorX, int cursorY,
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
  } else if (!layout.notice && layout.columns == kColumns && layout.viewRows == rows) {
    Scroll scroll = FindScroll(screen, layout.viewRows, state);
    if (scroll.shift != 0) AppendScroll(screen, scroll, state, out);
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
