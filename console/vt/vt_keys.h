// The Linux console's keyboard, pure: its key codes as PC keystrokes
// through the one PC key table, as the window decodes its key events, under
// the user's console keymap; and the keymap's function key strings for when
// key codes cannot be had. No console is touched, so tests and fuzzers feed
// it codes and keymap entries. Private to console/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/alt_numpad.h"
#include "console/keymap.h"
#include "console/terminal/terminal.h"

// ---- Key codes as PC keystrokes ----

constexpr int kVtKeyCodes = 128;  // the key codes a PC keyboard sends
// The console keymap's tables that type characters: plain, Shift, AltGr
// and Shift+AltGr, by the keymap's own numbering of its modifier bits.
constexpr int kVtLayoutTables = 4;

// The user's layout as the console's keymap holds it, one entry a key code
// and table, read before the keyboard is switched to key codes (the keymap
// answers with its Unicode characters only while the keyboard types them).
// A dead key's accent and the next character make one (KDGKBDIACRUC).
struct AccentRule {
  char32_t accent, base, result;
};
constexpr int kMostAccentRules = 256;

struct VtLayout {
  uint16_t entries[kVtLayoutTables][kVtKeyCodes];
  bool rightAltIsAlt;  // the layout has no AltGr: the right Alt is an Alt
  AccentRule accents[kMostAccentRules];
  int accentCount;
};

// What the keyboard holds down and has locked.
struct VtKeyboard {
  bool leftShift, rightShift, leftCtrl, rightCtrl, leftAlt, rightAlt;
  bool capsLock, numLock;
  bool down[kVtKeyCodes];  // each key pressed and not yet let go
  // Modifiers already held when the keyboard was taken, as the kernel
  // counts them: it says which modifier, not which of its two keys, so the
  // release of either key lets it go.
  bool heldShift, heldCtrl, heldAlt, heldAltGr;
  AltNumpad altNumber;  // a number typed on the keypad with Alt held
  char32_t accent;  // a dead key's accent, waiting for the character it goes on; 0 none
};

// What a press or release gives: a keystroke or Ctrl+Break, with a dead
// key's accent typed by itself ahead of the keystroke, or the console's own
// switch to another virtual terminal (Ctrl+Alt+F1..F12).
struct VtEvent {
  KeyResult given = kNoKey;
  Keystroke before = kNoKeystroke;  // the accent ahead of `given`, or none
  int switchTo = 0;                 // the virtual terminal to show; 0: none
};

// The character a keymap entry types (a Unicode character), or 0 for an
// entry that types none (function keys, modifiers, dead keys, holes).
char32_t CharacterOfKeymapEntry(uint16_t entry);
// The accent a dead key's entry puts on the next character, or 0.
char32_t AccentOfKeymapEntry(uint16_t entry);

// The key code at the front of medium-raw input: one byte, or three for a
// code above 127. Returns the bytes it takes, 0 while it is incomplete.
size_t NextVtKeyCode(std::span<const uint8_t> bytes, int& code, bool& pressed);

// The keyboard as it is when our console is taken (again): the locks as
// they were, no key down but the modifiers the kernel's shift state
// (TIOCL_GETSHIFTSTATE, in the keymap's KG_ bits) says are held now.
void ResetVtKeyboard(VtKeyboard& keyboard, unsigned kernelShiftState);

// What a press or release of key code `code` gives.
VtEvent TranslateVtKeyCode(int code, bool pressed, const VtLayout& layout, VtKeyboard& keyboard);

// ---- The console keymap's function key strings ----

// A key as the keymap holds it with one modifier table: the entry read for
// it (KDGKBENT).
struct ConsoleKeyEntry {
  TerminalKey key;
  uint16_t entry;
};

// Puts the strings the console's keymap sends for these keys ahead of every
// other reading of the decoder; `functionString(n)` is the string of keymap
// function n (KDGKBSENT), or nullptr. Where two keys send one string, the
// one with fewer modifiers is read (F11 rather than Shift+F1 under the
// kernel's map).
void AddConsoleKeyStrings(KeyDecoder& decoder, std::span<const ConsoleKeyEntry> entries,
                          const char* (*functionString)(int function));
