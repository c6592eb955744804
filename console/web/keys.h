// The browser's keyboard as the PC's: a KeyboardEvent's code and key with its
// modifiers, and typed or composed text, onto the one PC keyboard table and
// code page 437. Pure, so that tests feed it events without a browser; the
// page's backend (web.cpp) hands it what the page sees. Private to console/.
#pragma once

#include <cstdint>
#include <string_view>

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

enum class WebKeyAction : uint8_t {
  kNothing,    // no code for the editor
  kKeystroke,  // key holds the keystroke
  kBreak,      // Ctrl+Break (Ctrl+C, Ctrl+Pause)
};

struct WebKeyResult {
  WebKeyAction action;
  Keystroke key;
  bool browserKeeps;  // left to the browser: a dead key or an input method composing
};

// Alt and a decimal number on the keypad, as the PC keyboard BIOS reads it:
// the byte goes to the editor when Alt is released.
struct WebKeyboard {
  int altPadValue = -1;  // the number typed so far with Alt held, -1: none
};

WebKeyResult MapKeyDown(const WebKeyEvent& event, WebKeyboard& keyboard);
// Only Alt's release gives something: the Alt+keypad byte.
WebKeyResult MapKeyUp(const WebKeyEvent& event, WebKeyboard& keyboard);
// The page lost the keyboard: a number half typed with Alt is forgotten.
void ForgetHeldKeys(WebKeyboard& keyboard);

// A character of typed or composed text (an input method's, a dead key's):
// its code page 437 byte, or -1 when it has none or the byte is a control code.
int TypedCharacterByte(char32_t character);
