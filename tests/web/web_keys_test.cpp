// The browser's keyboard events onto PC key codes: one row per kind of key as
// Chromium reports it (code, key, modifiers), a few layouts' characters,
// Alt+keypad entry, and the keys that must stay the browser's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/web/keys.h"

namespace {

// Feeds browser key events to MapKeyDown and MapKeyUp and checks what comes back: a PC keystroke,
// a break, nothing, or a key left to the browser. Tables of named rows drive the key, break and
// Alt+keypad suites, while plain tests cover held keys' repeats, composing keys and the ways a
// keypad number is dropped. A WebKeyboard carries what must be remembered from one event to the
// next, so a test starts with a fresh one. An Alt+keypad sequence has to pass through the same
// WebKeyboard in order: Alt down, the digits, Alt up.
constexpr uint8_t kShift = kWebShift, kAlt = kWebAlt, kCtrl = kWebCtrl, kAltGr = kWebAltGraph;

// A key name of one character is the character itself, as in a browser.
WebKeyEvent Event(std::string_view code, std::string_view key, uint8_t modifiers = 0,
                  char32_t character = 0) {
  // size() counts bytes, so only an ASCII key fills itself in here: "a" gives 97. A letter such as
  // "ä" takes two bytes in UTF-8, so its row must pass U'ä' as well. Names such as "Enter" keep
  // character 0.
  if (character == 0 && key.size() == 1) character = static_cast<unsigned char>(key[0]);
  // The event takes the character before the modifiers, the reverse of this function's parameters.
  return {code, key, character, modifiers};
}

struct KeyCase {
  const char* name;
  WebKeyEvent event;
  Keystroke expected;  // kNoKeystroke: the key gives nothing
};

// GoogleTest finds this overload through the argument's namespace and shows the row's name in its
// messages instead of the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class WebKeyDownTest : public testing::TestWithParam<KeyCase> {};

TEST_P(WebKeyDownTest, GivesThePcCode) {
  // A new keyboard for each row, so no half-typed keypad number or held key carries over from
  // another row.
  WebKeyboard keyboard;
  WebKeyResult result = MapKeyDown(GetParam().event, keyboard);
  Keystroke expected = GetParam().expected;
  // A row expecting nothing checks the kind alone, as there is no key to compare. A break in its
  // place would fail too.
  if (!IsKeystroke(expected)) {
    EXPECT_EQ(result.given.kind, KeyResultKind::kNothing);
  } else {
    // ASSERT leaves the test here if no keystroke came, so the two comparisons below never read a
    // key that was not given.
    ASSERT_EQ(result.given.kind, KeyResultKind::kKeystroke);
    // Both halves are compared, so a plain character must come with scan code 0 and an extended
    // key with character 0.
    EXPECT_EQ(result.given.key.character, expected.character);
    EXPECT_EQ(result.given.key.scanCode, expected.scanCode);
  }
  // Checked for rows that give nothing as well: Shift alone maps to no key, yet it is still not
  // handed back to the browser.
  EXPECT_FALSE(result.browserKeeps) << "every key but a composing one is the page's";
}

// A key that gives a character has scan code 0: Plain(0x84), the row for ä, is {0x84, 0}.
constexpr Keystroke Plain(uint8_t c) { return {c, 0}; }
// An extended key is the other way round, character 0 and the key's scan code, so the two kinds
// cannot be confused.
constexpr Keystroke Ext(uint8_t scan) { return {0, scan}; }

INSTANTIATE_TEST_SUITE_P(
    Keys, WebKeyDownTest,
    testing::Values(
        // Typed characters come from key: the layout decides.
        KeyCase{"Letter", Event("KeyA", "a"), Plain('a')},
        KeyCase{"ShiftedLetter", Event("KeyA", "A", kShift), Plain('A')},
        KeyCase{"Space", Event("Space", " "), Plain(32)},
        KeyCase{"GermanUmlaut", Event("Quote", "ä", 0, U'ä'), Plain(0x84)},
        KeyCase{"GermanZOnTheYKey", Event("KeyY", "z"), Plain('z')},
        KeyCase{"FrenchEAcute", Event("Digit2", "é", 0, U'é'), Plain(0x82)},
        KeyCase{"AltGrAt", Event("KeyQ", "@", kCtrl | kAlt | kAltGr), Plain('@')},
        // A code the table does not know (a remote desktop's, a virtual
        // keyboard's) is found by the key's name instead.
        KeyCase{"UnidentifiedCodeByKey", Event("Unidentified", "ArrowUp"), Ext(kScanUp)},
        KeyCase{"EmptyCodeByKey", Event("", "Escape"), Plain(27)},
        KeyCase{"UnidentifiedCodeCtrlHome", Event("Unidentified", "Home", kCtrl), Ext(kScanCtrlHome)},
        // Ctrl+Alt+C is Alt+C, the strongest modifier's key, not Ctrl+Break.
        KeyCase{"CtrlAltC", Event("KeyC", "c", kCtrl | kAlt), Ext(kScanAltC)},
        KeyCase{"EuroHasNoGlyph", Event("KeyE", "€", kAltGr, U'€'), kNoKeystroke},
        KeyCase{"GreekAlphaHasOne", Event("KeyA", "α", 0, U'α'), Plain(0xE0)},
        KeyCase{"ArrowGlyphIsNotCtrlX", Event("KeyX", "↑", kAltGr, U'↑'), kNoKeystroke},
        // Named keys by their position.
        KeyCase{"Enter", Event("Enter", "Enter"), Plain(13)},
        KeyCase{"CtrlEnter", Event("Enter", "Enter", kCtrl), Plain(10)},
        KeyCase{"AltEnter", Event("Enter", "Enter", kAlt), Ext(kScanAltEnter)},
        KeyCase{"Escape", Event("Escape", "Escape"), Plain(27)},
        KeyCase{"AltEscape", Event("Escape", "Escape", kAlt), Ext(kScanAltEsc)},
        KeyCase{"Backspace", Event("Backspace", "Backspace"), Plain(8)},
        KeyCase{"CtrlBackspace", Event("Backspace", "Backspace", kCtrl), Plain(127)},
        KeyCase{"Tab", Event("Tab", "Tab"), Plain(9)},
        KeyCase{"ShiftTab", Event("Tab", "Tab", kShift), Ext(kScanShiftTab)},
        KeyCase{"CtrlTab", Event("Tab", "Tab", kCtrl), Ext(kScanCtrlTab)},
        KeyCase{"Left", Event("ArrowLeft", "ArrowLeft"), Ext(kScanLeft)},
        KeyCase{"ShiftUpIsUp", Event("ArrowUp", "ArrowUp", kShift), Ext(kScanUp)},
        KeyCase{"CtrlRight", Event("ArrowRight", "ArrowRight", kCtrl), Ext(kScanCtrlRight)},
        KeyCase{"AltUp", Event("ArrowUp", "ArrowUp", kAlt), Ext(kScanAltUp)},
        KeyCase{"PageDown", Event("PageDown", "PageDown"), Ext(kScanPgDn)},
        KeyCase{"CtrlPageUp", Event("PageUp", "PageUp", kCtrl), Ext(kScanCtrlPgUp)},
        KeyCase{"Insert", Event("Insert", "Insert"), Ext(kScanIns)},
        KeyCase{"AltDelete", Event("Delete", "Delete", kAlt), Ext(kScanAltDel)},
        KeyCase{"F1", Event("F1", "F1"), Ext(kScanF1)},
        KeyCase{"F10", Event("F10", "F10"), Ext(kScanF10)},
        KeyCase{"AltF2", Event("F2", "F2", kAlt), Ext(ScanOfAltF(2))},
        KeyCase{"CtrlF5", Event("F5", "F5", kCtrl), Ext(kScanCtrlF5)},
        KeyCase{"ShiftF10", Event("F10", "F10", kShift), Ext(kScanShiftF10)},
        KeyCase{"AltF12", Event("F12", "F12", kAlt), Ext(kScanAltF12)},
        // Ctrl and Alt with a character key: the letter the layout puts on it.
        KeyCase{"AltA", Event("KeyA", "a", kAlt), Ext(kScanAltA)},
        KeyCase{"AltShiftX", Event("KeyX", "X", kAlt | kShift), Ext(kScanAltX)},
        KeyCase{"AltZOnGermanY", Event("KeyY", "z", kAlt), Ext(kScanAltZ)},
        KeyCase{"AltOnCyrillicGoesByPosition", Event("KeyF", "а", kAlt, U'а'), Ext(kScanAltF)},
        KeyCase{"MacOptionAGoesByPosition", Event("KeyA", "å", kAlt, U'å'), Ext(kScanAltA)},
        KeyCase{"CtrlA", Event("KeyA", "a", kCtrl), Plain(1)},
        KeyCase{"CtrlX", Event("KeyX", "x", kCtrl), Plain(24)},
        KeyCase{"AltX", Event("KeyX", "x", kAlt), Ext(kScanAltX)},
        KeyCase{"Alt1", Event("Digit1", "1", kAlt), Ext(kScanAlt1)},
        KeyCase{"Alt0", Event("Digit0", "0", kAlt), Ext(kScanAlt0)},
        KeyCase{"CtrlShift2", Event("Digit2", "@", kCtrl | kShift), Ext(kScanCtrl2)},
        KeyCase{"CtrlSpace", Event("Space", " ", kCtrl), Ext(kScanCtrl2)},
        KeyCase{"Ctrl6", Event("Digit6", "6", kCtrl), Plain(30)},
        KeyCase{"CtrlMinus", Event("Minus", "-", kCtrl), Plain(31)},
        KeyCase{"CtrlBackslash", Event("Backslash", "\\", kCtrl), Plain(28)},
        KeyCase{"AltEquals", Event("Equal", "=", kAlt), Ext(kScanAltEquals)},
        KeyCase{"AltSlash", Event("Slash", "/", kAlt), Ext(kScanAltSlash)},
        KeyCase{"Ctrl3GivesNothing", Event("Digit3", "3", kCtrl), kNoKeystroke},
        // The keypad: Num Lock decides what a digit key is.
        KeyCase{"PadDigitNumLockOn", Event("Numpad7", "7"), Plain('7')},
        KeyCase{"PadDigitNumLockOff", Event("Numpad7", "Home"), Ext(kScanHome)},
        KeyCase{"PadFiveNumLockOff", Event("Numpad5", "Clear"), kNoKeystroke},
        KeyCase{"CtrlPadFive", Event("Numpad5", "Clear", kCtrl), Ext(kScanCtrlPad5)},
        KeyCase{"CtrlPadLeft", Event("Numpad4", "ArrowLeft", kCtrl), Ext(kScanCtrlLeft)},
        KeyCase{"PadDecimalGerman", Event("NumpadDecimal", ","), Plain(',')},
        KeyCase{"PadPlus", Event("NumpadAdd", "+"), Plain('+')},
        KeyCase{"AltPadPlus", Event("NumpadAdd", "+", kAlt), Ext(kScanAltPadPlus)},
        KeyCase{"CtrlPadStar", Event("NumpadMultiply", "*", kCtrl), Ext(kScanCtrlPadStar)},
        KeyCase{"AltPadSlash", Event("NumpadDivide", "/", kAlt), Ext(kScanAltPadSlash)},
        KeyCase{"PadEnter", Event("NumpadEnter", "Enter"), Plain(13)},
        KeyCase{"AltPadEnter", Event("NumpadEnter", "Enter", kAlt), Ext(kScanAltPadEnter)},
        // Keys with no code of their own.
        KeyCase{"ShiftAlone", Event("ShiftLeft", "Shift", kShift), kNoKeystroke},
        KeyCase{"AltAlone", Event("AltLeft", "Alt", kAlt), kNoKeystroke},
        KeyCase{"CapsLock", Event("CapsLock", "CapsLock"), kNoKeystroke},
        KeyCase{"UnknownKey", Event("AudioVolumeUp", "AudioVolumeUp"), kNoKeystroke}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

struct BreakCase {
  const char* name;
  WebKeyEvent event;
  // False means only that the key is no break; it may give a keystroke or nothing.
  bool isBreak;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class WebBreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(WebBreakTest, CtrlCAndCtrlPauseAreCtrlBreak) {
  WebKeyboard keyboard;
  WebKeyResult result = MapKeyDown(GetParam().event, keyboard);
  // Two truth values are compared, so a false row passes with either other kind. What Ctrl+Alt+C
  // gives instead is pinned in the table of key codes above.
  EXPECT_EQ(result.given.kind == KeyResultKind::kBreak, GetParam().isBreak);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WebBreakTest,
    testing::Values(BreakCase{"CtrlC", Event("KeyC", "c", kCtrl), true},
                    BreakCase{"CtrlShiftC", Event("KeyC", "C", kCtrl | kShift), true},
                    BreakCase{"CtrlCOnDvorakPosition", Event("KeyI", "c", kCtrl), true},
                    BreakCase{"CtrlPause", Event("Pause", "Pause", kCtrl), true},
                    BreakCase{"CtrlCancel", Event("Pause", "Cancel", kCtrl), true},
                    BreakCase{"PauseAlone", Event("Pause", "Pause"), false},
                    BreakCase{"AltC", Event("KeyC", "c", kAlt), false},
                    BreakCase{"CtrlAltC", Event("KeyC", "c", kCtrl | kAlt), false},
                    BreakCase{"CtrlAltPause", Event("Pause", "Pause", kCtrl | kAlt), true},
                    BreakCase{"TypedC", Event("KeyC", "c"), false},
                    BreakCase{"AltGrC", Event("KeyC", "©", kCtrl | kAlt | kAltGr, U'©'), false}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

// A held key's repeats give nothing while earlier keys still wait to be read;
// a new press and a break always come through.
TEST(WebRepeatTest, RepeatsWaitUntilTheEditorTookTheKeys) {
  struct Row {
    const char* name;
    WebKeyEvent event;
    // Passed as MapKeyDown's third argument, which the other tests leave at its default.
    bool keysWaiting;
    KeyResultKind expected;
  };
  // A keystroke is dropped only when both conditions hold, a repeat and keys waiting; the first
  // and fourth rows each lack one of them. The last row meets both and still has to give its
  // break.
  const Row rows[] = {
      {"RepeatWithNothingWaiting", Event("ArrowRight", "ArrowRight", kWebRepeat), false, KeyResultKind::kKeystroke},
      {"RepeatWhileKeysWait", Event("ArrowRight", "ArrowRight", kWebRepeat), true, KeyResultKind::kNothing},
      {"TypedRepeatWhileKeysWait", Event("KeyX", "x", kWebRepeat), true, KeyResultKind::kNothing},
      {"PressWhileKeysWait", Event("ArrowRight", "ArrowRight"), true, KeyResultKind::kKeystroke},
      {"BreakRepeatWhileKeysWait", Event("KeyC", "c", kCtrl | kWebRepeat), true, KeyResultKind::kBreak},
  };
  for (const Row& row : rows) {
    WebKeyboard keyboard;
    // The rows share one test, so the name is added to tell which of them failed.
    EXPECT_EQ(MapKeyDown(row.event, keyboard, row.keysWaiting).given.kind, row.expected) << row.name;
  }
}

TEST(WebComposingKeysTest, DeadKeysAndInputMethodsAreLeftToTheBrowser) {
  WebKeyboard keyboard;
  for (std::string_view key : {"Dead", "Process", "Compose"}) {
    // The code stays BracketLeft for all three names, so it must be the key's name that marks it
    // as composing.
    WebKeyResult result = MapKeyDown(Event("BracketLeft", key), keyboard);
    // Both results matter: the browser keeps the key, and the editor gets nothing from it, or the
    // character could arrive twice.
    EXPECT_TRUE(result.browserKeeps) << key;
    EXPECT_EQ(result.given.kind, KeyResultKind::kNothing) << key;
  }
}

// Alt held, digits typed on the keypad, Alt released: the number's byte.
struct AltPadCase {
  const char* name;
  // Each event carries kAlt, as Alt is held down throughout.
  std::vector<WebKeyEvent> digits;  // the keydowns between Alt's press and release
  // An int, so that -1 lies outside the bytes 0 to 255 that a number can give.
  int expected;                     // -1: nothing
};

void PrintTo(const AltPadCase& c, std::ostream* os) { *os << c.name; }

class WebAltPadTest : public testing::TestWithParam<AltPadCase> {};

TEST_P(WebAltPadTest, GivesTheByteWhenAltIsReleased) {
  // One keyboard for the whole sequence, because the number builds up in it between the calls.
  WebKeyboard keyboard;
  EXPECT_EQ(MapKeyDown(Event("AltLeft", "Alt", kAlt), keyboard).given.kind, KeyResultKind::kNothing);
  for (const WebKeyEvent& digit : GetParam().digits) {
    // A digit that also gave its own key would put extra input before the number's character.
    EXPECT_EQ(MapKeyDown(digit, keyboard).given.kind, KeyResultKind::kNothing) << "no key before Alt is up";
  }
  // The release carries no kAlt, since Alt is already up when the browser reports it.
  WebKeyResult released = MapKeyUp(Event("AltLeft", "Alt"), keyboard);
  if (GetParam().expected < 0) {
    EXPECT_EQ(released.given.kind, KeyResultKind::kNothing);
  } else {
    ASSERT_EQ(released.given.kind, KeyResultKind::kKeystroke);
    EXPECT_EQ(released.given.key.character, GetParam().expected);
  }
  // The next Alt starts a new number.
  EXPECT_EQ(MapKeyUp(Event("AltLeft", "Alt"), keyboard).given.kind, KeyResultKind::kNothing);
}

// Digits add up in decimal: 2, 1, 9 make 219, which is 0xDB, and 300 wraps to 44. With Num Lock
// off the position still counts, so ArrowRight on Numpad6 and Clear on Numpad5 make 65. A repeat
// of Alt must not restart the number, and a held digit's repeat must not add to it: 6, 6 repeated,
// 5 is 65, not 665. Zero gives nothing, just like no digits at all.
INSTANTIATE_TEST_SUITE_P(
    Keys, WebAltPadTest,
    testing::Values(
        AltPadCase{"FullBlock", {Event("Numpad2", "2", kAlt), Event("Numpad1", "1", kAlt), Event("Numpad9", "9", kAlt)}, 0xDB},
        AltPadCase{"NumLockOff", {Event("Numpad6", "ArrowRight", kAlt), Event("Numpad5", "Clear", kAlt)}, 65},
        AltPadCase{"OverflowWraps", {Event("Numpad3", "3", kAlt), Event("Numpad0", "0", kAlt), Event("Numpad0", "0", kAlt)}, 300 % 256},
        AltPadCase{"ZeroGivesNothing", {Event("Numpad0", "0", kAlt)}, -1},
        AltPadCase{"NoDigitsGiveNothing", {}, -1},
        AltPadCase{"AltAloneRepeatingKeepsTheNumber",
                   {Event("Numpad6", "6", kAlt), Event("AltLeft", "Alt", kAlt | kWebRepeat), Event("Numpad6", "6", kAlt)}, 66},
        AltPadCase{"HeldDigitCountsOnce",
                   {Event("Numpad6", "6", kAlt), Event("Numpad6", "6", kAlt | kWebRepeat), Event("Numpad5", "5", kAlt)}, 65},
        AltPadCase{"ShiftBetweenDigitsKeepsTheNumber",
                   {Event("Numpad6", "6", kAlt), Event("ShiftLeft", "Shift", kAlt | kShift), Event("Numpad5", "5", kAlt)}, 65}),
    [](const testing::TestParamInfo<AltPadCase>& info) { return std::string(info.param.name); });

// Another key between the digits ends the number (it gives its own code).
TEST(WebAltPadTest, AnotherKeyEndsTheNumber) {
  WebKeyboard keyboard;
  MapKeyDown(Event("AltLeft", "Alt", kAlt), keyboard);
  MapKeyDown(Event("Numpad6", "6", kAlt), keyboard);
  // With a 6 already typed, Alt+A must give its own scan code at once rather than wait for Alt's
  // release.
  EXPECT_EQ(MapKeyDown(Event("KeyA", "a", kAlt), keyboard).given.key.scanCode, kScanAltA);
  // The keypad's decimal key is no digit, so with Alt it gives no key and starts no new number.
  EXPECT_EQ(MapKeyDown(Event("NumpadDecimal", ",", kAlt), keyboard).given.kind, KeyResultKind::kNothing);
  // Had the 6 survived Alt+A, this release would give character 6.
  EXPECT_EQ(MapKeyUp(Event("AltLeft", "Alt"), keyboard).given.kind, KeyResultKind::kNothing);
}

TEST(WebAltPadTest, LosingTheKeyboardForgetsTheNumber) {
  WebKeyboard keyboard;
  MapKeyDown(Event("AltLeft", "Alt", kAlt), keyboard);
  MapKeyDown(Event("Numpad6", "6", kAlt), keyboard);
  // Called between the digit and Alt's release: the number must be gone even though the release
  // still arrives afterwards.
  ForgetHeldKeys(keyboard);
  EXPECT_EQ(MapKeyUp(Event("AltLeft", "Alt"), keyboard).given.kind, KeyResultKind::kNothing);
}


}  // namespace
