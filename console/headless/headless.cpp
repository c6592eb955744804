// The tests' twin of the backends: no terminal, window or page at all. Keys come from a
// script; when it runs out while the program waits, the run is unwound back
// to HeadlessRun so the test can look at what the program left.
#include "console/headless/headless.h"

#include <deque>

#include "console/backend.h"
#include "console/console.h"

namespace {

// Carries an exit code from BackendExit to HeadlessRun; never escapes it.
struct ProgramEnded {
  int code;
};

struct HeadlessState {
  std::deque<KeyResult> script;  // a break waits in order with the keys around it
  std::function<void()> onKeyTaken;
  std::function<void()> onFrame;
  std::string teletypeLog;
  int frameWaits = 0;
  int bells = 0;
};

HeadlessState headless;

}  // namespace

void HeadlessReset() { headless = HeadlessState{}; }

void HeadlessQueueKey(Keystroke key) { headless.script.push_back({KeyResultKind::kKeystroke, key}); }
void HeadlessQueuePlain(uint8_t character) { HeadlessQueueKey({character, 0}); }
void HeadlessQueueExtended(uint8_t scanCode) { HeadlessQueueKey({0, scanCode}); }
void HeadlessQueueText(const std::string& text) {
  for (char c : text) HeadlessQueuePlain(static_cast<uint8_t>(c));
}
void HeadlessQueueBreak() { headless.script.push_back(kBreakKey); }
size_t HeadlessKeysLeft() { return headless.script.size(); }

int HeadlessRun(const std::function<int()>& body) {
  try {
    return body();
  } catch (const ProgramEnded& ended) {
    return ended.code;
  }
}

void HeadlessOnKeyTaken(std::function<void()> hook) { headless.onKeyTaken = std::move(hook); }
void HeadlessOnFrame(std::function<void()> hook) { headless.onFrame = std::move(hook); }

int HeadlessFrameWaits() { return headless.frameWaits; }
int HeadlessBells() { return headless.bells; }
int HeadlessCursorX() { return console.cursorX; }
int HeadlessCursorY() { return console.cursorY; }
int HeadlessDisplayRows() { return console.displayRows; }
const std::string& HeadlessTeletypeLog() { return headless.teletypeLog; }

uint8_t ScreenChar(int x, int y) { return TextScreen[ScreenIndex(x, y)].character; }
uint8_t ScreenAttr(int x, int y) { return TextScreen[ScreenIndex(x, y)].attribute; }
std::string ScreenText(int x, int y, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>(ScreenChar(x + i, y)));
  return text;
}

void BackendStart() {}
void BackendRestore() {}

bool BackendKeystrokeWaiting() {
  if (headless.script.empty()) throw ProgramEnded{kScriptEnded};
  if (headless.script.front().kind == KeyResultKind::kBreak) {
    headless.script.pop_front();
    ReportBreak();
  }
  return !headless.script.empty() || console.breakPending;
}

Keystroke BackendTakeKeystroke() {
  if (headless.onKeyTaken) headless.onKeyTaken();
  Keystroke key = headless.script.front().key;
  headless.script.pop_front();
  return key;
}

void BackendFlushKeystrokes() { headless.script.clear(); }

void BackendWaitFrame() {
  headless.frameWaits++;
  if (headless.onFrame) headless.onFrame();
}

void BackendModeSelected() {}
void BackendBell() { headless.bells++; }
void BackendTextWritten(std::string_view text) { headless.teletypeLog.append(text); }
void BackendFileSaved(const char*) {}

void BackendExit(int code) { throw ProgramEnded{code}; }
