// The window's keys: SDL's key and text events turned into the keystrokes
// the PC keyboard BIOS gives, through the one table of the PC keyboard.
// Pure: it is fed events, keeps a little state and touches no window, so
// the tests feed it events they make up. Private to console/.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>

#include "console/keymap.h"

// Ctrl+Break's keystroke: the backend notes a break when it sees it.
constexpr Keystroke kBreakKeystroke = {0, 0};

// A text event carries at most this many characters, each one keystroke.
constexpr int kMostKeystrokesOfEvent = SDL_TEXTINPUTEVENT_TEXT_SIZE;

// Alt held down and a decimal number typed on the keypad: the PC's way to
// type any code page 437 byte, given when Alt is released.
struct AltNumberEntry {
  bool typing;    // a digit came since Alt went down
  int value;      // the number so far, modulo 256 as the BIOS keeps it
};

struct WindowKeyState {
  bool dropNextText;        // the key just pressed gave its own keystroke (or none):
                            // the text it also makes must not be typed a second time
  AltNumberEntry altNumber;
};

// SDL's modifier bits as the PC table's. AltGr is no Alt: it types text.
uint8_t PcModifiersOf(uint16_t sdlModifiers);

// The PC key the event's key stands for: letters, digits and punctuation by
// the layout's keycode (Alt+Z is the key that says Z), the rest by its place
// on the keyboard; keypad keys as digits with Num Lock on, or as the grey
// keys. PcKey::kNone for a key the PC has not.
PcKey PcKeyOfEvent(const SDL_Keysym& key);

// The keystrokes one event gives, written to out (room for
// kMostKeystrokesOfEvent), and their number. takeRepeat is false while
// earlier keystrokes still wait to be read: a held key then adds nothing,
// so holding a key never queues more than the program takes.
int TranslateWindowEvent(const SDL_Event& event, bool takeRepeat, WindowKeyState& state, Keystroke* out);

// The window lost the keyboard: a half-typed Alt number is forgotten, since
// Alt's release will not be seen.
void ForgetHeldKeys(WindowKeyState& state);
