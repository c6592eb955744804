// KeyboardEvent.code and .key onto the PC keyboard. A character key without
// Ctrl or Alt types the character its layout gives (key), so a German ä is
// 84h; with Ctrl or Alt it is the PC key whose letter the layout prints on it
// (key again, the physical position only when key is no US key's character);
// the named keys go by their position (code), the keypad by what Num Lock
// made of it (key).
#include "console/web/keys.h"

#include <span>

#include "console/glyphs.h"

namespace {

struct NamedKey {
  std::string_view name;
  PcKey key;
};

// KeyboardEvent.code of every key that has a row in the PC keyboard table.
// The keypad's digits are not here: what they are depends on Num Lock.
constexpr NamedKey kKeysByCode[] = {
    {"Escape", PcKey::kEsc},       {"Backspace", PcKey::kBackspace}, {"Tab", PcKey::kTab},
    {"Enter", PcKey::kEnter},      {"Space", PcKey::kSpace},
    {"ArrowUp", PcKey::kUp},       {"ArrowDown", PcKey::kDown},      {"ArrowLeft", PcKey::kLeft},
    {"ArrowRight", PcKey::kRight}, {"Home", PcKey::kHome},           {"End", PcKey::kEnd},
    {"PageUp", PcKey::kPgUp},      {"PageDown", PcKey::kPgDn},       {"Insert", PcKey::kIns},
    {"Delete", PcKey::kDel},
    {"F1", PcKey::kF1},   {"F2", PcKey::kF2},   {"F3", PcKey::kF3},   {"F4", PcKey::kF4},
    {"F5", PcKey::kF5},   {"F6", PcKey::kF6},   {"F7", PcKey::kF7},   {"F8", PcKey::kF8},
    {"F9", PcKey::kF9},   {"F10", PcKey::kF10}, {"F11", PcKey::kF11}, {"F12", PcKey::kF12},
    {"KeyA", PcKey::kA}, {"KeyB", PcKey::kB}, {"KeyC", PcKey::kC}, {"KeyD", PcKey::kD},
    {"KeyE", PcKey::kE}, {"KeyF", PcKey::kF}, {"KeyG", PcKey::kG}, {"KeyH", PcKey::kH},
    {"KeyI", PcKey::kI}, {"KeyJ", PcKey::kJ}, {"KeyK", PcKey::kK}, {"KeyL", PcKey::kL},
    {"KeyM", PcKey::kM}, {"KeyN", PcKey::kN}, {"KeyO", PcKey::kO}, {"KeyP", PcKey::kP},
    {"KeyQ", PcKey::kQ}, {"KeyR", PcKey::kR}, {"KeyS", PcKey::kS}, {"KeyT", PcKey::kT},
    {"KeyU", PcKey::kU}, {"KeyV", PcKey::kV}, {"KeyW", PcKey::kW}, {"KeyX", PcKey::kX},
    {"KeyY", PcKey::kY}, {"KeyZ", PcKey::kZ},
    {"Digit1", PcKey::k1}, {"Digit2", PcKey::k2}, {"Digit3", PcKey::k3}, {"Digit4", PcKey::k4},
    {"Digit5", PcKey::k5}, {"Digit6", PcKey::k6}, {"Digit7", PcKey::k7}, {"Digit8", PcKey::k8},
    {"Digit9", PcKey::k9}, {"Digit0", PcKey::k0},
    {"Minus", PcKey::kMinus},         {"Equal", PcKey::kEquals},
    {"BracketLeft", PcKey::kLeftBracket}, {"BracketRight", PcKey::kRightBracket},
    {"Semicolon", PcKey::kSemicolon}, {"Quote", PcKey::kQuote},
    {"Backquote", PcKey::kBackquote}, {"Backslash", PcKey::kBackslash},
    {"Comma", PcKey::kComma},         {"Period", PcKey::kPeriod},     {"Slash", PcKey::kSlash},
    {"NumpadDivide", PcKey::kPadSlash},   {"NumpadMultiply", PcKey::kPadStar},
    {"NumpadSubtract", PcKey::kPadMinus}, {"NumpadAdd", PcKey::kPadPlus},
    {"NumpadEnter", PcKey::kPadEnter},
    {"Pause", PcKey::kPause},
    {"Cancel", PcKey::kPause},  // no code but a key name: what some browsers call Ctrl+Pause
};

// What a keypad digit's key says with Num Lock off: the grey key it doubles.
constexpr NamedKey kPadKeysByMeaning[] = {
    {"Insert", PcKey::kIns},      {"End", PcKey::kEnd},    {"ArrowDown", PcKey::kDown},
    {"PageDown", PcKey::kPgDn},   {"ArrowLeft", PcKey::kLeft},
    {"Clear", PcKey::kPad5},      // keypad 5 without Num Lock
    {"ArrowRight", PcKey::kRight}, {"Home", PcKey::kHome}, {"ArrowUp", PcKey::kUp},
    {"PageUp", PcKey::kPgUp},     {"Delete", PcKey::kDel},
};

// Keys that are only modifiers or locks: the page takes them (Alt alone
// would open a browser's menu) but they give no code.
constexpr std::string_view kModifierKeys[] = {
    "Shift", "Control", "Alt", "AltGraph", "CapsLock", "NumLock", "ScrollLock",
};

// Keys the browser must have: a dead key or an input method is composing,
// and the text comes afterwards as composed text.
constexpr std::string_view kComposingKeys[] = {"Dead", "Process", "Compose"};

constexpr WebKeyResult kNothing = {kNoKey, false};
constexpr WebKeyResult kLeftToBrowser = {kNoKey, true};
constexpr WebKeyResult kBreak = {kBreakKey, false};

PcKey FindKey(std::span<const NamedKey> table, std::string_view name) {
  for (const NamedKey& entry : table) {
    if (entry.name == name) return entry.key;
  }
  return PcKey::kNone;
}

bool IsOneOf(std::span<const std::string_view> names, std::string_view name) {
  for (std::string_view entry : names) {
    if (entry == name) return true;
  }
  return false;
}

WebKeyResult Give(Keystroke key) { return {KeyGiven(key), false}; }

WebKeyResult Type(char32_t character) {
  int byte = TypedCharacterByte(character);
  if (byte < 0) return kNothing;
  return Give({static_cast<uint8_t>(byte), 0});
}

// The PC's modifiers; AltGr is the layout's, not the PC's Alt.
uint8_t PcModifiers(uint8_t modifiers) {
  uint8_t pc = 0;
  if (modifiers & kWebShift) pc |= kModShift;
  if ((modifiers & kWebAlt) && !(modifiers & kWebAltGraph)) pc |= kModAlt;
  if ((modifiers & kWebCtrl) && !(modifiers & kWebAltGraph)) pc |= kModCtrl;
  return pc;
}

int PadDigit(std::string_view code) {
  if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9') {
    return code[6] - '0';
  }
  return -1;
}

bool IsPadNumberKey(std::string_view code) { return PadDigit(code) >= 0 || code == "NumpadDecimal"; }

WebKeyResult MapPadNumberKey(const WebKeyEvent& event, uint8_t pc) {
  if (pc & kModAlt) return kNothing;
  if (event.character != 0) return (pc & kModCtrl) ? kNothing : Type(event.character);
  return Give(PcKeystroke(FindKey(kPadKeysByMeaning, event.key), pc));
}

WebKeyResult MapKeyDownAlways(const WebKeyEvent& event, WebKeyboard& keyboard) {
  if (IsOneOf(kComposingKeys, event.key)) return kLeftToBrowser;
  if (event.key == "Alt" && !(event.modifiers & kWebRepeat)) {
    StepAltNumpad(keyboard.altNumber, AltNumpadEvent::kAltPressed);
  }
  if (IsOneOf(kModifierKeys, event.key)) return kNothing;
  uint8_t pc = PcModifiers(event.modifiers);
  bool repeat = (event.modifiers & kWebRepeat) != 0;
  if (TakeAltNumpadKey(keyboard.altNumber, (pc & kModAlt) != 0, PadDigit(event.code), repeat)) return kNothing;
  if (IsPadNumberKey(event.code)) return MapPadNumberKey(event, pc);
  PcKey place = FindKey(kKeysByCode, event.code);
  if (place == PcKey::kNone && event.character == 0) place = FindKey(kKeysByCode, event.key);
  PcKey key = KeyOfLayoutCharacter(place, event.character);
  if (IsCtrlBreak(key, pc)) return kBreak;
  if (TypesCharacter(place) && event.character != 0 && !(pc & (kModCtrl | kModAlt))) return Type(event.character);
  return Give(PcKeystroke(key, pc));
}

}  // namespace

// A break is never held back: it empties the waiting keys anyway.
WebKeyResult MapKeyDown(const WebKeyEvent& event, WebKeyboard& keyboard, bool keysWaiting) {
  WebKeyResult result = MapKeyDownAlways(event, keyboard);
  bool repeat = (event.modifiers & kWebRepeat) != 0;
  if (repeat && keysWaiting && result.given.kind == KeyResultKind::kKeystroke) result.given = kNoKey;
  return result;
}

WebKeyResult MapKeyUp(const WebKeyEvent& event, WebKeyboard& keyboard) {
  if (event.key != "Alt") return kNothing;
  int byte = StepAltNumpad(keyboard.altNumber, AltNumpadEvent::kAltReleased);
  return byte == kNoAltNumpadByte ? kNothing : Give({static_cast<uint8_t>(byte), 0});
}

void ForgetHeldKeys(WebKeyboard& keyboard) { StepAltNumpad(keyboard.altNumber, AltNumpadEvent::kFocusLost); }
