// SDL key events to PC keystrokes. The window sees the keys themselves, so
// every key of the PC table that a terminal cannot tell apart arrives here
// apart: Ctrl+Enter, Ctrl+Tab, the Alt and Ctrl forms of the keypad keys.
//
// A key that types a character makes two events, the key and its text. The
// text is what the layout typed (ä, é, a shifted 2 that is " on a German
// keyboard), so unmodified character keys give their keystroke through the
// text; every other key gives it through the key event, and the text that
// may follow it is dropped, so that no key counts twice.
#include "console/window/keys.h"

#include "console/glyphs.h"

namespace {

struct ScancodeKey {
  SDL_Scancode scancode;
  PcKey key;
};

// The keys by their place on a US keyboard, which is where the PC's scan
// codes come from.
constexpr ScancodeKey kKeysByPlace[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::kEsc},         {SDL_SCANCODE_BACKSPACE, PcKey::kBackspace},
    {SDL_SCANCODE_TAB, PcKey::kTab},            {SDL_SCANCODE_RETURN, PcKey::kEnter},
    {SDL_SCANCODE_RETURN2, PcKey::kEnter},      {SDL_SCANCODE_SPACE, PcKey::kSpace},
    {SDL_SCANCODE_UP, PcKey::kUp},              {SDL_SCANCODE_DOWN, PcKey::kDown},
    {SDL_SCANCODE_LEFT, PcKey::kLeft},          {SDL_SCANCODE_RIGHT, PcKey::kRight},
    {SDL_SCANCODE_HOME, PcKey::kHome},          {SDL_SCANCODE_END, PcKey::kEnd},
    {SDL_SCANCODE_PAGEUP, PcKey::kPgUp},        {SDL_SCANCODE_PAGEDOWN, PcKey::kPgDn},
    {SDL_SCANCODE_INSERT, PcKey::kIns},         {SDL_SCANCODE_DELETE, PcKey::kDel},
    {SDL_SCANCODE_F1, PcKey::kF1},              {SDL_SCANCODE_F2, PcKey::kF2},
    {SDL_SCANCODE_F3, PcKey::kF3},              {SDL_SCANCODE_F4, PcKey::kF4},
    {SDL_SCANCODE_F5, PcKey::kF5},              {SDL_SCANCODE_F6, PcKey::kF6},
    {SDL_SCANCODE_F7, PcKey::kF7},              {SDL_SCANCODE_F8, PcKey::kF8},
    {SDL_SCANCODE_F9, PcKey::kF9},              {SDL_SCANCODE_F10, PcKey::kF10},
    {SDL_SCANCODE_F11, PcKey::kF11},            {SDL_SCANCODE_F12, PcKey::kF12},
    {SDL_SCANCODE_MINUS, PcKey::kMinus},        {SDL_SCANCODE_EQUALS, PcKey::kEquals},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::kLeftBracket}, {SDL_SCANCODE_RIGHTBRACKET, PcKey::kRightBracket},
    {SDL_SCANCODE_SEMICOLON, PcKey::kSemicolon}, {SDL_SCANCODE_APOSTROPHE, PcKey::kQuote},
    {SDL_SCANCODE_GRAVE, PcKey::kBackquote},    {SDL_SCANCODE_BACKSLASH, PcKey::kBackslash},
    {SDL_SCANCODE_COMMA, PcKey::kComma},        {SDL_SCANCODE_PERIOD, PcKey::kPeriod},
    {SDL_SCANCODE_SLASH, PcKey::kSlash},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::kPadSlash}, {SDL_SCANCODE_KP_MULTIPLY, PcKey::kPadStar},
    {SDL_SCANCODE_KP_MINUS, PcKey::kPadMinus},  {SDL_SCANCODE_KP_PLUS, PcKey::kPadPlus},
    {SDL_SCANCODE_KP_ENTER, PcKey::kPadEnter},  {SDL_SCANCODE_PAUSE, PcKey::kPause},
};

// The keypad's digit keys with Num Lock off are the grey keys
// (KeypadGreyKey).
struct KeypadKey {
  SDL_Scancode scancode;
  char digit;
};

constexpr KeypadKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_0, '0'}, {SDL_SCANCODE_KP_1, '1'}, {SDL_SCANCODE_KP_2, '2'},      {SDL_SCANCODE_KP_3, '3'},
    {SDL_SCANCODE_KP_4, '4'}, {SDL_SCANCODE_KP_5, '5'}, {SDL_SCANCODE_KP_6, '6'},      {SDL_SCANCODE_KP_7, '7'},
    {SDL_SCANCODE_KP_8, '8'}, {SDL_SCANCODE_KP_9, '9'}, {SDL_SCANCODE_KP_PERIOD, '.'},
};

const KeypadKey* KeypadKeyOf(SDL_Scancode scancode) {
  for (const KeypadKey& entry : kKeypadKeys) {
    if (entry.scancode == scancode) return &entry;
  }
  return nullptr;
}

PcKey PcKeyAtPlace(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<PcKey>(static_cast<int>(PcKey::kA) + (scancode - SDL_SCANCODE_A));
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    return static_cast<PcKey>(static_cast<int>(PcKey::k1) + (scancode - SDL_SCANCODE_1));
  }
  for (const ScancodeKey& entry : kKeysByPlace) {
    if (entry.scancode == scancode) return entry.key;
  }
  return PcKey::kNone;
}

// A key the PC has not (the 102nd key, a key the desktop mapped for a
// typed character) types too: whatever it types comes as text.
bool KeyTypesCharacter(const SDL_Keysym& key) {
  return KeypadKeyOf(key.scancode) == nullptr && TypesCharacter(PcKeyAtPlace(key.scancode));
}

bool IsModifierKey(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
         scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
         scancode == SDL_SCANCODE_SCROLLLOCK || scancode == SDL_SCANCODE_MODE;
}

bool IsAltKey(const SDL_Keysym& key) {
  return key.sym == SDLK_LALT || key.sym == SDLK_RALT;
}

// The Pause key's keysym stands for it wherever its place is.
bool IsBreak(const SDL_Keysym& key, uint8_t modifiers) {
  return IsCtrlBreak(key.sym == SDLK_PAUSE ? PcKey::kPause : PcKeyOfEvent(key), modifiers);
}

int AddResult(KeyResult result, KeyResult* out) {
  if (result.kind == KeyResultKind::kNothing) return 0;
  out[0] = result;
  return 1;
}

int AddAltNumpadByte(int byte, KeyResult* out) {
  if (byte == kNoAltNumpadByte) return 0;
  return AddResult(KeyGiven({static_cast<uint8_t>(byte), 0}), out);
}

int TranslateKeyDown(const SDL_KeyboardEvent& event, bool takeRepeat, WindowKeyState& state, KeyResult* out) {
  const SDL_Keysym& key = event.keysym;
  uint8_t modifiers = PcModifiersOf(key.mod);
  state.dropNextText = true;
  if (IsAltKey(key)) {
    if (!event.repeat) StepAltNumpad(state.altNumber, AltNumpadEvent::kAltPressed);
    return 0;
  }
  if (IsModifierKey(key.scancode)) return 0;
  const KeypadKey* keypad = KeypadKeyOf(key.scancode);
  int digit = keypad != nullptr && keypad->digit != '.' ? keypad->digit - '0' : kNotAKeypadDigit;
  if (TakeAltNumpadKey(state.altNumber, (modifiers & kModAlt) != 0, digit, event.repeat != 0)) return 0;
  if (event.repeat && !takeRepeat) return 0;
  if (IsBreak(key, modifiers)) return AddResult(kBreakKey, out);
  if (!(modifiers & (kModAlt | kModCtrl)) && KeyTypesCharacter(key)) {
    state.dropNextText = false;
    return 0;
  }
  return AddResult(KeyGiven(PcKeystroke(PcKeyOfEvent(key), modifiers)), out);
}

int TranslateKeyUp(const SDL_KeyboardEvent& event, WindowKeyState& state, KeyResult* out) {
  state.dropNextText = false;
  if (!IsAltKey(event.keysym)) return 0;
  return AddAltNumpadByte(StepAltNumpad(state.altNumber, AltNumpadEvent::kAltReleased), out);
}

// Losing the keyboard forgets whatever was held: the text a key pressed
// before may never come, and Alt's release will not be seen.
int TranslateWindowChange(const SDL_WindowEvent& event, WindowKeyState& state) {
  if (event.event != SDL_WINDOWEVENT_FOCUS_LOST) return 0;
  StepAltNumpad(state.altNumber, AltNumpadEvent::kFocusLost);
  state.dropNextText = false;
  return 0;
}

char32_t NextCodePoint(const char*& text) {
  auto lead = static_cast<uint8_t>(*text++);
  int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0) return 0xFFFD;  // a stray continuation byte: no glyph
  char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    auto next = static_cast<uint8_t>(*text);
    if ((next & 0xC0) != 0x80) return 0xFFFD;  // cut short: no glyph, the rest read anew
    codePoint = codePoint << 6 | (next & 0x3F);
    ++text;
  }
  return codePoint;
}

int TranslateText(const SDL_TextInputEvent& event, WindowKeyState& state, KeyResult* out) {
  if (state.dropNextText) {
    state.dropNextText = false;
    return 0;
  }
  int count = 0;
  const char* end = event.text + SDL_TEXTINPUTEVENT_TEXT_SIZE;
  for (const char* text = event.text; text < end && *text != '\0' && count < kMostKeystrokesOfEvent;) {
    int byte = TypedCharacterByte(NextCodePoint(text));
    if (byte >= 0) out[count++] = KeyGiven({static_cast<uint8_t>(byte), 0});
  }
  return count;
}

}  // namespace

uint8_t PcModifiersOf(uint16_t sdlModifiers) {
  uint8_t modifiers = 0;
  if (sdlModifiers & KMOD_SHIFT) modifiers |= kModShift;
  if (sdlModifiers & KMOD_CTRL) modifiers |= kModCtrl;
  // Where AltGr reports itself as the right Alt too, its Mode bit says so.
  bool rightAltIsAlt = (sdlModifiers & KMOD_RALT) && !(sdlModifiers & KMOD_MODE);
  if ((sdlModifiers & KMOD_LALT) || rightAltIsAlt) modifiers |= kModAlt;
  return modifiers;
}

PcKey PcKeyOfEvent(const SDL_Keysym& key) {
  if (const KeypadKey* keypad = KeypadKeyOf(key.scancode)) {
    // Shift, Ctrl and Alt take the keypad's digits to the grey keys, as on a PC.
    bool digits = (key.mod & KMOD_NUM) && PcModifiersOf(key.mod) == 0;
    return digits ? PcKeyOfCharacter(static_cast<char32_t>(keypad->digit)) : KeypadGreyKey(keypad->digit);
  }
  return KeyOfLayoutCharacter(PcKeyAtPlace(key.scancode), key.sym > 0 ? static_cast<char32_t>(key.sym) : 0);
}

int TranslateWindowEvent(const SDL_Event& event, bool takeRepeat, WindowKeyState& state, KeyResult* out) {
  switch (event.type) {
    case SDL_KEYDOWN: return TranslateKeyDown(event.key, takeRepeat, state, out);
    case SDL_KEYUP: return TranslateKeyUp(event.key, state, out);
    case SDL_TEXTINPUT: return TranslateText(event.text, state, out);
    case SDL_WINDOWEVENT: return TranslateWindowChange(event.window, state);
    default: return 0;
  }
}

void ForgetHeldKeys(WindowKeyState& state) { state = WindowKeyState{}; }
