// The browser backend: a page's <canvas> as the PC's text screen and its
// keyboard events as the PC keyboard. The edit loop keeps its shape: where
// it waits for a key or a frame, the program is suspended (Asyncify) and the
// browser runs until a key comes or the next frame or blink phase is due, so
// the tab never freezes and an idle editor costs nothing but the cursor's
// blink. The picture is the VGA's, drawn by the shared DrawPicture; the page
// (web/page.js) only copies its changed rectangles onto the canvas.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "console/key_queue.h"
#include "console/vga/picture.h"
#include "console/web/files.h"
#include "console/web/keys.h"
#include "console/web/web.h"

namespace {

constexpr int kQueuedKeys = 256;
constexpr int kEventTextBytes = 64;  // longer than any KeyboardEvent code or key name
constexpr int kFileNameBytes = 1024;  // the browser's name of a file; a longer one is cut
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
  char fileName[kFileNameBytes];     // the page writes a chosen or dropped file's name here
  std::string placedFile;            // where the page is to write that file's bytes
  std::string handedFile;            // a file written there, not yet given to the editor; "" when none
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
EM_JS(void, FileGivenToEditor, (const char* path, int taken),
      { Module.vellumarkFileGiven(UTF8ToString(path), taken !== 0); });
EM_JS(void, OfferDownload, (const char* path), { Module.vellumarkOfferDownload(UTF8ToString(path)); });
// The end is final: the program stays suspended and the page keeps its picture.
EM_ASYNC_JS(void, WaitForever, (), { await new Promise(() => {}); });

// ---- Clock ----

int64_t FrameNumber(int64_t nowNs) { return FrameAt(kVgaFrames, web.epochNs, nowNs); }

int MsUntil(int64_t deadlineNs, int64_t nowNs) {
  return deadlineNs <= nowNs ? 0 : static_cast<int>((deadlineNs - nowNs + 999999) / 1000000);
}

// The next moment the picture changes by itself.
int64_t NextBlinkPhaseNs(int64_t nowNs) {
  return FrameStartNs(kVgaFrames, web.epochNs, NextBlinkChangeFrame(FrameNumber(nowNs)));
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

// ---- Files the page was handed ----

// Where the editor waits for a key and none is waiting, so that the keys
// typed before the file act on the page it replaces. The editor opens it
// once its edit loop waits again, and may read it any time until then: the
// file stays in the folder (a file handed later under the same name takes
// its place).
void GiveHandedFileToEditor() {
  std::string path = web.handedFile;
  web.handedFile.clear();
  FileGivenToEditor(path.c_str(), EditorOpenFile(path.c_str()) ? 1 : 0);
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

// In the file mode a page is lost when it is unsaved; before, every
// drawing made would be.
EMSCRIPTEN_KEEPALIVE int WebLeavingLosesDrawings() {
  if (EditorInFileMode()) return EditorUnsavedPages() > 0 ? 1 : 0;
  return WebDrawingsChanged();
}

EMSCRIPTEN_KEEPALIVE char* WebFileName() { return web.fileName; }

// The browser's name (nameBytes of it in WebFileName) made a path of the
// page's own folder, for the page to write the file's bytes to.
EMSCRIPTEN_KEEPALIVE const char* WebPlaceFile(int nameBytes) {
  int length = nameBytes < 0 ? 0 : nameBytes > kFileNameBytes ? kFileNameBytes : nameBytes;
  mkdir(std::string(kPageFilesFolder).c_str(), 0700);
  web.placedFile = PageFilePath(std::string_view(web.fileName, static_cast<size_t>(length)));
  return web.placedFile.c_str();
}

// The placed file is written: it goes to the editor at its next key wait.
// A file handed before and not yet given is forgotten for it.
EMSCRIPTEN_KEEPALIVE void WebFileHanded() {
  if (!web.handedFile.empty() && web.handedFile != web.placedFile) unlink(web.handedFile.c_str());
  web.handedFile = web.placedFile;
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
  web.handedFile.clear();
}

// The last picture stays on the canvas.
void BackendRestore() { PresentScreen(true); }

bool BackendKeystrokeWaiting() {
  if (KeystrokeReady()) return true;
  if (!web.startDrawingsTaken) NoteStartDrawings();
  if (!web.handedFile.empty()) {
    GiveHandedFileToEditor();
    return false;  // the edit loop opens it before it waits again
  }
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
  WaitForNextFrame(kVgaFrames, web.epochNs, MonotonicNs, WaitForPage);
  FrameWaited();
}

void BackendModeSelected() { web.picture.redrawAll = true; }
void BackendBell() { web.bellPending = true; }
void BackendTextWritten(std::string_view) {}
// The page has no folder to show: the file goes to the browser as a
// download named after it, and from the in-memory file system.
void BackendFileSaved(const char* path) {
  OfferDownload(path);
  unlink(path);
}

void BackendExit(int code) {
  PresentScreen(true);
  ShowProgramEnded(code);
  for (;;) WaitForever();
}
