// The PC keyboard as data: each key of the keyboard, alone and with Shift,
// Ctrl or Alt, and the code the PC keyboard BIOS gives for it. Every backend
// maps what it sees onto this one table: the terminal decoder from escape
// sequences, the Linux console's keyboard from its key codes, the window and
// the page from their key events. Private to console/.
#pragma once

#include <cstdint>

#include "console/backend.h"
#include "console/pc.h"

// The keys of a PC keyboard, by what is printed on them (US layout). Keypad
// keys with Num Lock off are their grey twins; the backend maps them.
enum class PcKey : uint8_t {
  kNone,
  kEsc, kBackspace, kTab, kEnter, kSpace,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
  kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
  k1, k2, k3, k4, k5, k6, k7, k8, k9, k0,
  kMinus, kEquals, kLeftBracket, kRightBracket, kSemicolon, kQuote,
  kBackquote, kBackslash, kComma, kPeriod, kSlash,
  kPadSlash, kPadStar, kPadMinus, kPadPlus, kPadEnter, kPad5,
  kPause,  // gives no code: with Ctrl it is Ctrl+Break
  kCount
};

// Modifier bits as a backend collects them.
enum KeyModifier : uint8_t {
  kModShift = 1,
  kModAlt = 2,
  kModCtrl = 4,
};

// What the key gives alone and with each modifier.
struct PcKeyCodes {
  Keystroke plain, shift, ctrl, alt;
};

// One row per PcKey, in the enum's order.
extern const PcKeyCodes kPcKeyboard[static_cast<int>(PcKey::kCount)];

// The code of a key with these modifiers. With more than one modifier held
// the BIOS reports the strongest: Alt, then Ctrl, then Shift (Alt+Shift+X is
// Alt+X). kNoKeystroke where the BIOS gives nothing.
Keystroke PcKeystroke(PcKey key, uint8_t modifiers);

// The grey key a keypad key is with Num Lock off, by the digit or '.' it
// types with Num Lock on: 7 is Home, 0 Ins, '.' Del; 5 is a key of its own,
// PcKey::kPad5, that only Ctrl gives a code for. PcKey::kNone otherwise.
PcKey KeypadGreyKey(char digit);

// The key whose unshifted US character this is ('a', '1', '-', ...; also
// Esc 27, Tab 9, Enter 13, Backspace 8 and 127, space), or PcKey::kNone.
PcKey PcKeyOfCharacter(char32_t character);

// Whether a key types what the user's layout puts on it when neither Ctrl
// nor Alt is held: the letters, digits and punctuation, Space, and a key
// the PC has not (PcKey::kNone: the 102nd key, a national key), whose
// character only the layout knows. `place` is the key at the key's place;
// a backend takes the keypad's digits aside first, since what they type
// depends on Num Lock.
constexpr bool TypesCharacter(PcKey place) {
  return place == PcKey::kNone || place == PcKey::kSpace || (place >= PcKey::kA && place <= PcKey::kSlash);
}

// The key a key stands for with Ctrl or Alt: where it types a character,
// the US key whose unshifted character the layout gives it (Ctrl+Z is the
// key that says Z, wherever it sits), else the key at its place.
// `character` is what the layout types on it unshifted (0: nothing known).
PcKey KeyOfLayoutCharacter(PcKey place, char32_t character);

// Ctrl+Break: the Pause key with Ctrl held, whatever else is held, as on
// the PC, and Ctrl+C without Alt, the interrupt key of a terminal. `key` is
// the key as KeyOfLayoutCharacter names it.
constexpr bool IsCtrlBreak(PcKey key, uint8_t modifiers) {
  if (!(modifiers & kModCtrl)) return false;
  return key == PcKey::kPause || (key == PcKey::kC && !(modifiers & kModAlt));
}
