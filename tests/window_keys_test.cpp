// The window's keys: made-up SDL key and text events, as an X server's
// keyboard gives them (a character key's text after its key, the text that
// X also makes for Alt+letter), to the PC's key codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/window/keys.h"

namespace {

// Feeds hand-built SDL events to TranslateWindowEvent and compares the PC keystrokes that come
// back with tables of expected codes. Small builders make the key, text and focus events, Press
// and Join chain them into the order a desktop would send, and Translate runs one chain through a
// fresh WindowKeyState. That state carries an unfinished Alt number, or the text still to be
// dropped, from one event to the next, so a sequence that depends on it has to go through a single
// Translate call. Show turns both sides into text for the comparison. The tests at the end cover
// dropped text, repeats and forgetting held keys.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod, bool repeat = false) {
  SDL_Event event{};
  event.type = type;
  // The state follows from the type, so a caller can't build a key-down that claims to be
  // released; a type other than SDL_KEYDOWN counts as a release.
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}

// One SDL_TEXTINPUT event can carry several characters, as the layout rows further down use it.
SDL_Event TextEvent(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // strncpy fills what is left of the array with zeros, which ends a shorter string. A text as
  // long as the array would be cut, perhaps inside a UTF-8 character, so keep the test strings
  // short.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// Stands for the desktop taking the keyboard away; key-ups that belong to keys still held are then
// left out of the event lists on purpose.
SDL_Event FocusLost() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  return event;
}

using Events = std::vector<SDL_Event>;
using Keystrokes = std::vector<Keystroke>;

// A key pressed and released, with the text the desktop makes for it.
Events Press(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = KMOD_NONE, const char* text = nullptr) {
  // The text goes between key-down and key-up, since the translator has to tie it to the key that
  // is still down. The same modifiers go on both key events.
  Events events = {KeyEvent(SDL_KEYDOWN, scancode, sym, mod)};
  if (text != nullptr) events.push_back(TextEvent(text));
  events.push_back(KeyEvent(SDL_KEYUP, scancode, sym, mod));
  return events;
}

// Keeps the order of the parts and of the events in them. A single event has to be wrapped in
// braces to count as a part.
Events Join(std::initializer_list<Events> parts) {
  Events all;
  for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// How these tables write Ctrl+Break: the BIOS's own keystroke for it.
constexpr Keystroke kBreakKeystroke = {0, 0};

// Each call starts with an empty state, so no row of a table can influence another. Within the
// call the state lives on across events, which is what lets Alt's release give the number typed
// before it.
Keystrokes Translate(const Events& events, bool takeRepeat = true) {
  WindowKeyState state{};
  Keystrokes keys;
  for (const SDL_Event& event : events) {
    // Only the first count entries are read after the call; the rest of the array has no meaning.
    KeyResult out[kMostKeystrokesOfEvent];
    int count = TranslateWindowEvent(event, takeRepeat, state, out);
    for (int i = 0; i < count; ++i) {
      // EXPECT is used here rather than ASSERT because ASSERT returns without a value and so can't
      // stand in a function that returns keystrokes.
      EXPECT_NE(out[i].kind, KeyResultKind::kNothing) << "only what the event gives is counted";
      // The tables write a break as {0, 0}. A plain keystroke with those values would look the
      // same in the comparison and pass unnoticed, so it is made to fail here.
      bool breakKeystroke = out[i].key.character == 0 && out[i].key.scanCode == 0;
      EXPECT_FALSE(out[i].kind == KeyResultKind::kKeystroke && breakKeystroke) << "Ctrl+Break is a break, not a key";
      // The key field of a break is not looked at: the kind alone decides, and the tables' own
      // mark takes its place.
      keys.push_back(out[i].kind == KeyResultKind::kBreak ? kBreakKeystroke : out[i].key);
    }
  }
  return keys;
}

// A key that gives a character. Its scan code is left at 0, and Show doesn't print the scan code
// of such a key, so the tables don't check it.
constexpr Keystroke Byte(uint8_t character) { return {character, 0}; }
// A key without a character: the 0 in front tells the program that the scan code is the key.
constexpr Keystroke Ext(uint8_t scanCode) { return {0, scanCode}; }

// Byte('a') becomes "97 ", Ext(72) becomes "0,72 " and a break "0,0 "; no keystrokes give "".
// Comparing text makes a failed test print readable codes and needs no equality operator on
// Keystroke.
std::string Show(const Keystrokes& keys) {
  std::string text;
  for (Keystroke key : keys) {
    text += key.character != 0 ? std::to_string(key.character) : "0," + std::to_string(key.scanCode);
    text += " ";
  }
  return text;
}

// One row of a key table. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores and must be unique within its table; googletest rejects others.
struct KeyCase {
  std::string name;
  Events events;
  Keystrokes expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failure would print the row as raw bytes.
void PrintTo(const KeyCase& keyCase, std::ostream* out) { *out << keyCase.name; }

// Needs no state of its own; the three tables below all run through the one test on it.
class WindowKeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeyTable, GivesThePcCode) {
  EXPECT_EQ(Show(Translate(GetParam().events)), Show(GetParam().expected));
}

// The left-hand keys stand for each modifier. Rows about the right Alt or AltGr write KMOD_RALT
// and KMOD_MODE out themselves.
constexpr uint16_t kShift = KMOD_LSHIFT;
constexpr uint16_t kCtrl = KMOD_LCTRL;
constexpr uint16_t kAlt = KMOD_LALT;
constexpr uint16_t kNum = KMOD_NUM;

// The rows of the terminal's key tables that are one key each.
std::vector<KeyCase> SingleKeyRows() {
  // A row with a text and an Ext code also checks that the text is dropped: AltComma sends ","
  // after the key but expects only 0,51. Rows without text must get their code from the key event
  // alone. For the layouts, AltZGerman has the scancode of Y and the keycode z and expects Z's 44,
  // while CtrlXRussian has a Cyrillic keycode, so the place of the key has to supply X, the 24th
  // letter.
  return {
      {"Letter", Press(SDL_SCANCODE_A, SDLK_a, 0, "a"), {Byte('a')}},
      {"ShiftLetter", Press(SDL_SCANCODE_A, SDLK_a, kShift, "A"), {Byte('A')}},
      {"Space", Press(SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " "), {Byte(' ')}},
      {"Enter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN), {Byte(13)}},
      {"CtrlJ", Press(SDL_SCANCODE_J, SDLK_j, kCtrl), {Byte(10)}},
      {"CtrlEnter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN, kCtrl), {Byte(10)}},
      {"Ctrl2", Press(SDL_SCANCODE_2, SDLK_2, kCtrl), {Ext(3)}},
      {"CtrlSpace", Press(SDL_SCANCODE_SPACE, SDLK_SPACE, kCtrl), {Ext(3)}},
      {"Backspace", Press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), {Byte(8)}},
      {"Tab", Press(SDL_SCANCODE_TAB, SDLK_TAB), {Byte(9)}},
      {"Esc", Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), {Byte(27)}},
      {"Up", Press(SDL_SCANCODE_UP, SDLK_UP), {Ext(72)}},
      {"Down", Press(SDL_SCANCODE_DOWN, SDLK_DOWN), {Ext(80)}},
      {"Left", Press(SDL_SCANCODE_LEFT, SDLK_LEFT), {Ext(75)}},
      {"Right", Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT), {Ext(77)}},
      {"Home", Press(SDL_SCANCODE_HOME, SDLK_HOME), {Ext(71)}},
      {"End", Press(SDL_SCANCODE_END, SDLK_END), {Ext(79)}},
      {"PgUp", Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), {Ext(73)}},
      {"PgDn", Press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), {Ext(81)}},
      {"Ins", Press(SDL_SCANCODE_INSERT, SDLK_INSERT), {Ext(82)}},
      {"Del", Press(SDL_SCANCODE_DELETE, SDLK_DELETE), {Ext(83)}},
      {"ShiftTab", Press(SDL_SCANCODE_TAB, SDLK_TAB, kShift), {Ext(15)}},
      {"CtrlLeft", Press(SDL_SCANCODE_LEFT, SDLK_LEFT, kCtrl), {Ext(115)}},
      {"CtrlRight", Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, kCtrl), {Ext(116)}},
      {"CtrlEnd", Press(SDL_SCANCODE_END, SDLK_END, kCtrl), {Ext(117)}},
      {"CtrlPgDn", Press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kCtrl), {Ext(118)}},
      {"CtrlHome", Press(SDL_SCANCODE_HOME, SDLK_HOME, kCtrl), {Ext(119)}},
      {"CtrlPgUp", Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kCtrl), {Ext(132)}},
      // The rest of the PC keyboard: what a terminal cannot tell apart.
      {"CtrlBackspace", Press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kCtrl), {Byte(127)}},
      {"CtrlLeftBracket", Press(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, kCtrl), {Byte(27)}},
      {"CtrlBackslash", Press(SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, kCtrl), {Byte(28)}},
      {"CtrlRightBracket", Press(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, kCtrl), {Byte(29)}},
      {"Ctrl6", Press(SDL_SCANCODE_6, SDLK_6, kCtrl), {Byte(30)}},
      {"CtrlMinus", Press(SDL_SCANCODE_MINUS, SDLK_MINUS, kCtrl), {Byte(31)}},
      {"AltEsc", Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kAlt), {Ext(1)}},
      {"AltBackspace", Press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kAlt), {Ext(14)}},
      {"AltLeftBracket", Press(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, kAlt, "["), {Ext(26)}},
      {"AltRightBracket", Press(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, kAlt, "]"), {Ext(27)}},
      {"AltEnter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN, kAlt), {Ext(28)}},
      {"AltSemicolon", Press(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, kAlt, ";"), {Ext(39)}},
      {"AltQuote", Press(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, kAlt, "'"), {Ext(40)}},
      {"AltBackquote", Press(SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, kAlt, "`"), {Ext(41)}},
      {"AltBackslash", Press(SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, kAlt, "\\"), {Ext(43)}},
      {"AltComma", Press(SDL_SCANCODE_COMMA, SDLK_COMMA, kAlt, ","), {Ext(51)}},
      {"AltPeriod", Press(SDL_SCANCODE_PERIOD, SDLK_PERIOD, kAlt, "."), {Ext(52)}},
      {"AltSlash", Press(SDL_SCANCODE_SLASH, SDLK_SLASH, kAlt, "/"), {Ext(53)}},
      {"AltMinus", Press(SDL_SCANCODE_MINUS, SDLK_MINUS, kAlt, "-"), {Ext(130)}},
      {"AltEquals", Press(SDL_SCANCODE_EQUALS, SDLK_EQUALS, kAlt, "="), {Ext(131)}},
      {"AltPadStar", Press(SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, kAlt, "*"), {Ext(55)}},
      {"AltPadMinus", Press(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, kAlt, "-"), {Ext(74)}},
      {"AltPadPlus", Press(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, kAlt, "+"), {Ext(78)}},
      {"CtrlUp", Press(SDL_SCANCODE_UP, SDLK_UP, kCtrl), {Ext(141)}},
      {"CtrlDown", Press(SDL_SCANCODE_DOWN, SDLK_DOWN, kCtrl), {Ext(145)}},
      {"CtrlPadMinus", Press(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, kCtrl), {Ext(142)}},
      {"CtrlPad5", Press(SDL_SCANCODE_KP_5, SDLK_KP_5, kCtrl), {Ext(143)}},
      {"CtrlPad5NumLock", Press(SDL_SCANCODE_KP_5, SDLK_KP_5, kCtrl | kNum), {Ext(143)}},
      {"CtrlPadPlus", Press(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, kCtrl), {Ext(144)}},
      {"CtrlIns", Press(SDL_SCANCODE_INSERT, SDLK_INSERT, kCtrl), {Ext(146)}},
      {"CtrlDel", Press(SDL_SCANCODE_DELETE, SDLK_DELETE, kCtrl), {Ext(147)}},
      {"CtrlTab", Press(SDL_SCANCODE_TAB, SDLK_TAB, kCtrl), {Ext(148)}},
      {"CtrlPadSlash", Press(SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, kCtrl), {Ext(149)}},
      {"CtrlPadStar", Press(SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, kCtrl), {Ext(150)}},
      {"AltHome", Press(SDL_SCANCODE_HOME, SDLK_HOME, kAlt), {Ext(151)}},
      {"AltUp", Press(SDL_SCANCODE_UP, SDLK_UP, kAlt), {Ext(152)}},
      {"AltPgUp", Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kAlt), {Ext(153)}},
      {"AltLeft", Press(SDL_SCANCODE_LEFT, SDLK_LEFT, kAlt), {Ext(155)}},
      {"AltRight", Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, kAlt), {Ext(157)}},
      {"AltEnd", Press(SDL_SCANCODE_END, SDLK_END, kAlt), {Ext(159)}},
      {"AltDown", Press(SDL_SCANCODE_DOWN, SDLK_DOWN, kAlt), {Ext(160)}},
      {"AltPgDn", Press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kAlt), {Ext(161)}},
      {"AltIns", Press(SDL_SCANCODE_INSERT, SDLK_INSERT, kAlt), {Ext(162)}},
      {"AltDel", Press(SDL_SCANCODE_DELETE, SDLK_DELETE, kAlt), {Ext(163)}},
      {"AltPadSlash", Press(SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, kAlt, "/"), {Ext(164)}},
      {"AltTab", Press(SDL_SCANCODE_TAB, SDLK_TAB, kAlt), {Ext(165)}},
      {"AltPadEnter", Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kAlt), {Ext(166)}},
      // Shift with the grey keys gives the key's own code.
      {"ShiftUp", Press(SDL_SCANCODE_UP, SDLK_UP, kShift), {Ext(72)}},
      {"ShiftIns", Press(SDL_SCANCODE_INSERT, SDLK_INSERT, kShift), {Ext(82)}},
      {"ShiftPgDn", Press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kShift), {Ext(81)}},
      // The keypad: Num Lock off gives the grey keys, on its digits (and X
      // makes the digit's text as well), Shift turns it back to the grey keys.
      {"Pad8", Press(SDL_SCANCODE_KP_8, SDLK_KP_8), {Ext(72)}},
      {"Pad0", Press(SDL_SCANCODE_KP_0, SDLK_KP_0), {Ext(82)}},
      {"PadPeriod", Press(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), {Ext(83)}},
      {"Pad5", Press(SDL_SCANCODE_KP_5, SDLK_KP_5), {}},
      {"Pad8NumLock", Press(SDL_SCANCODE_KP_8, SDLK_KP_8, kNum, "8"), {Byte('8')}},
      {"PadPeriodNumLock", Press(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNum, "."), {Byte('.')}},
      {"ShiftPad8NumLock", Press(SDL_SCANCODE_KP_8, SDLK_KP_8, kShift | kNum), {Ext(72)}},
      {"CtrlPad8", Press(SDL_SCANCODE_KP_8, SDLK_KP_8, kCtrl), {Ext(141)}},
      {"PadSlash", Press(SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, "/"), {Byte('/')}},
      {"PadEnter", Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), {Byte(13)}},
      {"CtrlPadEnter", Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kCtrl), {Byte(10)}},
      // Ctrl+C and Ctrl+Pause are Ctrl+Break.
      {"CtrlC", Press(SDL_SCANCODE_C, SDLK_c, kCtrl), {kBreakKeystroke}},
      {"CtrlPause", Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE, kCtrl), {kBreakKeystroke}},
      {"CtrlAltCIsAltC", Press(SDL_SCANCODE_C, SDLK_c, kCtrl | kAlt, "c"), {Ext(46)}},
      {"Pause", Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE), {}},
      // Alt+Shift is Alt; the right Alt is Alt, AltGr types its text.
      {"AltShiftX", Press(SDL_SCANCODE_X, SDLK_x, kAlt | kShift, "X"), {Ext(45)}},
      {"RightAltX", Press(SDL_SCANCODE_X, SDLK_x, KMOD_RALT, "x"), {Ext(45)}},
      {"AltGrQGerman", Press(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_MODE, "@"), {Byte('@')}},
      // Letters by the layout's keycode; keys a layout has no US letter for,
      // by their place.
      {"AltZGerman", Press(SDL_SCANCODE_Y, SDLK_z, kAlt, "z"), {Ext(44)}},
      {"AltAFrench", Press(SDL_SCANCODE_Q, SDLK_a, kAlt, "a"), {Ext(30)}},
      {"Alt1French", Press(SDL_SCANCODE_1, SDLK_AMPERSAND, kAlt, "&"), {Ext(120)}},
      {"CtrlCRussian", Press(SDL_SCANCODE_C, 0x0441, kCtrl), {kBreakKeystroke}},
      {"CtrlXRussian", Press(SDL_SCANCODE_X, 0x0447, kCtrl), {Byte(24)}},
      {"ShiftedDigitGerman", Press(SDL_SCANCODE_2, SDLK_2, kShift, "\""), {Byte('"')}},
      // A key the PC has not types what the desktop says it types.
      {"LessThanKey", Press(SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0, "<"), {Byte('<')}},
      {"ModifierAlone", Press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kShift), {}},
  };
}

// The row's name replaces googletest's running number, so a failure reads
// Keys/WindowKeyTable.GivesThePcCode/CtrlEnter.
INSTANTIATE_TEST_SUITE_P(Keys, WindowKeyTable, testing::ValuesIn(SingleKeyRows()),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// The runs of the tables: every letter with Ctrl and Alt, the digit row with
// Alt, every function key alone and with each modifier.
std::vector<KeyCase> KeyRunRows() {
  std::vector<KeyCase> rows;
  // Indexed by letter, not by place on the keyboard. The codes themselves follow the keyboard's
  // rows: Q to P are 16 to 25, A to L 30 to 38, Z to M 44 to 50.
  const uint8_t altLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int i = 0; i < 26; ++i) {
    // SDL numbers the scancodes of A to Z without gaps, and the keycode of a letter is its
    // lower-case ASCII code, so one index gives both.
    auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
    SDL_Keycode sym = 'a' + i;
    std::string letter(1, static_cast<char>('A' + i));
    char text[2] = {static_cast<char>('a' + i), 0};
    // Ctrl with a letter gives its place in the alphabet: A is 1, Z is 26. C is left out because
    // it would be 3 here but is a break; SingleKeyRows has its row.
    if (letter != "C") rows.push_back({"Ctrl" + letter, Press(scancode, sym, kCtrl), {Byte(i + 1)}});
    rows.push_back({"Alt" + letter, Press(scancode, sym, kAlt, text), {Ext(altLetters[i])}});
  }
  for (int digit = 0; digit < 10; ++digit) {
    // SDL's digit scancodes run from 1 to 9 with 0 after them, so 0 needs its own case. Digit 7 is
    // SDL_SCANCODE_1 + 6.
    auto scancode = static_cast<SDL_Scancode>(digit == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + digit - 1);
    char text[2] = {static_cast<char>('0' + digit), 0};
    // The codes follow the same keyboard order: 1 gives 120, 9 gives 128, and 0, to the right of
    // 9, gives 129.
    uint8_t scan = digit == 0 ? 129 : 119 + digit;
    rows.push_back({"Alt" + std::to_string(digit), Press(scancode, '0' + digit, kAlt, text), {Ext(scan)}});
  }
  // Two starting codes are needed because F11 and F12 don't follow on from F10 in the PC's
  // numbering.
  struct Modifier {
    const char* name;
    uint16_t mod;
    int f1, f11;  // the codes of F1 and F11 with it
  };
  const Modifier modifiers[] = {{"", 0, 59, 133}, {"Shift", kShift, 84, 135}, {"Ctrl", kCtrl, 94, 137},
                                {"Alt", kAlt, 104, 139}};
  for (const Modifier& modifier : modifiers) {
    for (int n = 1; n <= 12; ++n) {
      auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + n - 1);
      SDL_Keycode sym = SDLK_F1 + n - 1;
      // Shift+F10 is 84 + 10 - 1 = 93, but Shift+F12 is 135 + 12 - 11 = 136. Counting on from F1
      // would give 95 for it.
      int code = n <= 10 ? modifier.f1 + n - 1 : modifier.f11 + n - 11;
      // The plain keys have an empty modifier name and become F1 to F12; the others become
      // ShiftF1, CtrlF1 and so on, which keeps the names unique.
      rows.push_back({std::string(modifier.name) + "F" + std::to_string(n), Press(scancode, sym, modifier.mod),
                      {Ext(static_cast<uint8_t>(code))}});
    }
  }
  return rows;
}

// A separate prefix, since googletest wants each instantiation of the same fixture to have its
// own.
INSTANTIATE_TEST_SUITE_P(KeyRuns, WindowKeyTable, testing::ValuesIn(KeyRunRows()),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Alt and a decimal number on the keypad, given when Alt is released.
std::vector<KeyCase> AltNumberRows() {
  // Alt's own key-down carries only the modifiers given here, not Alt itself, so the translator
  // has to recognise Alt by the key.
  auto down = [](uint16_t mod) { return Events{KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, mod)}; };
  // The release carries no modifiers at all, so the number has to come from the state and not from
  // this event.
  auto up = Events{KeyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, 0)};
  auto pad = [](int digit, uint16_t mod) {
    // The keypad's scancodes, like the digit row's, put 0 after 9.
    auto scancode = static_cast<SDL_Scancode>(digit == 0 ? SDL_SCANCODE_KP_0 : SDL_SCANCODE_KP_1 + digit - 1);
    char text[2] = {static_cast<char>('0' + digit), 0};
    // The keycode is the same for every digit, so these rows pass only when the digit is read from
    // the scancode. Text comes along only with Num Lock on, and it must not be typed in addition
    // to the number.
    return Press(scancode, SDLK_KP_1, mod, (mod & kNum) ? text : nullptr);
  };
  // Digits add up in decimal and the result is cut to one byte: 3, 2, 1 make 321, and 321 - 256 =
  // 65. HeldDigitCountsOnce expects 65 too; with both repeats counted the number would be 6665,
  // which leaves 9. In the focus rows the digits before the loss must not leak into what follows:
  // 6, then 6 and 7 after it, give 67 and not 667.
  return {
      {"Block219", Join({down(0), pad(2, kAlt), pad(1, kAlt), pad(9, kAlt), up}), {Byte(0xDB)}},
      {"Block219NumLock", Join({down(kNum), pad(2, kAlt | kNum), pad(1, kAlt | kNum), pad(9, kAlt | kNum), up}),
       {Byte(0xDB)}},
      {"LetterA", Join({down(0), pad(6, kAlt), pad(5, kAlt), up}), {Byte('A')}},
      {"ModuloTwoHundredFiftySix", Join({down(0), pad(3, kAlt), pad(2, kAlt), pad(1, kAlt), up}), {Byte(65)}},
      {"ZeroGivesNothing", Join({down(0), pad(0, kAlt), up}), {}},
      {"AltAloneGivesNothing", Join({down(0), up}), {}},
      {"TwoNumbers", Join({down(0), pad(6, kAlt), pad(6, kAlt), up, down(0), pad(6, kAlt), pad(7, kAlt), up}),
       {Byte('B'), Byte('C')}},
      // Another key ends the number: only its own code comes.
      {"OtherKeyEndsNumber", Join({down(0), pad(6, kAlt), Press(SDL_SCANCODE_X, SDLK_x, kAlt, "x"), up}),
       {Ext(45)}},
      // A held digit is one digit however often the desktop repeats it; Alt's
      // own repeat keeps the number.
      {"HeldDigitCountsOnce",
       Join({down(0), {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_6, SDLK_KP_6, kAlt)},
             {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_6, SDLK_KP_6, kAlt, true)},
             {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_6, SDLK_KP_6, kAlt, true)},
             {KeyEvent(SDL_KEYUP, SDL_SCANCODE_KP_6, SDLK_KP_6, kAlt)}, pad(5, kAlt), up}),
       {Byte('A')}},
      {"AltRepeatKeepsNumber",
       Join({down(0), pad(6, kAlt), {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, kAlt, true)},
             pad(6, kAlt), up}),
       {Byte('B')}},
      // Alt's release is not seen once the window lost the keyboard.
      {"FocusLossForgetsNumber", Join({down(0), pad(6, kAlt), pad(5, kAlt), {FocusLost()}, up}), {}},
      {"FocusLossThenNewNumber",
       Join({down(0), pad(6, kAlt), {FocusLost()}, down(0), pad(6, kAlt), pad(7, kAlt), up}), {Byte('C')}},
  };
}

// Uses the same test as the other key tables; only the event lists are longer.
INSTANTIATE_TEST_SUITE_P(AltNumbers, WindowKeyTable, testing::ValuesIn(AltNumberRows()),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Typed text from a few layouts and input methods, to code page 437.
struct TextCase {
  const char* name;
  // UTF-8 as the compiler stores the literal, so this source has to be saved and compiled as
  // UTF-8.
  const char* utf8;
  // One byte for each character that can be typed, in the order of the text; a character that is
  // ignored has no entry.
  std::vector<uint8_t> bytes;
};

class WindowText : public testing::TestWithParam<TextCase> {};

// The whole string goes in as one event, so this also checks that several keystrokes can come from
// a single event: the German row gives seven.
TEST_P(WindowText, TypesItsCodePageByte) {
  Keystrokes expected;
  for (uint8_t byte : GetParam().bytes) expected.push_back(Byte(byte));
  EXPECT_EQ(Show(Translate({TextEvent(GetParam().utf8)})), Show(expected));
}

// In the ignored rows a character that can't be typed must not take its neighbours with it.
// BrokenUtf8Ignored has a lead byte whose continuation is missing, then "(", then a continuation
// byte with no lead: only "(" remains, so the decoder may not swallow the byte after a broken
// lead.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WindowText,
    testing::Values(TextCase{"GermanUmlauts", "äöüÄÖÜß", {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}},
                    TextCase{"FrenchAccents", "éèçàù", {0x82, 0x8A, 0x87, 0x85, 0x97}},
                    TextCase{"Spanish", "ñ¿¡", {0xA4, 0xA8, 0xAD}},
                    TextCase{"Greek", "πΣ", {0xE3, 0xE4}},
                    TextCase{"LineDrawing", "┌█", {0xDA, 0xDB}},
                    TextCase{"House", "⌂", {0x7F}},
                    TextCase{"NoGlyphIgnored", "€a日", {'a'}},
                    TextCase{"ControlGlyphsIgnored", "☺↑♪x", {'x'}},
                    TextCase{"BrokenUtf8Ignored", "\xC3(\x80", {'('}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A text event as full as SDL makes one (31 bytes before its ending 0, as
// a paste or an input method gives): every character is a keystroke, the
// last one too.
TEST(WindowKeys, AFullTextEventTypesEveryCharacter) {
  const std::string ascii = "abcdefghijklmnopqrstuvwxyz01234";
  const std::string umlauts = "äöüäöüäöüäöüäöüx";  // 15 two-byte characters and one more
  ASSERT_EQ(ascii.size() + 1, sizeof(SDL_TextInputEvent{}.text));
  ASSERT_EQ(umlauts.size() + 1, sizeof(SDL_TextInputEvent{}.text));
  Keystrokes typed;
  for (char c : ascii) typed.push_back(Byte(static_cast<uint8_t>(c)));
  EXPECT_EQ(Show(Translate({TextEvent(ascii.c_str())})), Show(typed));
  typed.clear();
  for (int i = 0; i < 5; ++i) typed.insert(typed.end(), {Byte(0x84), Byte(0x94), Byte(0x81)});
  typed.push_back(Byte('x'));
  EXPECT_EQ(Show(Translate({TextEvent(umlauts.c_str())})), Show(typed));
}

// No key counts twice, and a held key adds nothing while keys still wait.
TEST(WindowKeys, ACharacterKeyTypesOnceThroughItsText) {
  // The key-down for a character key gives nothing by itself; the byte 0x82 comes from the text.
  // If both gave a keystroke, the string would hold two.
  EXPECT_EQ(Show(Translate(Press(SDL_SCANCODE_E, SDLK_e, 0, "é"))), Show({Byte(0x82)}));
  EXPECT_EQ(Show(Translate(Press(SDL_SCANCODE_A, SDLK_a, 0))), "");  // a dead key: no text, no key
}

// Dropping has to stop after the one text that belongs to Alt+A, so the "b" of the next key is
// still typed.
TEST(WindowKeys, TextAfterAKeyWithItsOwnCodeIsDropped) {
  // X makes the text "a" for Alt+A as well.
  EXPECT_EQ(Show(Translate(Join({Press(SDL_SCANCODE_A, SDLK_a, kAlt, "a"), Press(SDL_SCANCODE_B, SDLK_b, 0, "b")}))),
            Show({Ext(30), Byte('b')}));
}

// A key whose release and text the window never saw (the desktop took the
// keyboard away at once) leaves nothing behind.
TEST(WindowKeys, LosingTheKeyboardForgetsTheTextAKeyWouldDrop) {
  // Enter gives its code at key-down, and a text right after it would count as its own and be
  // dropped. No key-up follows here, so the focus loss alone has to clear that expectation, or the
  // "ü" would vanish.
  Events events = {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0), FocusLost(), TextEvent("ü")};
  EXPECT_EQ(Show(Translate(events)), Show({Byte(13), Byte(0x81)}));
}

TEST(WindowKeys, TextWithoutAKeyIsTyped) {
  // An input method's text comes on its own.
  EXPECT_EQ(Show(Translate(Join({Press(SDL_SCANCODE_RETURN, SDLK_RETURN), {TextEvent("ü")}}))),
            Show({Byte(13), Byte(0x81)}));
}

// The flag applies to repeats only; the same events are run with it on and off.
TEST(WindowKeys, RepeatsWaitUntilTheProgramTookTheKeys) {
  // The text event has no repeat mark of its own, so a refused repeat of X must also take the "x"
  // that follows it. The arrow covers a key that gives its code without text.
  Events held = {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, 0, true), TextEvent("x"),
                 KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, true)};
  EXPECT_EQ(Show(Translate(held, true)), Show({Byte('x'), Ext(77)}));
  EXPECT_EQ(Show(Translate(held, false)), "");
}

// Calls the translator directly because ForgetHeldKeys has to act on the state between two events,
// and Translate keeps its state to itself.
TEST(WindowKeys, FlushingForgetsAnAltNumber) {
  WindowKeyState state{};
  KeyResult out[kMostKeystrokesOfEvent];
  TranslateWindowEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, kAlt), true, state, out);
  TranslateWindowEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_6, SDLK_KP_6, kAlt), true, state, out);
  TranslateWindowEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_5, SDLK_KP_5, kAlt), true, state, out);
  ForgetHeldKeys(state);
  // Without the call above, 6 and 5 would still be waiting and Alt's release would give 65, as in
  // the LetterA row. The return value is the number of keystrokes, so 0 means nothing was typed.
  EXPECT_EQ(TranslateWindowEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, 0), true, state, out), 0);
}

}  // namespace
