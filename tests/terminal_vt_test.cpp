// The Linux console's keyboard, without a console: key codes as they come
// in medium-raw mode, decoded against keymaps laid out here as the console
// would answer for them, and the function key strings of the kernel's own
// keymap and of Debian's console-setup keymap fed to the byte decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/vt/vt_keys.h"
#include "terminal_description.h"

// After the test framework: the kernel's keyboard header brings macros
// (P_ALL ...) that the C library's wait.h declares as names.
#include <linux/input-event-codes.h>
#include <linux/keyboard.h>

namespace {

constexpr uint16_t Latin(char c) { return static_cast<uint16_t>(K(KT_LATIN, static_cast<uint8_t>(c))); }
constexpr uint16_t Letter(char c) { return static_cast<uint16_t>(K(KT_LETTER, static_cast<uint8_t>(c))); }
// The console gives its Unicode characters with the top four bits flipped.
constexpr uint16_t Unicode(char32_t c) { return static_cast<uint16_t>(c ^ 0xF000); }

struct KeyCharacters {
  int code;
  char plain, shifted;
};

// The US keyboard as the kernel's own keymap has it: letters are letters
// (Caps Lock shifts them), the rest plain characters; AltGr types what the
// plain key does; the right Alt is AltGr.
VtLayout UsLayout() {
  VtLayout layout{};
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const int firsts[] = {KEY_Q, KEY_A, KEY_Z};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != 0; ++i) {
      char c = rows[row][i];
      layout.entries[0][firsts[row] + i] = layout.entries[2][firsts[row] + i] = Letter(c);
      layout.entries[1][firsts[row] + i] = layout.entries[3][firsts[row] + i] = Letter(static_cast<char>(c - 32));
    }
  }
  const KeyCharacters others[] = {
      {KEY_1, '1', '!'},   {KEY_2, '2', '@'},         {KEY_3, '3', '#'},          {KEY_4, '4', '$'},
      {KEY_5, '5', '%'},   {KEY_6, '6', '^'},         {KEY_7, '7', '&'},          {KEY_8, '8', '*'},
      {KEY_9, '9', '('},   {KEY_0, '0', ')'},         {KEY_MINUS, '-', '_'},      {KEY_EQUAL, '=', '+'},
      {KEY_SPACE, ' ', ' '}, {KEY_LEFTBRACE, '[', '{'}, {KEY_RIGHTBRACE, ']', '}'}, {KEY_SEMICOLON, ';', ':'},
      {KEY_APOSTROPHE, '\'', '"'}, {KEY_GRAVE, '`', '~'}, {KEY_BACKSLASH, '\\', '|'}, {KEY_COMMA, ',', '<'},
      {KEY_DOT, '.', '>'}, {KEY_SLASH, '/', '?'},       {KEY_102ND, '<', '>'},
  };
  for (const KeyCharacters& key : others) {
    layout.entries[0][key.code] = layout.entries[2][key.code] = Latin(key.plain);
    layout.entries[1][key.code] = layout.entries[3][key.code] = Latin(key.shifted);
  }
  layout.entries[0][KEY_RIGHTALT] = static_cast<uint16_t>(K(KT_SHIFT, KG_ALTGR));
  return layout;
}

// A German keyboard: Z and Y change places, AltGr+Q is @, the quote key
// types ä (a Unicode entry), the 102nd key < and >, and the key right of
// the digits is a dead key.
VtLayout GermanLayout() {
  VtLayout layout = UsLayout();
  for (int table = 0; table < kVtLayoutTables; ++table) std::swap(layout.entries[table][KEY_Y], layout.entries[table][KEY_Z]);
  layout.entries[2][KEY_Q] = Latin('@');
  layout.entries[0][KEY_APOSTROPHE] = Unicode(U'ä');
  layout.entries[1][KEY_APOSTROPHE] = Unicode(U'Ä');
  layout.entries[0][KEY_EQUAL] = static_cast<uint16_t>(K(KT_DEAD, 1));  // acute
  layout.entries[1][KEY_EQUAL] = static_cast<uint16_t>(K(KT_DEAD, 0));  // grave
  layout.entries[0][KEY_GRAVE] = static_cast<uint16_t>(K(KT_DEAD, 2));  // circumflex
  layout.accents[0] = {'\'', 'e', U'é'};
  layout.accents[1] = {'`', 'a', U'à'};
  layout.accents[2] = {'^', 'o', U'ô'};
  layout.accents[3] = {'\'', 'E', U'É'};
  layout.accentCount = 4;
  layout.entries[0][KEY_SEMICOLON] = Unicode(U'ł');  // no code page 437 glyph
  return layout;
}

// A Dvorak keyboard: the letters and most punctuation elsewhere, so that
// the key where a US keyboard has I types c, and the one with C types j.
VtLayout DvorakLayout() {
  VtLayout layout = UsLayout();
  const char* rows[] = {"',.pyfgcrl/=", "aoeuidhtns-", ";qjkxbmwvz"};
  const int firsts[] = {KEY_Q, KEY_A, KEY_Z};
  const char kShifted[][2] = {{'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'=', '+'}, {'-', '_'}, {';', ':'}};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != 0; ++i) {
      char c = rows[row][i];
      uint16_t plain = Latin(c), shifted = Latin(c);
      if (c >= 'a' && c <= 'z') {
        plain = Letter(c);
        shifted = Letter(static_cast<char>(c - 32));
      }
      for (const auto& pair : kShifted) {
        if (pair[0] == c) shifted = Latin(pair[1]);
      }
      int code = firsts[row] + i;
      layout.entries[0][code] = layout.entries[2][code] = plain;
      layout.entries[1][code] = layout.entries[3][code] = shifted;
    }
  }
  return layout;
}

// A Russian keyboard: every letter key types a Cyrillic letter, none of
// which the US keyboard has (nor code page 437).
VtLayout RussianLayout() {
  VtLayout layout = UsLayout();
  const char32_t* rows[] = {U"йцукенгшщзхъ", U"фывапролджэ", U"ячсмитьбю"};
  const int firsts[] = {KEY_Q, KEY_A, KEY_Z};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != 0; ++i) {
      int code = firsts[row] + i;
      layout.entries[0][code] = layout.entries[2][code] = Unicode(rows[row][i]);
      layout.entries[1][code] = layout.entries[3][code] = Unicode(rows[row][i] - 0x20);
    }
  }
  return layout;
}

// Steps: a key code pressed, or released where negative. What came out, in
// order: a byte as its number, an extended key as 0:scan code, a break, a
// switch to virtual terminal n as vt n.
std::string Translate(const VtLayout& layout, VtKeyboard keyboard, const std::vector<int>& steps) {
  std::string out;
  for (int step : steps) {
    VtEvent event = TranslateVtKeyCode(step < 0 ? -step : step, step > 0, layout, keyboard);
    std::string word;
    Keystroke key = event.given.key;
    if (event.switchTo != 0) {
      word = "vt" + std::to_string(event.switchTo);
    } else if (event.given.kind == KeyResultKind::kNothing) {
      continue;
    } else if (event.given.kind == KeyResultKind::kBreak) {
      word = "break";
    } else {
      if (IsKeystroke(event.before)) word = std::to_string(event.before.character) + " ";
      word += key.character != 0 ? std::to_string(key.character) : "0:" + std::to_string(key.scanCode);
    }
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

struct KeyCase {
  const char* name;
  std::vector<int> steps;
  const char* expected;
};

class VtKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VtKeysTest, GiveThePcKeystroke) {
  VtKeyboard keyboard{};
  keyboard.numLock = true;
  EXPECT_EQ(Translate(UsLayout(), keyboard, GetParam().steps), GetParam().expected);
}

// The keys every terminal confuses, and those the console keeps for itself.
INSTANTIATE_TEST_SUITE_P(
    Us, VtKeysTest,
    ::testing::Values(
        KeyCase{"Letter", {KEY_A, -KEY_A}, "97"},
        KeyCase{"ShiftLetter", {KEY_LEFTSHIFT, KEY_A, -KEY_A, -KEY_LEFTSHIFT, KEY_A}, "65 97"},
        KeyCase{"CapsLockShiftsLettersOnly", {KEY_CAPSLOCK, -KEY_CAPSLOCK, KEY_A, KEY_1, KEY_RIGHTSHIFT, KEY_A}, "65 49 97"},
        KeyCase{"HeldKeyRepeats", {KEY_B, KEY_B, KEY_B, -KEY_B}, "98 98 98"},
        KeyCase{"HeldLockChangesOnce", {KEY_CAPSLOCK, KEY_CAPSLOCK, -KEY_CAPSLOCK, KEY_A, KEY_NUMLOCK,
                                        KEY_NUMLOCK, -KEY_NUMLOCK, KEY_KP1}, "65 0:79"},
        KeyCase{"CtrlLetterAndBreak", {KEY_LEFTCTRL, KEY_X, KEY_C}, "24 break"},
        KeyCase{"CtrlPauseIsBreak", {KEY_RIGHTCTRL, KEY_PAUSE}, "break"},
        KeyCase{"AltLetters", {KEY_LEFTALT, KEY_M, KEY_X, -KEY_LEFTALT, KEY_X}, "0:50 0:45 120"},
        KeyCase{"AltFunctionKeysChooseSets", {KEY_LEFTALT, KEY_F1, KEY_F10, KEY_F11}, "0:104 0:113 0:139"},
        KeyCase{"ShiftAndCtrlFunctionKeys", {KEY_LEFTSHIFT, KEY_F1, KEY_F12, -KEY_LEFTSHIFT, KEY_LEFTCTRL, KEY_F1, KEY_F12},
                "0:84 0:136 0:94 0:138"},
        KeyCase{"CtrlGreyKeys", {KEY_LEFTCTRL, KEY_HOME, KEY_END, KEY_PAGEUP, KEY_PAGEDOWN, KEY_LEFT, KEY_UP, KEY_DELETE},
                "0:119 0:117 0:132 0:118 0:115 0:141 0:147"},
        KeyCase{"AltGreyKeys", {KEY_LEFTALT, KEY_HOME, KEY_UP, KEY_PAGEDOWN, KEY_INSERT}, "0:151 0:152 0:161 0:162"},
        KeyCase{"ShiftGreyKeysAreThemselves", {KEY_LEFTSHIFT, KEY_HOME, KEY_RIGHT}, "0:71 0:77"},
        KeyCase{"TabEnterBackspace", {KEY_TAB, KEY_LEFTSHIFT, KEY_TAB, -KEY_LEFTSHIFT, KEY_LEFTCTRL, KEY_TAB, KEY_ENTER,
                                      KEY_BACKSPACE}, "9 0:15 0:148 10 127"},
        KeyCase{"AltEscBackspaceEnter", {KEY_LEFTALT, KEY_ESC, KEY_BACKSPACE, KEY_ENTER, KEY_KPENTER}, "0:1 0:14 0:28 0:166"},
        KeyCase{"CtrlPunctuation", {KEY_LEFTCTRL, KEY_BACKSLASH, KEY_RIGHTBRACE, KEY_6, KEY_MINUS, KEY_LEFTBRACE},
                "28 29 30 31 27"},
        KeyCase{"CtrlSpaceIsCtrl2", {KEY_LEFTCTRL, KEY_SPACE}, "0:3"},
        KeyCase{"KeypadDigitsWithNumLock", {KEY_KP7, KEY_KPDOT, KEY_KPPLUS}, "55 46 43"},
        KeyCase{"KeypadWithoutNumLockIsGrey", {KEY_NUMLOCK, -KEY_NUMLOCK, KEY_KP7, KEY_KP0, KEY_KPDOT, KEY_KP5}, "0:71 0:82 0:83"},
        KeyCase{"ShiftTakesKeypadToGrey", {KEY_LEFTSHIFT, KEY_KP8}, "0:72"},
        KeyCase{"CtrlKeypad", {KEY_LEFTCTRL, KEY_KP5, KEY_KPMINUS, KEY_KPPLUS, KEY_KPSLASH, KEY_KPASTERISK},
                "0:143 0:142 0:144 0:149 0:150"},
        KeyCase{"AltKeypadOperators", {KEY_LEFTALT, KEY_KPASTERISK, KEY_KPMINUS, KEY_KPPLUS, KEY_KPSLASH},
                "0:55 0:74 0:78 0:164"},
        KeyCase{"AltNumberOnRelease", {KEY_LEFTALT, KEY_KP2, -KEY_KP2, KEY_KP5, KEY_KP4, -KEY_LEFTALT}, "254"},
        KeyCase{"AltNumberModulo256", {KEY_LEFTALT, KEY_KP3, -KEY_KP3, KEY_KP1, -KEY_KP1, KEY_KP3, -KEY_LEFTALT}, "57"},
        KeyCase{"AltNumberZeroGivesNothing", {KEY_LEFTALT, KEY_KP0, -KEY_LEFTALT}, ""},
        KeyCase{"AltNumberHeldDigitAndAltCountOnce", {KEY_LEFTALT, KEY_LEFTALT, KEY_KP6, KEY_KP6, KEY_KP6, -KEY_KP6,
                                                      KEY_LEFTALT, KEY_KP5, -KEY_LEFTALT}, "65"},
        KeyCase{"AltNumberEndedByAnotherKey", {KEY_LEFTALT, KEY_KP6, KEY_A, -KEY_LEFTALT}, "0:30"},
        KeyCase{"CtrlAltFunctionKeysSwitch", {KEY_LEFTCTRL, KEY_LEFTALT, KEY_F2, KEY_F12, -KEY_LEFTCTRL, KEY_F2}, "vt2 vt12 0:105"},
        KeyCase{"ReleasesAndLonelyModifiersGiveNothing", {KEY_LEFTSHIFT, -KEY_LEFTSHIFT, -KEY_A, KEY_LEFTMETA}, ""},
        // AltGr puts nothing of its own on a US keyboard's keys: it is the PC's right Alt.
        KeyCase{"AltGrWithNothingOfItsOwnIsAlt", {KEY_RIGHTALT, KEY_A, KEY_F1, KEY_KP6, KEY_KP5, -KEY_RIGHTALT},
                "0:30 0:104 65"},
        KeyCase{"AltPunctuation", {KEY_LEFTALT, KEY_LEFTBRACE, KEY_RIGHTBRACE, KEY_SEMICOLON, KEY_APOSTROPHE, KEY_GRAVE,
                                   KEY_BACKSLASH, KEY_COMMA, KEY_DOT, KEY_SLASH, KEY_MINUS, KEY_EQUAL, KEY_TAB},
                "0:26 0:27 0:39 0:40 0:41 0:43 0:51 0:52 0:53 0:130 0:131 0:165"},
        KeyCase{"AltDigits", {KEY_LEFTALT, KEY_1, KEY_9, KEY_0}, "0:120 0:128 0:129"},
        KeyCase{"TheOtherGreyKeys", {KEY_LEFTALT, KEY_PAGEUP, KEY_LEFT, KEY_RIGHT, KEY_END, KEY_DOWN, KEY_DELETE,
                                     -KEY_LEFTALT, KEY_LEFTCTRL, KEY_INSERT, KEY_DOWN, KEY_RIGHT},
                "0:153 0:155 0:157 0:159 0:160 0:163 0:146 0:145 0:116"},
        KeyCase{"FunctionKeysAlone", {KEY_F1, KEY_F10, KEY_F11, KEY_F12}, "0:59 0:68 0:133 0:134"},
        KeyCase{"ElevenAndTwelveModified", {KEY_LEFTSHIFT, KEY_F11, -KEY_LEFTSHIFT, KEY_LEFTCTRL, KEY_F11, -KEY_LEFTCTRL,
                                            KEY_LEFTALT, KEY_F12}, "0:135 0:137 0:140"},
        KeyCase{"KeysThePcHasNot", {KEY_SYSRQ, KEY_LEFTMETA, KEY_SCROLLLOCK, KEY_F13}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VtKeysTest, TypedCharactersFollowTheLayout) {
  VtLayout german = GermanLayout();
  VtKeyboard keyboard{};
  // The key where a US keyboard has Y types z, and Ctrl and Alt with it are
  // Ctrl+Z and Alt+Z: the letter printed on it.
  EXPECT_EQ(Translate(german, keyboard, {KEY_Y, KEY_LEFTCTRL, KEY_Y, -KEY_LEFTCTRL, KEY_LEFTALT, KEY_Y}), "122 26 0:44");
  // AltGr+Q is @, and AltGr is Alt where it types nothing (Alt+W, Alt+F2);
  // ä and Ä from Unicode entries; the 102nd key.
  EXPECT_EQ(Translate(german, keyboard, {KEY_RIGHTALT, KEY_Q, KEY_W, KEY_F2, -KEY_RIGHTALT}), "64 0:17 0:105");
  EXPECT_EQ(Translate(german, keyboard, {KEY_RIGHTALT, KEY_Q, -KEY_RIGHTALT, KEY_APOSTROPHE, KEY_LEFTSHIFT,
                                         KEY_APOSTROPHE, KEY_102ND}),
            "64 132 142 62");
  // A character with no code page 437 glyph types nothing.
  EXPECT_EQ(Translate(german, keyboard, {KEY_SEMICOLON}), "");
  // Where the layout makes the right Alt an Alt, it is one.
  VtLayout us = UsLayout();
  us.rightAltIsAlt = true;
  EXPECT_EQ(Translate(us, keyboard, {KEY_RIGHTALT, KEY_X}), "0:45");
}

// Ctrl and Alt go with the letter the layout puts on a key: Ctrl+C, the
// break, is the key that types c. Where the layout's letter is none of the
// US keyboard's, they go with the key at that place.
TEST(VtKeysTest, CtrlAndAltFollowTheLettersOfTheLayout) {
  VtLayout dvorak = DvorakLayout();
  EXPECT_EQ(Translate(dvorak, VtKeyboard{}, {KEY_I, KEY_C, KEY_SEMICOLON}), "99 106 115");
  EXPECT_EQ(Translate(dvorak, VtKeyboard{}, {KEY_LEFTCTRL, KEY_C, KEY_SEMICOLON, KEY_SLASH, KEY_I}), "10 19 26 break");
  EXPECT_EQ(Translate(dvorak, VtKeyboard{}, {KEY_LEFTALT, KEY_S, KEY_X, KEY_Q}), "0:24 0:16 0:40");

  VtLayout russian = RussianLayout();
  std::vector<int> letterKeys;
  for (int first : {KEY_Q, KEY_A, KEY_Z}) {
    int last = first == KEY_Q ? KEY_P : first == KEY_A ? KEY_L : KEY_M;
    for (int code = first; code <= last; ++code) letterKeys.push_back(code);
  }
  std::vector<int> withCtrl = {KEY_LEFTCTRL};
  withCtrl.insert(withCtrl.end(), letterKeys.begin(), letterKeys.end());
  EXPECT_EQ(Translate(russian, VtKeyboard{}, withCtrl),
            "17 23 5 18 20 25 21 9 15 16 1 19 4 6 7 8 10 11 12 26 24 break 22 2 14 13");
  std::vector<int> withAlt = {KEY_LEFTALT};
  withAlt.insert(withAlt.end(), letterKeys.begin(), letterKeys.end());
  EXPECT_EQ(Translate(russian, VtKeyboard{}, withAlt),
            "0:16 0:17 0:18 0:19 0:20 0:21 0:22 0:23 0:24 0:25 0:30 0:31 0:32 0:33 0:34 0:35 0:36 0:37 0:38 "
            "0:44 0:45 0:46 0:47 0:48 0:49 0:50");
}

// Modifiers held through a switch back to our console are the kernel's
// word (Ctrl+Alt kept down while Ctrl+Alt+F1 comes back, then F2 goes on):
// each counts until either of its keys is let go; nothing else is held.
TEST(VtKeysTest, ModifiersHeldWhenTheKeyboardIsTakenCountUntilLetGo) {
  struct HeldCase {
    const char* name;
    VtLayout layout;
    unsigned shiftState;
    std::vector<int> steps;
    const char* expected;
  };
  VtLayout us = UsLayout();
  VtLayout usRightAltIsAlt = UsLayout();
  usRightAltIsAlt.rightAltIsAlt = true;
  const HeldCase cases[] = {
      {"CtrlAltSwitchesAndIsNoTyping", us, 1u << KG_CTRL | 1u << KG_ALT, {KEY_F2, -KEY_F2, KEY_O, KEY_MINUS},
       "vt2 0:24 0:130"},
      {"CtrlGoesWithEitherKey", us, 1u << KG_CTRL, {KEY_X, -KEY_RIGHTCTRL, KEY_X}, "24 120"},
      {"ShiftGoesWithEitherKey", us, 1u << KG_SHIFT, {KEY_A, -KEY_LEFTSHIFT, KEY_A}, "65 97"},
      {"OneSideOfShiftOrCtrl", us, 1u << KG_SHIFTR | 1u << KG_CTRLL, {KEY_TAB, -KEY_LEFTCTRL, KEY_TAB}, "0:148 0:15"},
      {"AltBeginsANumber", us, 1u << KG_ALT, {KEY_KP6, KEY_KP5, -KEY_LEFTALT, KEY_X}, "65 120"},
      {"AltGoesOnlyWithTheLeftAlt", us, 1u << KG_ALT, {-KEY_RIGHTALT, KEY_X, -KEY_LEFTALT, KEY_X}, "0:45 120"},
      {"AltGrTypesItsOwn", GermanLayout(), 1u << KG_ALTGR, {KEY_Q, -KEY_RIGHTALT, KEY_Q}, "64 113"},
      {"RightAltAsAltGoesWithIt", usRightAltIsAlt, 1u << KG_ALT, {KEY_X, -KEY_RIGHTALT, KEY_X}, "0:45 120"},
      {"NothingHeld", us, 0, {KEY_F2, KEY_O}, "0:60 111"},
  };
  for (const HeldCase& c : cases) {
    VtKeyboard keyboard{};
    keyboard.numLock = true;
    keyboard.leftCtrl = keyboard.leftAlt = true;  // held when we were left: let go elsewhere
    ResetVtKeyboard(keyboard, c.shiftState);
    EXPECT_TRUE(keyboard.numLock) << c.name;
    EXPECT_EQ(Translate(c.layout, keyboard, c.steps), c.expected) << c.name;
  }
}

// A dead key types nothing itself; the next character takes its accent
// where the keymap's table has the pair, else the accent comes first.
TEST(VtKeysTest, DeadKeysPutTheirAccentOnTheNextCharacter) {
  const KeyCase cases[] = {
      {"AcuteE", {KEY_EQUAL, -KEY_EQUAL, KEY_E}, "130"},                           // é
      {"GraveA", {KEY_LEFTSHIFT, KEY_EQUAL, -KEY_LEFTSHIFT, KEY_A}, "133"},        // à
      {"AcuteCapitalE", {KEY_EQUAL, KEY_LEFTSHIFT, KEY_E}, "144"},                 // É
      {"CircumflexO", {KEY_GRAVE, KEY_O}, "147"},                                  // ô
      {"NoPairTypesBoth", {KEY_GRAVE, KEY_X}, "94 120"},                           // ^x
      {"SpaceTypesTheAccent", {KEY_EQUAL, KEY_SPACE, KEY_A}, "39 97"},
      {"TwiceTypesTheAccent", {KEY_GRAVE, KEY_GRAVE, KEY_O}, "94 111"},
      {"AnotherDeadKeyReplacesIt", {KEY_EQUAL, KEY_GRAVE, KEY_O}, "147"},
      {"AGreyKeyForgetsIt", {KEY_EQUAL, KEY_LEFT, KEY_E}, "0:75 101"},
      {"CtrlForgetsIt", {KEY_EQUAL, KEY_LEFTCTRL, KEY_E, -KEY_LEFTCTRL, KEY_E}, "5 101"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Translate(GermanLayout(), VtKeyboard{}, c.steps), c.expected) << c.name;
  }
}

TEST(VtKeysTest, KeymapEntriesTypeTheirCharacters) {
  struct EntryCase {
    uint16_t entry;
    char32_t character;
  };
  const EntryCase cases[] = {
      {Latin('a'), U'a'},      {Letter('Q'), U'Q'},     {Latin(static_cast<char>(0xE9)), U'é'},
      {Unicode(U'ä'), U'ä'},   {Unicode(U'☺'), U'☺'},  {Unicode(U'─'), U'─'},
      {static_cast<uint16_t>(K(KT_FN, 0)), 0},      {static_cast<uint16_t>(K(KT_DEAD, 2)), 0},
      {static_cast<uint16_t>(K(KT_SPEC, 0)), 0},    {static_cast<uint16_t>(K(KT_SHIFT, KG_ALTGR)), 0},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(CharacterOfKeymapEntry(c.entry), c.character) << "entry " << std::hex << c.entry;
  }
}

TEST(VtKeysTest, KeyCodesComeInOneOrThreeBytes) {
  struct CodeCase {
    std::vector<uint8_t> bytes;
    size_t length;
    int code;
    bool pressed;
  };
  const CodeCase cases[] = {
      {{0x1E, 0x9E}, 1, 30, true},  {{0x9E}, 1, 30, false},   {{0x00, 0x81, 0x11}, 3, 145, true},
      {{0x80, 0x83, 0x1A}, 3, 410, false}, {{0x00, 0x81}, 0, -1, false}, {{}, 0, -1, false},
  };
  for (const CodeCase& c : cases) {
    int code = -1;
    bool pressed = false;
    size_t length = NextVtKeyCode(c.bytes, code, pressed);
    EXPECT_EQ(length, c.length);
    if (length == 0) continue;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(pressed, c.pressed);
  }
}

// ---- The keymap's function key strings, where key codes are refused ----

struct FunctionKeymap {
  std::vector<ConsoleKeyEntry> entries;
  std::vector<std::string> strings;  // by function number
};

FunctionKeymap* currentKeymap;

const char* KeymapString(int function) {
  if (function >= static_cast<int>(currentKeymap->strings.size())) return nullptr;
  const std::string& text = currentKeymap->strings[function];
  return text.empty() ? nullptr : text.c_str();
}

// The function strings both maps share: F1-F5 the console's own, F6-F20 as
// xterm numbers them.
std::vector<std::string> ConsoleFunctionStrings() {
  return {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E", "\x1b[17~", "\x1b[18~", "\x1b[19~",
          "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[25~", "\x1b[26~", "\x1b[28~", "\x1b[29~",
          "\x1b[31~", "\x1b[32~", "\x1b[33~", "\x1b[34~"};
}

ConsoleKeyEntry Entry(PcKey key, uint8_t modifiers, int function) {
  return {{key, modifiers}, static_cast<uint16_t>(K(KT_FN, function))};
}

PcKey F(int n) { return static_cast<PcKey>(static_cast<int>(PcKey::kF1) + n - 1); }

// F1-F12 alone, and with Shift as the map at hand has it.
FunctionKeymap Keymap(int shiftedFirst, int shiftedCount) {
  FunctionKeymap keymap{{}, ConsoleFunctionStrings()};
  for (int n = 1; n <= 12; ++n) keymap.entries.push_back(Entry(F(n), 0, n - 1));
  for (int n = 1; n <= shiftedCount; ++n) keymap.entries.push_back(Entry(F(n), kModShift, shiftedFirst + n - 1));
  // Alt with the F-keys switches consoles: no string to read.
  keymap.entries.push_back({{F(1), kModAlt}, static_cast<uint16_t>(K(KT_CONS, 0))});
  return keymap;
}

std::string Decoded(const std::string& bytes, KeyDecoder& decoder) {
  DecodeResult r = DecodeAlone(bytes, decoder);
  if (r.kind != DecodeKind::kKey) return "no key";
  return std::to_string(r.given.key.character) + ":" + std::to_string(r.given.key.scanCode);
}

TEST(ConsoleKeymapTest, ShiftF1IsShiftF1UnderEitherMap) {
  // The kernel's map: Shift+F1-F10 send F11-F20's strings; F11 alone keeps
  // its own, so CSI 23~ reads as F11.
  FunctionKeymap kernel = Keymap(10, 10);
  // console-setup's: Shift+F1-F12 send F13-F24 (F21-F24 have no string here).
  FunctionKeymap consoleSetup = Keymap(12, 12);
  struct MapCase {
    FunctionKeymap* keymap;
    const char* bytes;
    const char* key;
  };
  const MapCase cases[] = {
      {&kernel, "\x1b[23~", "0:133"},       {&kernel, "\x1b[25~", "0:86"},  // Shift+F3
      {&kernel, "\x1b[34~", "0:93"},        {&kernel, "\x1b[[A", "0:59"},
      {&consoleSetup, "\x1b[25~", "0:84"},  {&consoleSetup, "\x1b[26~", "0:85"},
      {&consoleSetup, "\x1b[28~", "0:86"},  {&consoleSetup, "\x1b[34~", "0:91"},
      {&consoleSetup, "\x1b[23~", "0:133"}, {&consoleSetup, "\x1b[24~", "0:134"},
  };
  for (const MapCase& c : cases) {
    currentKeymap = c.keymap;
    KeyDecoder decoder = DescribedDecoder("linux");
    AddConsoleKeyStrings(decoder, c.keymap->entries, KeymapString);
    EXPECT_TRUE(decoder.consoleKeyStrings);
    EXPECT_EQ(Decoded(c.bytes, decoder), c.key) << (c.keymap == &kernel ? "kernel map " : "console-setup map ")
                                                << c.bytes + 1;
  }
}

TEST(ConsoleKeymapTest, AMapWithoutFunctionStringsLeavesTheDecoderAsItWas) {
  FunctionKeymap empty{{Entry(F(1), 0, 0)}, {}};
  currentKeymap = &empty;
  KeyDecoder decoder = DescribedDecoder("linux");
  size_t before = decoder.keyStrings.size();
  AddConsoleKeyStrings(decoder, empty.entries, KeymapString);
  EXPECT_FALSE(decoder.consoleKeyStrings);
  EXPECT_EQ(decoder.keyStrings.size(), before);
  EXPECT_EQ(Decoded("\x1b[23~", decoder), "0:133");
  EXPECT_EQ(Decoded("\x1b[25~", decoder), "0:86");
}

}  // namespace
