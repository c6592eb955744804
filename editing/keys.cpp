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

void SelectAltFCharSet() {
  editor.charSet = static_cast<int16_t>(editor.lastKey - kAltFSetBase);
  DrawStatusLine();
}

void SelectCtrlFCharSet() {
  editor.charSet = static_cast<int16_t>(editor.lastKey - kCtrlFSetBase);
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
void SelectPage() {
  int16_t page = static_cast<int16_t>(editor.lastKey - kPageKeyBase);
  if (page <= pageStore.pageCount) {
    SwitchPage(page);
    editor.currentPage = page;
    RenderViewport(editor.topLine);
  }
  DrawStatusLine();
}

void EchoScanCode() { WriteStandardText(IntToText(editor.lastKey) + "\r\n"); }

void TypeLastKey() { TypeCharacter(editor.lastKey); }

void Redraw() {
  RenderViewport(editor.topLine);
  DrawStatusLine();
}

using KeyHandler = void (*)();

// A run of key codes that share one handler; most runs are a single code.
struct KeyBinding {
  uint8_t first;
  uint8_t last;
  KeyHandler handler;
};

constexpr KeyBinding kExtendedBindings[] = {
    {kScanShiftTab, kScanShiftTab, ShiftTab},
    {kScanAltA, kScanAltA, ChooseColor},
    {kScanAltS, kScanAltS, ShowFormats},
    {kScanAltX, kScanAltX, RequestQuit},
    {kScanAltC, kScanAltC, ClearPage},
    {kScanAltM, kScanAltM, ToggleScreenHeight},
    {kScanHome, kScanHome, MoveHome},
    {kScanUp, kScanUp, MoveUp},
    {kScanPgUp, kScanPgUp, PageUp},
    {kScanLeft, kScanLeft, MoveLeft},
    {kScanRight, kScanRight, MoveRight},
    {kScanEnd, kScanEnd, MoveToLineEnd},
    {kScanDown, kScanDown, MoveDown},
    {kScanPgDn, kScanPgDn, PageDown},
    {kScanIns, kScanIns, ToggleInsertMode},
    {kScanDel, kScanDel, DeleteCharacter},
    {kScanCtrlF1, kScanCtrlF5, SelectCtrlFCharSet},
    {kScanAltF1, kScanAltF10, SelectAltFCharSet},
    {kScanCtrlEnd, kScanCtrlEnd, ForegroundDown},
    {kScanCtrlPgDn, kScanCtrlPgDn, BackgroundDown},
    {kScanCtrlHome, kScanCtrlHome, ForegroundUp},
    {kScanAlt1, kScanAlt0, SelectPage},
    {kScanCtrlPgUp, kScanCtrlPgUp, BackgroundUp},
};

// Esc (27) and the control bytes not listed do nothing.
constexpr KeyBinding kPlainBindings[] = {
    {kKeyBackspace, kKeyBackspace, Backspace},
    {kKeyTab, kKeyTab, TabForward},
    {kKeyCtrlL, kKeyCtrlL, InsertLine},
    {kKeyEnter, kKeyEnter, CarriageReturn},
    {kKeyCtrlS, kKeyCtrlS, Redraw},
    {kKeyCtrlX, kKeyCtrlX, RequestQuit},
    {kKeyCtrlY, kKeyCtrlY, DeleteLine},
    {kKeySpace, kLastCharacter, TypeLastKey},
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

void DoNothing() {}

// Every extended key that is not bound is echoed, F1 to F10 included.
constexpr KeyTable kExtendedKeyTable = BuildKeyTable(kExtendedBindings, EchoScanCode);
// Byte 0 is what the loop leaves after an extended key: it must do nothing.
constexpr KeyTable kPlainKeyTable = BuildKeyTable(kPlainBindings, DoNothing);

}  // namespace

void HandleExtendedKey() { kExtendedKeyTable[editor.lastKey](); }

void HandlePlainKey() { kPlainKeyTable[editor.lastKey](); }
