// The window's keys: SDL's key and text events turned into the keystrokes
// the PC keyboard BIOS gives, through the one table of the PC keyboard.
// Pure: it is fed events, keeps a little state and touches no window, so
// the tests feed it events they make up. Private to console/.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>

#include "console/alt_numpad.h"
#include "console/keymap.h"

// A text event carries at most this many characters, each one keystroke.
constexpr int kMostKeystrokesOfEvent = SDL_TEXTINPUTEVENT_TEXT_SIZE;

struct WindowKeyState {
  bool dropNextText;        // the key just pressed gave its own keystroke (or none):
                            // the text it also makes must not be typed a second time
  AltNumpad altNumber;      // a byte typed by number with Alt held
};

// SDL's modifier bits as the PC table's. AltGr is no Alt: it types text.
uint8_t PcModifiersOf(uint16_t sdlModifiers);

// The PC key the event's key stands for: letters, digits and punctuation by
// the layout's keycode (Alt+Z is the key that says Z), the rest by its place
// on the keyboard; keypad keys as digits with Num Lock on, or as the grey
// keys. PcKey::kNone for a key the PC has not.
PcKey PcKeyOfEvent(const SDL_Keysym& key);

// What one event gives (keystrokes, a break), written to out (room for
// kMostKeystrokesOfEvent), and how many. takeRepeat is false while
// earlier keystrokes still wait to be read: a held key then adds nothing,
// so holding a key never queues more than the program takes. The window
// losing the keyboard is an event too: a half-typed Alt number is forgotten,
// since Alt's release will not be seen.
int TranslateWindowEvent(const SDL_Event& event, bool takeRepeat, WindowKeyState& state, KeyResult* out);

// Everything held is forgotten: the keys waiting were flushed.
void ForgetHeldKeys(WindowKeyState& state);
