// Scenario helpers: the real program on the headless console.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "app/app.h"
#include "canvas/canvas.h"
#include "console/console.h"
#include "console/headless/headless.h"
#include "intro/intro.h"

// A key of a scenario: a plain byte, an extended key's scan code, or a break.
struct Key {
  enum Kind { kPlain, kExtended, kBreak } kind;
  uint8_t code;
};
inline Key Plain(uint8_t byte) { return {Key::kPlain, byte}; }
inline Key Extended(uint8_t scanCode) { return {Key::kExtended, scanCode}; }
inline Key Break() { return {Key::kBreak, 0}; }

// The one way tests queue keys, whether written in place or kept in a
// case table.
inline void QueueKeys(std::span<const Key> keys) {
  for (const Key& key : keys) {
    switch (key.kind) {
      case Key::kPlain: HeadlessQueuePlain(key.code); break;
      case Key::kExtended: HeadlessQueueExtended(key.code); break;
      case Key::kBreak: HeadlessQueueBreak(); break;
    }
  }
}
inline void QueueKeys(std::initializer_list<Key> keys) { QueueKeys(std::span(keys.begin(), keys.size())); }

// A blank 80x25 screen and an editor state of zeros but for the height: for
// tests of one operation at a time, without the program's start-up.
inline void StartBlankScreen() {
  HeadlessReset();
  StartConsole();
  SetStartupTextMode();
  editor = EditorState{};
  editor.screenRows = 25;
}

// Start-up only, as the first turn of the loop finds it (the page blocks are
// given back by EndEditor).
inline void StartEditor() {
  ReleasePages();
  HeadlessReset();
  HeadlessRun([] { StartUp(); return 0; });
}

// Runs the edit loop over the keys from the state the test left; returns the
// exit code, or kScriptEnded when the keys ran out with the editor waiting.
inline int RunKeys(std::span<const Key> keys) {
  QueueKeys(keys);
  return HeadlessRun([] { EditLoop(); ShutDown(); return 0; });
}
inline int RunKeys(std::initializer_list<Key> keys) { return RunKeys(std::span(keys.begin(), keys.size())); }

inline int RunText(const std::string& text) {
  HeadlessQueueText(text);
  return HeadlessRun([] { EditLoop(); ShutDown(); return 0; });
}

// The whole program from its start over the keys.
inline int RunProgramWithKeys(std::initializer_list<Key> keys) {
  ReleasePages();
  HeadlessReset();
  QueueKeys(keys);
  return HeadlessRun(RunProgram);
}

inline void EndEditor() { ReleasePages(); }

// FNV-1a of a stored image's bytes: pins an image that is built while
// compiling, so that a change to the way it is built cannot move a byte.
inline uint32_t ImageChecksum(std::span<const uint8_t> bytes) {
  uint32_t hash = 2166136261u;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}
