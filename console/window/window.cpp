// The window backend: a window of its own as the PC's text screen and
// keyboard. It owns SDL, the window's events, the 70 Hz frame clock of the
// VGA's text mode and the one restore path every way out takes. What the
// picture shows is painted by the shared VGA picture code; which keystroke a
// key gives is decided by keys.cpp.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/key_queue.h"
#include "console/signals.h"
#include "console/window/keys.h"
#include "console/window/screen.h"
#include "console/window/window.h"
#include "console/window/x_errors.h"

namespace {

constexpr int kNoDisplayStatus = 1;  // no window could be opened, or it was taken away
// The keystrokes waiting to be read. Events are taken from SDL only while
// a whole text event fits; the rest wait in SDL's queue, in order.
constexpr int kQueuedKeys = 2 * kMostKeystrokesOfEvent;

struct WindowState {
  bool started;
  bool restored;
  int titlePage;          // the page the title names, 0 before the first
  WindowKeyState keys;
  KeyQueue<kQueuedKeys> queue;
  char* droppedFile;      // a file dropped on the window, not yet given to the editor (SDL's string)
  int filesOfDrop;        // files this drop brought so far: only its first is opened
  int64_t wakeUps;        // sleeps ended, for the benchmarks
  WindowScreen screen;
};

WindowState windowState;

volatile sig_atomic_t interruptSignalled;
volatile sig_atomic_t endingSignal;  // the first of SIGINT, SIGTERM, SIGHUP, SIGQUIT

// ---- Signals ----
// SDL's own handlers would turn them into a closed window; from a terminal
// they mean what they mean for the terminal editor. Fewer than the terminal
// catches, and no wake pipe: there are no terminal modes to put back on a
// suspend or a crash, and SDL's event wait ends within a blink phase anyway.

// The first ending signal names the exit status, as in the terminal. A
// SIGINT first is Ctrl+Break's 255, however soon another signal follows.
void OnInterrupt(int) {
  interruptSignalled = 1;
  NoteEndingSignal(endingSignal, SIGINT);
}
void OnEnd(int signalNumber) { NoteEndingSignal(endingSignal, signalNumber); }

// The window gone: an ending signal that came first still decides the
// status, since a logout sends SIGTERM and then takes the X server away.
int StatusWithoutWindow() {
  int signalNumber = endingSignal;
  return signalNumber != 0 ? StatusOfEndingSignal(signalNumber) : kNoDisplayStatus;
}

void CatchSignals() {
  CatchSignal(SIGINT, OnInterrupt);
  CatchSignal(SIGTERM, OnEnd);
  CatchSignal(SIGHUP, OnEnd);
  CatchSignal(SIGQUIT, OnEnd);
}

// ---- Opening ----

[[noreturn]] void RefuseWithoutWindow(const char* reason) {
  std::fprintf(stderr, "vellumark-window: cannot open a window: %s\n", reason);
  SDL_Quit();
  std::exit(kNoDisplayStatus);
}

// The X server destroyed the window or lost the connection: nothing of the
// window is left to restore, and no X request may be made any more.
[[noreturn]] void EndWithoutWindow(const char* reason) {
  static bool ending = false;
  if (ending) std::_Exit(StatusWithoutWindow());  // a library's exit handler touched X again
  ending = true;
  windowState.restored = true;
  std::fprintf(stderr, "vellumark-window: lost the window: %s\n", reason);
  EndProgram(StatusWithoutWindow());
}

bool ShowsWindows(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// With no display SDL would quietly start its invisible offscreen driver,
// so only the drivers that show a window are tried, unless SDL_VIDEODRIVER
// names another on purpose. Wayland is tried only where a compositor can
// be, so that its library prints nothing of its own. An empty
// SDL_VIDEODRIVER names no driver: SDL would take it as "try them all",
// so each driver is asked for over it.
void StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (requested != nullptr && *requested != '\0') {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) RefuseWithoutWindow(SDL_GetError());
    return;
  }
  char reasons[512] = "";
  for (const char* driver : {"x11", "wayland"}) {
    if (std::strcmp(driver, "wayland") == 0 && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      std::strncat(reasons, ", wayland not available", sizeof reasons - std::strlen(reasons) - 1);
      continue;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && ShowsWindows(SDL_GetCurrentVideoDriver())) return;
    if (*reasons != '\0') std::strncat(reasons, ", ", sizeof reasons - std::strlen(reasons) - 1);
    std::strncat(reasons, SDL_GetError(), sizeof reasons - std::strlen(reasons) - 1);
    SDL_Quit();
  }
  RefuseWithoutWindow(reasons);
}

// Only the keyboard, the window's own events and a file dropped on it
// matter; the mouse would only wake an idle editor.
void IgnoreOtherEvents() {
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_FINGERMOTION,
                      SDL_FINGERDOWN, SDL_FINGERUP, SDL_KEYMAPCHANGED, SDL_DROPTEXT}) {
    SDL_EventState(type, SDL_IGNORE);
  }
}

// ---- The picture and its clock ----

int64_t CurrentFrame() { return FrameAt(kVgaFrames, 0, MonotonicNs()); }

// The next time the picture changes by itself.
int64_t NextBlinkChangeNs() { return FrameStartNs(kVgaFrames, 0, NextBlinkChangeFrame(CurrentFrame())); }

void NameCurrentPage(int page) {
  if (windowState.titlePage == page) return;
  windowState.titlePage = page;
  char title[40];
  std::snprintf(title, sizeof title, "Vellumark - page %d", page);
  SDL_SetWindowTitle(windowState.screen.window, title);
}

// Draws what changed and presents it; nothing when nothing changed.
void ShowScreen() {
  WindowScreen& screen = windowState.screen;
  size_t uploaded = UpdateWindowPicture(screen, TextScreen, console.displayRows, console.cursorX, console.cursorY,
                                        CurrentFrame());
  int page = EditorCurrentPage();
  if (page != 0) NameCurrentPage(page);
  // The desktop showed the window anew: presented even if no cell changed.
  if (uploaded == 0 && !screen.wholeOutputOwed) return;
  PresentWindowScreen(screen);
}

// ---- Events ----

[[noreturn]] void EndWith(int code) { EndProgram(code); }

// No event is taken while a dropped file waits for the editor, so that a
// key pressed after the drop acts on the file's page.
bool RoomForEvent() {
  return windowState.droppedFile == nullptr && kQueuedKeys - windowState.queue.count >= kMostKeystrokesOfEvent;
}

void TakeKeyEvent(const SDL_Event& event) {
  KeyResult results[kMostKeystrokesOfEvent];
  int count = TranslateWindowEvent(event, windowState.queue.count == 0, windowState.keys, results);
  for (int i = 0; i < count; ++i) DeliverKey(windowState.queue, results[i]);
}

void TakeWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      OweWholeOutput(windowState.screen);
      break;
    default:
      break;
  }
}

// A drop of several files opens the first: each would go into the same
// page, and only the last would stay. The file goes to the editor at the
// next key wait, once the keys that came before it are read.
void TakeDroppedFile(char* path) {
  if (path == nullptr) return;
  if (windowState.filesOfDrop++ == 0 && windowState.droppedFile == nullptr) {
    windowState.droppedFile = path;
  } else {
    SDL_free(path);
  }
}

// Where the editor waits for a key and none is waiting: the editor notes
// it and opens it into its current page before the next key, saying on
// its status line what became of it.
void GiveDroppedFileToEditor() {
  char* path = windowState.droppedFile;
  windowState.droppedFile = nullptr;
  EditorOpenFile(path);
  SDL_free(path);
}

// Closing the window is the quit key's way out, whatever screen is open:
// the editor keeps what would be lost on its way out.
void TakeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: EndWith(0);
    case SDL_WINDOWEVENT:
      TakeWindowEvent(event.window);
      TakeKeyEvent(event);  // losing the keyboard forgets what was held
      break;
    case SDL_DROPBEGIN: windowState.filesOfDrop = 0; break;
    case SDL_DROPFILE: TakeDroppedFile(event.drop.file); break;
    case SDL_DROPCOMPLETE: windowState.filesOfDrop = 0; break;
    default: TakeKeyEvent(event); break;
  }
}

void TakeSignals() {
  if (endingSignal != 0 && endingSignal != SIGINT) EndWith(StatusOfEndingSignal(endingSignal));
  if (interruptSignalled) {
    interruptSignalled = 0;
    ReportBreak();
  }
}

void TakeEvents() {
  SDL_Event event;
  while (RoomForEvent() && SDL_PollEvent(&event)) TakeEvent(event);
  TakeSignals();
}

// Sleeps in SDL's event wait until an event comes or timeoutMs pass. With
// no room for the keys an event may bring, only the time ends it.
void WaitFor(int timeoutMs) {
  SDL_Event event;
  windowState.wakeUps++;
  if (!RoomForEvent()) {
    SDL_Delay(static_cast<Uint32>(timeoutMs));
  } else if (SDL_WaitEventTimeout(&event, timeoutMs)) {
    TakeEvent(event);
  }
  TakeSignals();
}

void WaitUntil(int64_t deadlineNs) {
  int64_t remainingNs = deadlineNs - MonotonicNs();
  if (remainingNs > 0) WaitFor(static_cast<int>((remainingNs + 999999) / 1000000));
}

bool KeystrokeReady() { return windowState.queue.count > 0 || console.breakPending; }

}  // namespace

int64_t WindowBackendWakeUps() { return windowState.wakeUps; }

void BackendStart() {
  EmptyKeyQueue(windowState.queue);
  windowState.keys = WindowKeyState{};
  windowState.droppedFile = nullptr;
  windowState.filesOfDrop = 0;
  CatchSignals();
  StartVideo();
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) CatchXErrors(EndWithoutWindow);
  if (!OpenWindowScreen(windowState.screen, "Vellumark")) RefuseWithoutWindow(SDL_GetError());
  IgnoreOtherEvents();
  SDL_StartTextInput();
  windowState.started = true;
}

// Every way out comes here. The last picture is presented, then the window
// goes with the program. SDL is not shut down: the program ends right after,
// which closes the display's connection, and SDL's own shutdown can send to
// the window it has just destroyed, which the X server answers with an error
// that ends the program with status 1 instead of its own.
void BackendRestore() {
  if (!windowState.started || windowState.restored) return;
  windowState.restored = true;
  ShowScreen();
  CloseWindowScreen(windowState.screen);
}

// Sleeps until a key comes or the cursor's blink next changes the picture:
// an idle editor wakes eight or nine times a second, each time sending the
// cursor's cell and presenting once.
bool BackendKeystrokeWaiting() {
  TakeEvents();
  if (KeystrokeReady()) return true;
  if (windowState.droppedFile != nullptr) {
    GiveDroppedFileToEditor();
    return false;  // the edit loop opens it before it waits again
  }
  ShowScreen();
  WaitUntil(NextBlinkChangeNs());
  TakeEvents();
  return KeystrokeReady();
}

Keystroke BackendTakeKeystroke() { return TakeQueuedKeystroke(windowState.queue); }

void BackendFlushKeystrokes() {
  EmptyKeyQueue(windowState.queue);
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  ForgetHeldKeys(windowState.keys);
}

// The VGA's retrace: once per frame of the 70 Hz clock. Keys that come
// meanwhile are taken, so a Ctrl+C during the chooser's slide is not missed.
void BackendWaitFrame() {
  ShowScreen();
  WaitForNextFrame(kVgaFrames, 0, MonotonicNs, WaitFor);
  TakeEvents();
}

void BackendModeSelected() { windowState.screen.picture.redrawAll = true; }

// The window has no speaker; the desktop is asked to draw attention instead.
void BackendBell() {
  if (windowState.screen.window != nullptr) SDL_FlashWindow(windowState.screen.window, SDL_FLASH_BRIEFLY);
}

void BackendTextWritten(std::string_view) {}
void BackendFileSaved(const char*) {}

// A window started from a desktop has no terminal to read the fatal error
// from, so its line is shown in a message box as well.
void BackendExit(int code) {
  if (console.fatalError[0] != '\0') {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vellumark", console.fatalError, nullptr);
  }
  std::exit(code);
}
