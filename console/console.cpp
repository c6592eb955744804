// The console operations that do not depend on how the screen is shown:
// cell writes, transparent copies, mode selection, the cursor, key reading
// with its held-back scan code, teletype output and the break.
#include "console/console.h"

#include <algorithm>
#include <cstdio>

#include "console/backend.h"

Cell TextScreen[kScreenCells];
ConsoleState console;

namespace {

// Teletype text is written in light grey on black, the blank cell's
// attribute, as a PC's DOS prompt leaves it; a scroll brings in blank cells.
constexpr Attribute kNormalAttribute = kBlankCell.attribute;

void BlankWholeScreen() {
  std::fill(TextScreen, TextScreen + kScreenCells, kBlankCell);
  console.cursorX = 1;
  console.cursorY = 1;
}

void SelectMode(int rows) {
  BlankWholeScreen();
  console.displayRows = rows;
  console.windowRows = rows;
  BackendModeSelected();
}

void ScrollWindowUp() {
  Cell* lastRow = TextScreen + ScreenIndex(1, console.windowRows);
  std::copy(TextScreen + kColumns, lastRow + kColumns, TextScreen);
  std::fill(lastRow, lastRow + kColumns, kBlankCell);
}

void MoveCursorDown() {
  if (console.cursorY < console.windowRows) {
    console.cursorY++;
  } else {
    ScrollWindowUp();
  }
}

void WriteTeletypeByte(uint8_t byte) {
  switch (byte) {
    case '\r': console.cursorX = 1; return;
    case '\n': MoveCursorDown(); return;
    case '\b': if (console.cursorX > 1) console.cursorX--; return;
    case '\a': BackendBell(); return;
    default: break;
  }
  TextScreen[ScreenIndex(console.cursorX, console.cursorY)] = {byte, kNormalAttribute};
  if (++console.cursorX > kColumns) {
    console.cursorX = 1;
    MoveCursorDown();
  }
}

// The console layer's own break handling: the keyboard buffer is emptied,
// "^C" and a line break go to the screen, and the program ends at once.
[[noreturn]] void EndOnBreak() {
  BackendFlushKeystrokes();
  WriteStandardText("^C\r\n");
  EndProgram(kBreakStatus);
}

}  // namespace

void PutScreenCell(int16_t x, int16_t y, Attribute attribute, uint8_t character) {
  if (x < 1 || x > kColumns || y < 1 || y > EditorScreenRows()) return;
  TextScreen[ScreenIndex(x, y)] = {character, attribute};
}

void WriteScreenText(int16_t x, int16_t y, Attribute attribute, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    PutScreenCell(static_cast<int16_t>(x + static_cast<int>(i)), y, attribute,
                  static_cast<uint8_t>(text[i]));
  }
}

// Byte by byte, not cell by cell: a transparent cell (255, 0) keeps the
// destination's character but writes its attribute 0 over the destination's.
void CopyCellsTransparent(const uint8_t* source, uint8_t* destination, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    if (source[i] != kTransparentByte) destination[i] = source[i];
  }
}

void WaitVerticalRetrace() { BackendWaitFrame(); }

void SetMode80x25() { SelectMode(25); }
void SetMode80x50() { SelectMode(50); }

void SetStartupTextMode() {
  BlankWholeScreen();
  console.displayRows = 25;
  BackendModeSelected();
}

void ClearScreen() {
  std::fill(TextScreen, TextScreen + console.windowRows * kColumns, kBlankCell);
  console.cursorX = 1;
  console.cursorY = 1;
}

void SetCursorPos(uint8_t x, uint8_t y) {
  if (x < 1 || x > kColumns || y < 1 || y > console.windowRows) return;
  console.cursorX = x;
  console.cursorY = y;
}

void ReportBreak() { console.breakPending = true; }

bool KeyAvailable() {
  return console.heldScanCode != 0 || console.breakPending || BackendKeystrokeWaiting();
}

uint8_t ReadKeyCode() {
  if (console.breakPending) EndOnBreak();
  if (console.heldScanCode != 0) {
    uint8_t scanCode = console.heldScanCode;
    console.heldScanCode = 0;
    return scanCode;
  }
  while (!BackendKeystrokeWaiting() && !console.breakPending) {
  }
  if (console.breakPending) EndOnBreak();
  Keystroke key = BackendTakeKeystroke();
  if (key.character != 0) return key.character;
  if (key.scanCode == kBreakKeystroke.scanCode) return kKeyCtrlC;
  console.heldScanCode = key.scanCode;
  return 0;
}

void StartConsole() {
  console = ConsoleState{};
  console.cursorX = 1;
  console.cursorY = 1;
  console.windowRows = 25;
  console.displayRows = 25;
  BackendStart();
}

void StopConsole() { BackendRestore(); }

void WriteStandardText(std::string_view text) {
  for (char byte : text) WriteTeletypeByte(static_cast<uint8_t>(byte));
  BackendTextWritten(text);
}

void FailWithRunTimeError(int number, const char* what) {
  BackendRestore();
  std::snprintf(console.fatalError, sizeof console.fatalError, "vellumark: %s (error %d)", what, number);
  std::fprintf(stderr, "%s\n", console.fatalError);
  EndProgram(number);
}

// The editor's last word runs once: a way out taken while it runs (a fatal
// error of its own) ends at once.
void EndProgram(int code) {
  BackendRestore();
  if (!console.ending) {
    console.ending = true;
    EditorBeforeExit(code);
  }
  BackendExit(code);
}

void AnnounceSavedFile(const char* path) { BackendFileSaved(path); }

// Reached only by a mistyped image row, and then at compile time.
void ImageRowHasAnUnknownGlyph() {}
void ImageRowIsNotEightyColumns() {}
void ImageRowHasAnUnknownAttributeLetter() {}
void ImageRowHasTransparencyInOneRowOnly() {}
