// The browser's keyboard as the PC's: a KeyboardEvent's code and key with its
// modifiers, and typed or composed text, onto the one PC keyboard table and
// code page 437. Pure, so that tests feed it events without a browser; the
// page's backend (web.cpp) hands it what the page sees. Private to console/.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/alt_numpad.h"
#include "console/keymap.h"

// Modifier bits as the page collects them from a KeyboardEvent.
enum WebModifier : uint8_t {
  kWebShift = 1,
  kWebAlt = 2,
  kWebCtrl = 4,
  kWebAltGraph = 8,  // the layout's third level: the key types a character
  kWebRepeat = 16,   // the desktop's key repeat, not a new press
};

// One keydown or keyup as the page saw it.
struct WebKeyEvent {
  std::string_view code;  // the physical key: "KeyA", "Numpad7", "ArrowUp"
  std::string_view key;   // what it means in the layout: "a", "Home", "Dead"
  char32_t character;     // key's character when key is one character, else 0
  uint8_t modifiers;      // WebModifier bits
};

struct WebKeyResult {
  KeyResult given;    // a keystroke, Ctrl+Break (Ctrl+C, Ctrl+Pause), or nothing
  bool browserKeeps;  // left to the browser: a dead key or an input method composing
};

struct WebKeyboard {
  AltNumpad altNumber{};  // a byte typed by number with Alt held
};

// keysWaiting: earlier keystrokes still wait to be read. A held key's
// repeat then gives nothing, so holding a key never queues more than the
// editor takes.
WebKeyResult MapKeyDown(const WebKeyEvent& event, WebKeyboard& keyboard, bool keysWaiting = false);
// Only Alt's release gives something: the Alt+keypad byte.
WebKeyResult MapKeyUp(const WebKeyEvent& event, WebKeyboard& keyboard);
// The page lost the keyboard: a number half typed with Alt is forgotten.
void ForgetHeldKeys(WebKeyboard& keyboard);
