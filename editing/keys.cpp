// The two dispatch tables: what each extended key (0 then a scan code) and
// each plain key byte does. Movement keys only change the cursor fields; the
// next turn's ClampViewport brings them back into range and scrolls.
#include <array>

#include "app/app.h"
#include "canvas/canvas.h"
#include "colorpanel/colorpanel.h"
#include "console/console.h"
#include "editing/editing.h"
#include "formats/formats.h"
#include "status/status.h"

namespace {

// Every byte from the space up is a character; 127 is one too: it types ⌂.
constexpr uint8_t kLastCharacter = 0xFF;

// Alt+F1 is set 0 and Ctrl+F1 set 10: the sets follow the scan codes.
constexpr int kAltFSetBase = kScanAltF1;
constexpr int kCtrlFSetBase = kScanCtrlF1 - 10;
constexpr int kPageKeyBase = kScanAlt1 - 1;

constexpr int kBackgroundStep = kPcColorCount;  // one background colour up or down
constexpr int kColorCount = kPcColorCount * kPcColorCount;
constexpr int kForegroundCount = kPcColorCount;

// The handlers below act on the key code they are given; the operations of
// other subsystems that do not need it are bound through CallIgnoringKey.
template <void (*operation)()>
void CallIgnoringKey(uint8_t) {
  operation();
}

void ShiftTab() { editor.cursorCol = static_cast<int16_t>(editor.cursorCol - kTabWidth); }
void MoveHome() { editor.cursorCol = 1; }
void MoveUp() { editor.cursorRow = static_cast<int16_t>(editor.cursorRow - 1); }
void MoveDown() { editor.cursorRow = static_cast<int16_t>(editor.cursorRow + 1); }
void PageUp() { editor.cursorRow = static_cast<int16_t>(editor.cursorRow - kPageStep); }
void PageDown() { editor.cursorRow = static_cast<int16_t>(editor.cursorRow + kPageStep); }
void MoveLeft() { editor.cursorCol = static_cast<int16_t>(editor.cursorCol - 1); }
void MoveRight() { editor.cursorCol = static_cast<int16_t>(editor.cursorCol + 1); }
void ToggleInsertMode() { editor.insertMode = editor.insertMode ? 0 : 1; }
void RequestQuit() { quitRequested = 1; }

void ShowFormats() {
  ClearScreen();
  ShowFormatScreen();
  RenderViewport(editor.topLine);
  DrawStatusLine();
}

void ClearPage() {
  ClearCanvas();
  RenderViewport(editor.topLine);
}

// Setting the mode blanks the screen, so everything is drawn again. The
// cursor and the window stay: the next turn scrolls if the cursor now lies
// below the last row.
void ToggleScreenHeight() {
  if (editor.screenRows == 50) {
    editor.screenRows = 25;
    SetMode80x25();
  } else {
    editor.screenRows = 50;
    SetMode80x50();
  }
  RenderViewport(editor.topLine);
  DrawStatusLine();
}

void SelectAltFCharSet(uint8_t scanCode) {
  editor.charSet = static_cast<int16_t>(scanCode - kAltFSetBase);
  DrawStatusLine();
}

void SelectCtrlFCharSet(uint8_t scanCode) {
  editor.charSet = static_cast<int16_t>(scanCode - kCtrlFSetBase);
  DrawStatusLine();
}

// The colour keys wrap within one half of the attribute, so color stays
// within 0 to 255 and the other half is never disturbed.
void BackgroundDown() {
  editor.color = static_cast<int16_t>(editor.color - kBackgroundStep);
  if (editor.color < 0) editor.color = static_cast<int16_t>(editor.color + kColorCount);
  DrawStatusLine();
}

void BackgroundUp() {
  editor.color = static_cast<int16_t>(editor.color + kBackgroundStep);
  if (editor.color > kColorCount - 1) editor.color = static_cast<int16_t>(editor.color - kColorCount);
  DrawStatusLine();
}

void ForegroundUp() {
  if (editor.color % kForegroundCount == kForegroundCount - 1) {
    editor.color = static_cast<int16_t>(editor.color - (kForegroundCount - 1));
  } else {
    editor.color = static_cast<int16_t>(editor.color + 1);
  }
  DrawStatusLine();
}

void ForegroundDown() {
  if (editor.color % kForegroundCount == 0) {
    editor.color = static_cast<int16_t>(editor.color + (kForegroundCount - 1));
  } else {
    editor.color = static_cast<int16_t>(editor.color - 1);
  }
  DrawStatusLine();
}

// SwitchPage stores into the block of currentPage, so currentPage changes
// only after it returns. A page that was never obtained only redraws the
// status line.
void SelectPage(uint8_t scanCode) {
  int16_t page = static_cast<int16_t>(scanCode - kPageKeyBase);
  if (page <= pageStore.pageCount) {
    SwitchPage(page);
    editor.currentPage = page;
    RenderViewport(editor.topLine);
  }
  DrawStatusLine();
}

// F1 to F10 type entry 1 to 10 of the current set, just as typing that
// byte would: whatever the byte, it goes into the cell as it is.
void TypeSetCharacter(uint8_t scanCode) {
  int entry = scanCode - kScanF1;
  TypeCharacter(charSetTable.bytes[editor.charSet * kCharSetEntries + entry]);
}

void EchoScanCode(uint8_t scanCode) { WriteStandardText(IntToText(scanCode) + "\r\n"); }

void Redraw() {
  RenderViewport(editor.topLine);
  DrawStatusLine();
}

static_assert(kTabWidth == 8 && kPageStep == 15, "the actions below name both steps");

// The codes are disjoint, so the order of the rows does not matter; a key
// not listed is echoed (Shift+F1 to Shift+F10 among them).
constexpr KeyBinding kExtendedBindings[] = {
    {kScanShiftTab, kScanShiftTab, CallIgnoringKey<ShiftTab>, "cursor left 8 columns"},
    {kScanAltA, kScanAltA, CallIgnoringKey<ChooseColor>, "pick the typing colour"},
    {kScanAltS, kScanAltS, CallIgnoringKey<ShowFormats>, "show the file format screen"},
    {kScanAltX, kScanAltX, CallIgnoringKey<RequestQuit>, "end the editor"},
    {kScanAltC, kScanAltC, CallIgnoringKey<ClearPage>, "empty the canvas of the current page"},
    {kScanAltM, kScanAltM, CallIgnoringKey<ToggleScreenHeight>, "switch between 25 and 50 screen rows"},
    {kScanHome, kScanHome, CallIgnoringKey<MoveHome>, "cursor to column 1"},
    {kScanUp, kScanUp, CallIgnoringKey<MoveUp>, "cursor up one row"},
    {kScanPgUp, kScanPgUp, CallIgnoringKey<PageUp>, "cursor up 15 rows"},
    {kScanLeft, kScanLeft, CallIgnoringKey<MoveLeft>, "cursor left one column"},
    {kScanRight, kScanRight, CallIgnoringKey<MoveRight>, "cursor right one column"},
    {kScanEnd, kScanEnd, CallIgnoringKey<MoveToLineEnd>, "cursor to the end of the text on its line"},
    {kScanDown, kScanDown, CallIgnoringKey<MoveDown>, "cursor down one row"},
    {kScanPgDn, kScanPgDn, CallIgnoringKey<PageDown>, "cursor down 15 rows"},
    {kScanF1, kScanF10, TypeSetCharacter, "type the character of the current set"},
    {kScanIns, kScanIns, CallIgnoringKey<ToggleInsertMode>, "switch between insert and overwrite"},
    {kScanDel, kScanDel, CallIgnoringKey<DeleteCharacter>, "delete the cell under the cursor"},
    {kScanCtrlF1, kScanCtrlF5, SelectCtrlFCharSet, "select character sets 11 to 15"},
    {kScanAltF1, kScanAltF10, SelectAltFCharSet, "select character sets 1 to 10"},
    {kScanCtrlEnd, kScanCtrlEnd, CallIgnoringKey<ForegroundDown>, "foreground colour down by one"},
    {kScanCtrlPgDn, kScanCtrlPgDn, CallIgnoringKey<BackgroundDown>, "background colour down by one"},
    {kScanCtrlHome, kScanCtrlHome, CallIgnoringKey<ForegroundUp>, "foreground colour up by one"},
    {kScanAlt1, kScanAlt0, SelectPage, "select pages 1 to 10"},
    {kScanCtrlPgUp, kScanCtrlPgUp, CallIgnoringKey<BackgroundUp>, "background colour up by one"},
};

// Esc and the control bytes not listed do nothing.
constexpr KeyBinding kPlainBindings[] = {
    {kKeyBackspace, kKeyBackspace, CallIgnoringKey<Backspace>, "erase left of the cursor"},
    {kKeyTab, kKeyTab, CallIgnoringKey<TabForward>, "tab forward 8 columns"},
    {kKeyCtrlL, kKeyCtrlL, CallIgnoringKey<InsertLine>, "insert a blank line at the cursor line"},
    {kKeyEnter, kKeyEnter, CallIgnoringKey<CarriageReturn>, "cursor to column 1 of the next row"},
    {kKeyCtrlS, kKeyCtrlS, CallIgnoringKey<Redraw>, "redraw the screen"},
    {kKeyCtrlX, kKeyCtrlX, CallIgnoringKey<RequestQuit>, "end the editor"},
    {kKeyCtrlY, kKeyCtrlY, CallIgnoringKey<DeleteLine>, "delete the cursor line"},
    {kKeySpace, kLastCharacter, TypeCharacter, "type the character"},
};

using KeyTable = std::array<KeyHandler, 256>;

template <size_t N>
constexpr KeyTable BuildKeyTable(const KeyBinding (&bindings)[N], KeyHandler unbound) {
  KeyTable table{};
  for (KeyHandler& handler : table) handler = unbound;
  for (const KeyBinding& binding : bindings) {
    for (int code = binding.first; code <= binding.last; ++code) table[code] = binding.handler;
  }
  return table;
}

void DoNothing(uint8_t) {}

constexpr KeyTable kExtendedKeyTable = BuildKeyTable(kExtendedBindings, EchoScanCode);
// Byte 0 is what the loop leaves after an extended key: it must do nothing.
constexpr KeyTable kPlainKeyTable = BuildKeyTable(kPlainBindings, DoNothing);

}  // namespace

std::span<const KeyBinding> ExtendedKeyBindings() { return kExtendedBindings; }
std::span<const KeyBinding> PlainKeyBindings() { return kPlainBindings; }

void HandleExtendedKey() { kExtendedKeyTable[editor.lastKey](editor.lastKey); }

void HandlePlainKey() { kPlainKeyTable[editor.lastKey](editor.lastKey); }
