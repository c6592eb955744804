// The console keyboard's key codes as PC keystrokes, through the one table
// of the PC keyboard, and the console keymap's function key strings for
// when key codes cannot be had. Pure: tests feed it codes and entries.
//
// A key code names a place on the keyboard, as the PC's scan codes do, so
// the grey keys, the keypad and the function keys map by place; a key that
// types a character types what the user's layout puts on it, and its Ctrl
// and Alt forms are those of the US key that types the same letter.
#include <linux/input-event-codes.h>
#include <linux/keyboard.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "console/glyphs.h"
#include "console/vt/vt_keys.h"

namespace {

// The keys by their place, for the codes that are not letters or digits.
constexpr PcKey KeyAtPlace(int code) {
  switch (code) {
    case KEY_ESC: return PcKey::kEsc;
    case KEY_BACKSPACE: return PcKey::kBackspace;
    case KEY_TAB: return PcKey::kTab;
    case KEY_ENTER: return PcKey::kEnter;
    case KEY_SPACE: return PcKey::kSpace;
    case KEY_UP: return PcKey::kUp;
    case KEY_DOWN: return PcKey::kDown;
    case KEY_LEFT: return PcKey::kLeft;
    case KEY_RIGHT: return PcKey::kRight;
    case KEY_HOME: return PcKey::kHome;
    case KEY_END: return PcKey::kEnd;
    case KEY_PAGEUP: return PcKey::kPgUp;
    case KEY_PAGEDOWN: return PcKey::kPgDn;
    case KEY_INSERT: return PcKey::kIns;
    case KEY_DELETE: return PcKey::kDel;
    case KEY_F11: return PcKey::kF11;
    case KEY_F12: return PcKey::kF12;
    case KEY_MINUS: return PcKey::kMinus;
    case KEY_EQUAL: return PcKey::kEquals;
    case KEY_LEFTBRACE: return PcKey::kLeftBracket;
    case KEY_RIGHTBRACE: return PcKey::kRightBracket;
    case KEY_SEMICOLON: return PcKey::kSemicolon;
    case KEY_APOSTROPHE: return PcKey::kQuote;
    case KEY_GRAVE: return PcKey::kBackquote;
    case KEY_BACKSLASH: return PcKey::kBackslash;
    case KEY_COMMA: return PcKey::kComma;
    case KEY_DOT: return PcKey::kPeriod;
    case KEY_SLASH: return PcKey::kSlash;
    case KEY_KPSLASH: return PcKey::kPadSlash;
    case KEY_KPASTERISK: return PcKey::kPadStar;
    case KEY_KPMINUS: return PcKey::kPadMinus;
    case KEY_KPPLUS: return PcKey::kPadPlus;
    case KEY_KPENTER: return PcKey::kPadEnter;
    case KEY_PAUSE: return PcKey::kPause;
    default: return PcKey::kNone;
  }
}

// The rows of letters in key code order, as on a US keyboard.
constexpr PcKey kLetterRows[] = {
    PcKey::kQ, PcKey::kW, PcKey::kE, PcKey::kR, PcKey::kT, PcKey::kY, PcKey::kU, PcKey::kI, PcKey::kO, PcKey::kP,
};
constexpr PcKey kMiddleRow[] = {
    PcKey::kA, PcKey::kS, PcKey::kD, PcKey::kF, PcKey::kG, PcKey::kH, PcKey::kJ, PcKey::kK, PcKey::kL,
};
constexpr PcKey kBottomRow[] = {PcKey::kZ, PcKey::kX, PcKey::kC, PcKey::kV, PcKey::kB, PcKey::kN, PcKey::kM};

PcKey PcKeyAtPlace(int code) {
  if (code >= KEY_1 && code <= KEY_0) return static_cast<PcKey>(static_cast<int>(PcKey::k1) + code - KEY_1);
  if (code >= KEY_Q && code <= KEY_P) return kLetterRows[code - KEY_Q];
  if (code >= KEY_A && code <= KEY_L) return kMiddleRow[code - KEY_A];
  if (code >= KEY_Z && code <= KEY_M) return kBottomRow[code - KEY_Z];
  if (code >= KEY_F1 && code <= KEY_F10) return static_cast<PcKey>(static_cast<int>(PcKey::kF1) + code - KEY_F1);
  return KeyAtPlace(code);
}

// The keypad's digit keys: digits with Num Lock on, else the grey keys
// (KeypadGreyKey).
struct KeypadKey {
  int code;
  char digit;
};

constexpr KeypadKey kKeypadKeys[] = {
    {KEY_KP0, '0'}, {KEY_KP1, '1'}, {KEY_KP2, '2'}, {KEY_KP3, '3'}, {KEY_KP4, '4'},   {KEY_KP5, '5'},
    {KEY_KP6, '6'}, {KEY_KP7, '7'}, {KEY_KP8, '8'}, {KEY_KP9, '9'}, {KEY_KPDOT, '.'},
};

const KeypadKey* KeypadKeyOf(int code) {
  for (const KeypadKey& entry : kKeypadKeys) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// The 102nd key and the others a US keyboard has not type what the
// layout puts on them too.
bool KeyTypesCharacter(int code) { return KeypadKeyOf(code) == nullptr && TypesCharacter(PcKeyAtPlace(code)); }

VtEvent KeystrokeEvent(Keystroke key) { return {KeyGiven(key)}; }

VtEvent SwitchEvent(int terminal) {
  VtEvent event{};
  event.switchTo = terminal;
  return event;
}

bool RightAltHeld(const VtKeyboard& keyboard) { return keyboard.rightAlt || keyboard.heldAltGr; }

uint8_t ModifiersOf(const VtKeyboard& keyboard, const VtLayout& layout) {
  uint8_t modifiers = 0;
  if (keyboard.leftShift || keyboard.rightShift || keyboard.heldShift) modifiers |= kModShift;
  if (keyboard.leftCtrl || keyboard.rightCtrl || keyboard.heldCtrl) modifiers |= kModCtrl;
  if (keyboard.leftAlt || keyboard.heldAlt || (RightAltHeld(keyboard) && layout.rightAltIsAlt)) modifiers |= kModAlt;
  return modifiers;
}

bool AltGrHeld(const VtKeyboard& keyboard, const VtLayout& layout) {
  return RightAltHeld(keyboard) && !layout.rightAltIsAlt;
}

// AltGr types only what the layout puts on a key for it (@ on a German Q).
// With any other key, and where the layout has nothing of its own there,
// it is the PC's right Alt, which is an Alt.
bool AltGrTypesHere(int code, const VtLayout& layout, uint8_t modifiers) {
  if (!KeyTypesCharacter(code) || (modifiers & kModCtrl)) return false;
  int shift = (modifiers & kModShift) ? 1 : 0;
  uint16_t withAltGr = layout.entries[2 | shift][code];
  bool types = CharacterOfKeymapEntry(withAltGr) != 0 || AccentOfKeymapEntry(withAltGr) != 0;
  return types && withAltGr != layout.entries[shift][code];
}

// The modifier keys change the keyboard's state and give nothing, except
// that Alt's release ends a number typed on the keypad.
// A press of a key already down is the keyboard's repeat of it.
// A modifier held since before the keyboard was taken goes with the
// release of either of its keys; the right Alt counts as the Alt it is
// where the layout has no AltGr.
void LetGoOfHeldModifier(int code, const VtLayout& layout, VtKeyboard& keyboard) {
  switch (code) {
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT: keyboard.heldShift = false; break;
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL: keyboard.heldCtrl = false; break;
    case KEY_LEFTALT: keyboard.heldAlt = false; break;
    case KEY_RIGHTALT:
      keyboard.heldAltGr = false;
      if (layout.rightAltIsAlt) keyboard.heldAlt = false;
      break;
    default: break;
  }
}

bool TrackModifier(int code, bool pressed, bool repeat, const VtLayout& layout, VtKeyboard& keyboard,
                   VtEvent& event) {
  if (!pressed) LetGoOfHeldModifier(code, layout, keyboard);
  switch (code) {
    case KEY_LEFTSHIFT: keyboard.leftShift = pressed; return true;
    case KEY_RIGHTSHIFT: keyboard.rightShift = pressed; return true;
    case KEY_LEFTCTRL: keyboard.leftCtrl = pressed; return true;
    case KEY_RIGHTCTRL: keyboard.rightCtrl = pressed; return true;
    case KEY_LEFTALT:
    case KEY_RIGHTALT: {
      (code == KEY_LEFTALT ? keyboard.leftAlt : keyboard.rightAlt) = pressed;
      if (pressed && !repeat) {
        StepAltNumpad(keyboard.altNumber, AltNumpadEvent::kAltPressed);
      } else if (!pressed) {
        int typed = StepAltNumpad(keyboard.altNumber, AltNumpadEvent::kAltReleased);
        if (typed != kNoAltNumpadByte) event = KeystrokeEvent({static_cast<uint8_t>(typed), 0});
      }
      return true;
    }
    // A lock changes once a press: the key's own repeats change nothing.
    case KEY_CAPSLOCK: keyboard.capsLock ^= pressed && !repeat; return true;
    case KEY_NUMLOCK: keyboard.numLock ^= pressed && !repeat; return true;
    case KEY_SCROLLLOCK:
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
    case KEY_COMPOSE: return true;
    default: return false;
  }
}

Keystroke TypedKeystroke(char32_t character) {
  int byte = TypedCharacterByte(character);
  if (byte < 0) return kNoKeystroke;
  return {static_cast<uint8_t>(byte), 0};
}

// The accents of the dead keys, in the keymap's numbering.
constexpr char32_t kDeadKeyAccents[] = {
    '`', '\'', '^', '~', '"', ',', '_', 'U', '.', '*', '=', 'c', 'k', 'i',
    '#', 'o', '!', '?', '+', '-', ')', '(', ':', 'n', ';', '$', '@',
};

// The accent and the character after a dead key, as the console would put
// them together: the accent alone after a space or itself, the character
// with the accent where the table has one, else the two one after the other.
VtEvent TypedAfterAccent(char32_t accent, char32_t character, const VtLayout& layout) {
  if (character == ' ' || character == accent) return KeystrokeEvent(TypedKeystroke(accent));
  for (int i = 0; i < layout.accentCount; ++i) {
    const AccentRule& rule = layout.accents[i];
    if (rule.accent == accent && rule.base == character) return KeystrokeEvent(TypedKeystroke(rule.result));
  }
  VtEvent event = KeystrokeEvent(TypedKeystroke(character));
  if (event.given.kind == KeyResultKind::kNothing) return event;
  event.before = TypedKeystroke(accent);
  return event;
}

// What the layout types on this key with Shift, AltGr and Caps Lock as
// they are; Caps Lock shifts only the keys the keymap calls letters.
VtEvent TypedByLayout(int code, const VtLayout& layout, VtKeyboard& keyboard, uint8_t modifiers) {
  bool shift = (modifiers & kModShift) != 0;
  bool altGr = AltGrHeld(keyboard, layout);
  uint16_t entry = layout.entries[(shift ? 1 : 0) | (altGr ? 2 : 0)][code];
  if (keyboard.capsLock && KTYP(entry) == KT_LETTER) {
    entry = layout.entries[(shift ? 0 : 1) | (altGr ? 2 : 0)][code];
  }
  char32_t accent = keyboard.accent;
  char32_t deadAccent = AccentOfKeymapEntry(entry);
  if (deadAccent != 0) {
    keyboard.accent = accent == deadAccent ? 0 : deadAccent;
    return accent == deadAccent ? KeystrokeEvent(TypedKeystroke(accent)) : VtEvent{};
  }
  char32_t character = CharacterOfKeymapEntry(entry);
  if (accent == 0 || character == 0) return KeystrokeEvent(TypedKeystroke(character));
  keyboard.accent = 0;
  return TypedAfterAccent(accent, character, layout);
}

// The US key that types the same letter as this key does under the user's
// layout (Ctrl+Z is the key that says Z), else the key at this place.
PcKey KeyByLayout(int code, const VtLayout& layout) {
  return KeyOfLayoutCharacter(PcKeyAtPlace(code), CharacterOfKeymapEntry(layout.entries[0][code]));
}

}  // namespace

char32_t CharacterOfKeymapEntry(uint16_t entry) {
  int type = KTYP(entry);
  // The keymap gives its Unicode characters with the top four bits flipped,
  // which puts them beyond every entry type.
  if (type >= 0x10) return static_cast<char32_t>(entry ^ 0xF000);
  if (type == KT_LATIN || type == KT_LETTER) return static_cast<char32_t>(KVAL(entry));
  return 0;
}

char32_t AccentOfKeymapEntry(uint16_t entry) {
  if (KTYP(entry) == KT_DEAD && KVAL(entry) < std::size(kDeadKeyAccents)) return kDeadKeyAccents[KVAL(entry)];
  if (KTYP(entry) == KT_DEAD2) return static_cast<char32_t>(KVAL(entry));
  return 0;
}

size_t NextVtKeyCode(std::span<const uint8_t> bytes, int& code, bool& pressed) {
  if (bytes.empty()) return 0;
  pressed = (bytes[0] & 0x80) == 0;
  // A code above 127 comes as a zero code and then its two halves, 7 bits each.
  if ((bytes[0] & 0x7F) != 0) {
    code = bytes[0] & 0x7F;
    return 1;
  }
  if (bytes.size() < 3) return 0;
  code = (bytes[1] & 0x7F) << 7 | (bytes[2] & 0x7F);
  return 3;
}

void ResetVtKeyboard(VtKeyboard& keyboard, unsigned kernelShiftState) {
  constexpr unsigned kShiftBits = 1u << KG_SHIFT | 1u << KG_SHIFTL | 1u << KG_SHIFTR;
  constexpr unsigned kCtrlBits = 1u << KG_CTRL | 1u << KG_CTRLL | 1u << KG_CTRLR;
  VtKeyboard reset{};
  reset.capsLock = keyboard.capsLock;
  reset.numLock = keyboard.numLock;
  reset.heldShift = (kernelShiftState & kShiftBits) != 0;
  reset.heldCtrl = (kernelShiftState & kCtrlBits) != 0;
  reset.heldAlt = (kernelShiftState & 1u << KG_ALT) != 0;
  reset.heldAltGr = (kernelShiftState & 1u << KG_ALTGR) != 0;
  // An Alt held already begins a number typed on the keypad, as its press would.
  if (reset.heldAlt || reset.heldAltGr) StepAltNumpad(reset.altNumber, AltNumpadEvent::kAltPressed);
  keyboard = reset;
}

VtEvent TranslateVtKeyCode(int code, bool pressed, const VtLayout& layout, VtKeyboard& keyboard) {
  VtEvent event{};
  if (code < 0 || code >= kVtKeyCodes) return event;
  bool repeat = pressed && keyboard.down[code];
  keyboard.down[code] = pressed;
  if (TrackModifier(code, pressed, repeat, layout, keyboard, event)) return event;
  if (!pressed) return event;
  uint8_t modifiers = ModifiersOf(keyboard, layout);
  if (AltGrHeld(keyboard, layout) && !AltGrTypesHere(code, layout, modifiers)) modifiers |= kModAlt;
  const KeypadKey* keypad = KeypadKeyOf(code);
  int digit = keypad != nullptr && keypad->digit != '.' ? keypad->digit - '0' : kNotAKeypadDigit;
  if (TakeAltNumpadKey(keyboard.altNumber, (modifiers & kModAlt) != 0, digit, repeat)) return event;
  if (!KeyTypesCharacter(code) || (modifiers & (kModCtrl | kModAlt))) keyboard.accent = 0;
  // The console's own way between virtual terminals, kept as it is.
  if ((modifiers & kModCtrl) && (modifiers & kModAlt)) {
    if (code >= KEY_F1 && code <= KEY_F10) return SwitchEvent(code - KEY_F1 + 1);
    if (code == KEY_F11 || code == KEY_F12) return SwitchEvent(code == KEY_F11 ? 11 : 12);
  }
  if (IsCtrlBreak(KeyByLayout(code, layout), modifiers)) return {kBreakKey};
  if (keypad != nullptr) {
    // Shift, Ctrl and Alt take the keypad's digits to the grey keys, as on a PC.
    if (keyboard.numLock && modifiers == 0) return KeystrokeEvent({static_cast<uint8_t>(keypad->digit), 0});
    return KeystrokeEvent(PcKeystroke(KeypadGreyKey(keypad->digit), modifiers));
  }
  if (!(modifiers & (kModCtrl | kModAlt)) && KeyTypesCharacter(code)) {
    return TypedByLayout(code, layout, keyboard, modifiers);
  }
  return KeystrokeEvent(PcKeystroke(KeyByLayout(code, layout), modifiers));
}

void AddConsoleKeyStrings(KeyDecoder& decoder, std::span<const ConsoleKeyEntry> entries,
                          const char* (*functionString)(int function)) {
  std::vector<ConsoleKeyEntry> ordered(entries.begin(), entries.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const ConsoleKeyEntry& a, const ConsoleKeyEntry& b) {
    return std::popcount(a.key.modifiers) < std::popcount(b.key.modifiers);
  });
  std::vector<KeyString> strings;
  for (const ConsoleKeyEntry& entry : ordered) {
    if (KTYP(entry.entry) != KT_FN) continue;
    const char* bytes = functionString(KVAL(entry.entry));
    // Only escape sequences, as from a terminal's description.
    if (bytes == nullptr || bytes[0] != '\x1b' || bytes[1] == 0 || std::strlen(bytes) > kMaxSequenceBytes) continue;
    bool taken = std::any_of(strings.begin(), strings.end(), [bytes](const KeyString& s) { return s.bytes == bytes; });
    if (!taken) strings.push_back({bytes, entry.key});
  }
  decoder.keyStrings.insert(decoder.keyStrings.begin(), strings.begin(), strings.end());
  decoder.consoleKeyStrings = !strings.empty();
}
