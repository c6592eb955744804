// The browser backend: a page's <canvas> as the PC's text screen and its
// keyboard events as the PC keyboard. The edit loop keeps its shape: where
// it waits for a key or a frame, the program is suspended (Asyncify) and the
// browser runs until a key comes or the next frame or blink phase is due, so
// the tab never freezes and an idle editor costs nothing but the cursor's
// blink. The picture is the VGA's, drawn by the shared DrawPicture; the page
// (web/page.js) only copies its changed rectangles onto the canvas.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "console/key_queue.h"
#include "console/vga/picture.h"
#include "console/web/keys.h"
#include "console/web/web.h"

namespace {

constexpr int kQueuedKeys = 256;
constexpr int kEventTextBytes = 64;  // longer than any KeyboardEvent code or key name
constexpr uint32_t kOpaque = 0xFF000000;

struct WebState {
  PictureState picture;
  uint32_t pixels[kPictureWidth * kPictureHeight];        // 0xAARRGGBB, as DrawPicture paints
  uint32_t canvasPixels[kPictureWidth * kPictureHeight];  // the same in the canvas's RGBA byte order
  std::vector<PictureRect> changed;
  int64_t epochNs;                   // frame 0 of the 70 Hz clock
  WebKeyboard keyboard;
  KeyQueue<kQueuedKeys> keys;        // keystrokes not yet taken
  char eventCode[kEventTextBytes];   // the page writes the event's code and key here
  char eventKey[kEventTextBytes];
  uint64_t startDrawings;            // the drawings' fingerprint as start-up left them
  bool startDrawingsTaken;
  bool bellPending;
};

WebState web;

// ---- The page's side (web/page.js) ----

// Sleeps until the page wakes the program (a key came) or timeoutMs passed
// (-1: no time limit). The browser runs meanwhile.
EM_ASYNC_JS(void, WaitForPage, (int timeoutMs), { await Module.vellumarkWait(timeoutMs); });
EM_JS(void, PutPictureRect, (const uint32_t* pixels, int x, int y, int width, int height),
      { Module.vellumarkPut(pixels, x, y, width, height); });
EM_JS(void, PictureShown, (), { Module.vellumarkPictureShown(); });
EM_JS(void, FrameWaited, (), { Module.vellumarkFrameWaited(); });
EM_JS(void, SoundBell, (), { Module.vellumarkBell(); });
EM_JS(void, ShowProgramEnded, (int code), { Module.vellumarkEnded(code); });
// The end is final: the program stays suspended and the page keeps its picture.
EM_ASYNC_JS(void, WaitForever, (), { await new Promise(() => {}); });

// ---- Clock ----

int64_t FrameNumber(int64_t nowNs) { return (nowNs - web.epochNs) / kVgaFrames.periodNs; }
int64_t FrameStartNs(int64_t frame) { return web.epochNs + frame * kVgaFrames.periodNs; }

int MsUntil(int64_t deadlineNs, int64_t nowNs) {
  return deadlineNs <= nowNs ? 0 : static_cast<int>((deadlineNs - nowNs + 999999) / 1000000);
}

// The next moment the picture changes by itself.
int64_t NextBlinkPhaseNs(int64_t nowNs) { return FrameStartNs(NextBlinkChangeFrame(FrameNumber(nowNs))); }

// ---- Presenting ----

constexpr uint32_t CanvasOrder(uint32_t argb) {
  return kOpaque | (argb & 0x0000FF00) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

void CopyRectToCanvas(const PictureRect& rect) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint32_t* from = web.pixels + y * kPictureWidth;
    uint32_t* to = web.canvasPixels + y * kPictureWidth;
    for (int x = rect.x; x < rect.x + rect.width; ++x) to[x] = CanvasOrder(from[x]);
  }
  PutPictureRect(web.canvasPixels, rect.x, rect.y, rect.width, rect.height);
}

// lastPicture: the picture that stays once the program ended shows every
// blinking character, whatever phase the blink was in, as the screen keeps
// its contents at exit; a glyph caught hidden would be lost from it.
void PresentScreen(bool lastPicture = false) {
  BlinkPhases blink = BlinkPhasesAt(FrameNumber(MonotonicNs()));
  if (lastPicture) blink.charactersShown = true;
  web.changed.clear();
  DrawPicture(TextScreen, console.displayRows, console.cursorX, console.cursorY, blink.charactersShown,
              blink.cursorShown, web.picture, web.pixels, web.changed);
  for (const PictureRect& rect : web.changed) CopyRectToCanvas(rect);
  if (!web.changed.empty()) PictureShown();
  if (web.bellPending) SoundBell();
  web.bellPending = false;
}

// ---- Keys ----

bool KeystrokeReady() { return web.keys.count > 0 || console.breakPending; }

int Deliver(KeyResult result) {
  DeliverKey(web.keys, result);
  return result.kind == KeyResultKind::kNothing ? 0 : kDelivered;
}

WebKeyEvent EventFromPage(int character, int modifiers) {
  web.eventCode[kEventTextBytes - 1] = 0;
  web.eventKey[kEventTextBytes - 1] = 0;
  return {web.eventCode, web.eventKey, static_cast<char32_t>(character), static_cast<uint8_t>(modifiers)};
}

// ---- Drawings, for the page's "leave page?" question ----

void NoteStartDrawings() {
  web.startDrawings = EditorDrawingsFingerprint();
  web.startDrawingsTaken = true;
}

}  // namespace

// ---- Called by the page (web.h) ----

extern "C" {

EMSCRIPTEN_KEEPALIVE char* WebEventCode() { return web.eventCode; }
EMSCRIPTEN_KEEPALIVE char* WebEventKey() { return web.eventKey; }

// A keydown whose code and key the page wrote first. Every key is taken
// from the browser but one it must compose (a dead key).
EMSCRIPTEN_KEEPALIVE int WebKeyDown(int character, int modifiers) {
  WebKeyResult result = MapKeyDown(EventFromPage(character, modifiers), web.keyboard, web.keys.count > 0);
  int answer = Deliver(result.given);
  return result.browserKeeps ? answer : answer | kTakenFromBrowser;
}

EMSCRIPTEN_KEEPALIVE int WebKeyUp(int character, int modifiers) {
  return Deliver(MapKeyUp(EventFromPage(character, modifiers), web.keyboard).given);
}

EMSCRIPTEN_KEEPALIVE int WebTextTyped(int character) {
  int byte = TypedCharacterByte(static_cast<char32_t>(character));
  if (byte < 0) return 0;
  return Deliver(KeyGiven({static_cast<uint8_t>(byte), 0}));
}

EMSCRIPTEN_KEEPALIVE int WebKeysRoom() { return kQueuedKeys - web.keys.count; }

EMSCRIPTEN_KEEPALIVE void WebFocusLost() { ForgetHeldKeys(web.keyboard); }

EMSCRIPTEN_KEEPALIVE int WebDrawingsChanged() {
  return web.startDrawingsTaken && EditorDrawingsFingerprint() != web.startDrawings ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* WebTextScreen() { return ScreenBytesAt(1, 1); }
EMSCRIPTEN_KEEPALIVE int WebDisplayRows() { return console.displayRows; }

}  // extern "C"

// ---- The backend seam ----

void BackendStart() {
  web.picture = PictureState{};
  web.changed.reserve(kPictureHeight);
  web.epochNs = MonotonicNs();
  EmptyKeyQueue(web.keys);
  web.startDrawingsTaken = false;
}

// The last picture stays on the canvas.
void BackendRestore() { PresentScreen(true); }

bool BackendKeystrokeWaiting() {
  if (KeystrokeReady()) return true;
  if (!web.startDrawingsTaken) NoteStartDrawings();
  PresentScreen();
  int64_t now = MonotonicNs();
  WaitForPage(MsUntil(NextBlinkPhaseNs(now), now));
  return KeystrokeReady();
}

Keystroke BackendTakeKeystroke() { return TakeQueuedKeystroke(web.keys); }

void BackendFlushKeystrokes() { EmptyKeyQueue(web.keys); }

// Frames follow the VGA's 70 Hz clock; keys that come meanwhile are queued
// by the page, so a Ctrl+Break during a slide is not missed.
void BackendWaitFrame() {
  PresentScreen();
  int64_t now = MonotonicNs();
  int64_t nextFrame = FrameStartNs(FrameNumber(now) + 1);
  while (now < nextFrame) {
    WaitForPage(MsUntil(nextFrame, now));
    now = MonotonicNs();
  }
  FrameWaited();
}

void BackendModeSelected() { web.picture.redrawAll = true; }
void BackendBell() { web.bellPending = true; }
void BackendTextWritten(std::string_view) {}
void BackendFileSaved(const char*) {}

void BackendExit(int code) {
  PresentScreen(true);
  ShowProgramEnded(code);
  for (;;) WaitForever();
}
