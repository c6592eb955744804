// The headless console used by tests: keystrokes come from a script, and the
// screen, the cursor, the teletype output and the frame waits can be read.
// Linked into the tests in place of a backend that shows the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/backend.h"

// What HeadlessRun returns when the key script ran out while the program
// waited for a key: the program is stopped there, its state left to inspect.
constexpr int kScriptEnded = -1;

// Forgets the script, the counters and the hook.
void HeadlessReset();

void HeadlessQueueKey(Keystroke key);
void HeadlessQueuePlain(uint8_t character);
void HeadlessQueueExtended(uint8_t scanCode);
void HeadlessQueueText(const std::string& text);  // one plain key per byte
void HeadlessQueueBreak();                        // Ctrl+Break pressed
size_t HeadlessKeysLeft();

// Runs body (for example RunProgram) and returns its result, the exit code
// the program ended with, or kScriptEnded.
int HeadlessRun(const std::function<int()>& body);

// Called each time a keystroke is taken, before it is handed over, so a
// test can look at the screen and state as the program left them.
void HeadlessOnKeyTaken(std::function<void()> hook);
// Called at each frame wait.
void HeadlessOnFrame(std::function<void()> hook);

int HeadlessFrameWaits();
int HeadlessBells();
int HeadlessCursorX();
int HeadlessCursorY();
int HeadlessDisplayRows();
// Every byte written through the standard text output since the reset.
const std::string& HeadlessTeletypeLog();

// Reading the TextScreen, row and column from 1.
uint8_t ScreenChar(int x, int y);
uint8_t ScreenAttr(int x, int y);
std::string ScreenText(int x, int y, int length);
