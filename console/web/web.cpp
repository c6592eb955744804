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

#include "app/app.h"
#include "canvas/canvas.h"
#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/key_queue.h"
#include "console/vga/picture.h"
#include "console/web/keys.h"

namespace {

constexpr int kQueuedKeys = 256;
constexpr int kEventTextBytes = 64;  // longer than any KeyboardEvent code or key name
// The VGA's blink: the cursor shows 8 frames and hides 8, blinking
// characters show 16 and hide 16; both change on a multiple of 8 frames.
constexpr int kCursorBlinkFrames = 8;
constexpr int kCharacterBlinkFrames = 16;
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
  uint64_t startDrawings[kMaxPages];  // each page's drawing as start-up left it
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

// The next moment the picture changes by itself: the cursor's next phase.
int64_t NextBlinkPhaseNs(int64_t nowNs) {
  int64_t frame = FrameNumber(nowNs);
  return FrameStartNs((frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames);
}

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
  int64_t frame = FrameNumber(MonotonicNs());
  bool cursorShown = frame / kCursorBlinkFrames % 2 == 0;
  bool blinkShown = lastPicture || frame / kCharacterBlinkFrames % 2 == 0;
  web.changed.clear();
  DrawPicture(TextScreen, console.displayRows, console.cursorX, console.cursorY, blinkShown, cursorShown,
              web.picture, web.pixels, web.changed);
  for (const PictureRect& rect : web.changed) CopyRectToCanvas(rect);
  if (!web.changed.empty()) PictureShown();
  if (web.bellPending) SoundBell();
  web.bellPending = false;
}

// ---- Keys ----

bool KeystrokeReady() { return web.keys.count > 0 || console.breakPending; }

// Held keys repeat at the desktop's rate; a repeat that finds keys still
// waiting is dropped, so holding a key never queues more than the editor
// takes.
void QueuePageKeystroke(Keystroke key, bool repeat) {
  if (repeat && web.keys.count > 0) return;
  QueueKeystroke(web.keys, key);
}

// What the page is told about an event: whether it takes the key from the
// browser (preventDefault) and whether the program got something.
constexpr int kTakenFromBrowser = 1;
constexpr int kDelivered = 2;

int Deliver(const WebKeyResult& result, bool repeat) {
  if (result.action == WebKeyAction::kKeystroke) QueuePageKeystroke(result.key, repeat);
  if (result.action == WebKeyAction::kBreak) console.breakPending = true;
  return result.action == WebKeyAction::kNothing ? 0 : kDelivered;
}

WebKeyEvent EventFromPage(int character, int modifiers) {
  web.eventCode[kEventTextBytes - 1] = 0;
  web.eventKey[kEventTextBytes - 1] = 0;
  return {web.eventCode, web.eventKey, static_cast<char32_t>(character), static_cast<uint8_t>(modifiers)};
}

// ---- Drawings, for the page's "leave page?" question ----

// FNV-1a: a change anywhere in a drawing changes it.
uint64_t Fingerprint(const uint8_t* bytes, int count) {
  uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// A page's drawing is in the canvas while it is the current page, else in
// its block; switching pages moves drawings but changes none.
uint64_t PageDrawing(int page) {
  if (page == editor.currentPage) return Fingerprint(canvas.bytes, kCanvasBytes);
  return Fingerprint(pageStore.pageBlocks[page - 1]->bytes, kCanvasBytes);
}

void NoteStartDrawings() {
  for (int page = 1; page <= pageStore.pageCount; ++page) web.startDrawings[page - 1] = PageDrawing(page);
  web.startDrawingsTaken = true;
}

}  // namespace

// ---- Called by the page ----

extern "C" {

EMSCRIPTEN_KEEPALIVE char* WebEventCode() { return web.eventCode; }
EMSCRIPTEN_KEEPALIVE char* WebEventKey() { return web.eventKey; }

// A keydown whose code and key the page wrote first. Every key is taken
// from the browser but one it must compose (a dead key).
EMSCRIPTEN_KEEPALIVE int WebKeyDown(int character, int modifiers) {
  WebKeyResult result = MapKeyDown(EventFromPage(character, modifiers), web.keyboard);
  int answer = Deliver(result, (modifiers & kWebRepeat) != 0);
  return result.browserKeeps ? answer : answer | kTakenFromBrowser;
}

EMSCRIPTEN_KEEPALIVE int WebKeyUp(int character, int modifiers) {
  return Deliver(MapKeyUp(EventFromPage(character, modifiers), web.keyboard), false);
}

// One character of typed or composed text.
EMSCRIPTEN_KEEPALIVE int WebTextTyped(int character) {
  int byte = TypedCharacterByte(static_cast<char32_t>(character));
  if (byte < 0) return 0;
  QueuePageKeystroke({static_cast<uint8_t>(byte), 0}, false);
  return kDelivered;
}

EMSCRIPTEN_KEEPALIVE void WebFocusLost() { ForgetHeldKeys(web.keyboard); }

// True when some page's drawing differs from what start-up left in it.
EMSCRIPTEN_KEEPALIVE int WebDrawingsChanged() {
  if (!web.startDrawingsTaken) return 0;
  for (int page = 1; page <= pageStore.pageCount; ++page) {
    if (PageDrawing(page) != web.startDrawings[page - 1]) return 1;
  }
  return 0;
}

// For the page's tests: the video memory and the mode it shows.
EMSCRIPTEN_KEEPALIVE const uint8_t* WebTextScreen() { return TextScreen; }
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

void BackendExit(int code) {
  PresentScreen(true);
  ShowProgramEnded(code);
  for (;;) WaitForever();
}
