// The operations on the canvas line under the cursor. They reach the spare
// line 201 as well, which PutCanvasCell cannot. With 50 rows the window can
// show rows past it (lines 202 to 225) where no canvas exists: there a read
// gives an empty cell and a write is skipped, while the cursor moves and the
// redraw still happen.
#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "canvas/canvas.h"
#include "console/console.h"
#include "editing/editing.h"

namespace {

constexpr Cell kEmptyCell = {0, 0};

bool IsCanvasLine(int line) { return line >= 1 && line <= kSpareLine; }
bool IsColumn(int x) { return x >= 1 && x <= kColumns; }

Cell ReadCell(int x, int line) {
  if (!IsCanvasLine(line) || !IsColumn(x)) return kEmptyCell;
  const uint8_t* cell = CanvasCell(x, line);
  return {cell[0], cell[1]};
}

void WriteCell(int x, int line, Cell value) {
  if (!IsCanvasLine(line) || !IsColumn(x)) return;
  uint8_t* cell = CanvasCell(x, line);
  cell[0] = value.character;
  cell[1] = value.attribute;
}

// From the right end down, so each cell is copied before it is overwritten;
// the cell in column 80 falls off.
void ShiftRight(int column, int line) {
  for (int x = kColumns - 1; x >= column; --x) WriteCell(x + 1, line, ReadCell(x, line));
}

void ShiftLeft(int column, int line) {
  for (int x = column; x < kColumns; ++x) WriteCell(x, line, ReadCell(x + 1, line));
  WriteCell(kColumns, line, kBlankCell);
}

bool IsBlankCharacter(char character) { return character == ' ' || character == '\0'; }

uint8_t TypingAttribute() { return static_cast<uint8_t>(editor.color); }

void AdvanceCursor() { editor.cursorCol = static_cast<int16_t>(editor.cursorCol + 1); }

void RenderWindow() { RenderViewport(editor.topLine); }

}  // namespace

// Overwriting costs one canvas and one screen cell; only an insert, which
// moves the rest of the line, re-renders the window. Column 80 always
// overwrites, so nothing wraps to the next line.
void TypeCharacter(uint8_t ch) {
  int16_t line = CursorLine();
  if (!editor.insertMode || editor.cursorCol == kColumns) {
    // PutCanvasCell leaves the spare line alone: typed there, the character
    // shows on the screen only.
    PutCanvasCell(editor.cursorCol, line, TypingAttribute(), ch);
    PutScreenCell(editor.cursorCol, editor.cursorRow, TypingAttribute(), ch);
    AdvanceCursor();
    return;
  }
  ShiftRight(editor.cursorCol, line);
  WriteCell(editor.cursorCol, line, {ch, TypingAttribute()});
  AdvanceCursor();
  RenderWindow();
}

// Lines are never joined: in column 1 nothing happens and nothing is drawn.
void Backspace() {
  if (editor.cursorCol == 1) return;
  editor.cursorCol = static_cast<int16_t>(editor.cursorCol - 1);
  if (editor.insertMode) {
    ShiftLeft(editor.cursorCol, CursorLine());
  } else {
    WriteCell(editor.cursorCol, CursorLine(), kBlankCell);
  }
  RenderWindow();
}

void DeleteCharacter() {
  ShiftLeft(editor.cursorCol, CursorLine());
  RenderWindow();
}

// A fixed step of kTabWidth columns, not a tab stop. Inserting, the steps
// past column 80 only move the cursor; the next turn clamps it back.
void TabForward() {
  if (!editor.insertMode) {
    editor.cursorCol = static_cast<int16_t>(editor.cursorCol + kTabWidth);
    return;
  }
  int16_t line = CursorLine();
  for (int step = 0; step < kTabWidth; ++step) {
    if (editor.cursorCol <= kColumns) {
      ShiftRight(editor.cursorCol, line);
      WriteCell(editor.cursorCol, line, kBlankCell);
    }
    AdvanceCursor();
  }
  RenderWindow();
}

// The line is not split; the next turn scrolls when the cursor leaves the
// window.
void CarriageReturn() {
  editor.cursorRow = static_cast<int16_t>(editor.cursorRow + 1);
  editor.cursorCol = 1;
}

// Line 200 is pushed into the spare line, replacing what it held.
void InsertLine() {
  int16_t line = CursorLine();
  if (IsCanvasLine(line)) {
    if (line < kSpareLine) {
      std::memmove(CanvasCell(1, line + 1), CanvasCell(1, line),
                   static_cast<size_t>(kSpareLine - line) * kLineBytes);
    }
    for (int x = 1; x <= kColumns; ++x) WriteCell(x, line, kBlankCell);
  }
  RenderWindow();
}

// Line 200 receives a copy of the spare line, which keeps its content: an
// InsertLine followed by a DeleteLine on the same line leaves the drawing as
// it was.
void DeleteLine() {
  int16_t line = CursorLine();
  if (IsCanvasLine(line) && line < kSpareLine) {
    std::memmove(CanvasCell(1, line), CanvasCell(1, line + 1),
                 static_cast<size_t>(kSpareLine - line) * kLineBytes);
  }
  RenderWindow();
}

// Column 1 is never looked at: a line whose text is only there sends the
// cursor to column 1 just as a blank line does.
void MoveToLineEnd() {
  int16_t line = CursorLine();
  std::string characters;
  for (int x = 2; x <= kColumns; ++x) {
    characters.push_back(static_cast<char>(ReadCell(x, line).character));
  }
  editor.cursorCol = static_cast<int16_t>(TrimRight(characters).size() + 1);
}

// Keeps one character after the text, normally the first blank behind it:
// MoveToLineEnd relies on that to land just after the text.
std::string TrimRight(const std::string& s) {
  size_t textEnd = s.size();
  while (textEnd > 0 && IsBlankCharacter(s[textEnd - 1])) --textEnd;
  if (textEnd == 0) return "";
  return s.substr(0, std::min(textEnd + 1, s.size()));
}
