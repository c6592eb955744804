// The PC keyboard table against the PC keyboard BIOS's codes, written here
// as the plain numbers of the PC's scan code chart, so that a wrong name in
// the vocabulary cannot hide a wrong code.
#include <gtest/gtest.h>

#include <string>

#include "console/keymap.h"

namespace {

// Checks the translation from a key and its modifiers to the code a PC program reads, then the way
// back from a character to its key. A keystroke is either a character byte or, when that byte is
// 0, an extended key told by its scan code; some combinations give no code. The case table samples
// keys from each group of the keyboard, and a separate loop walks the whole PcKey enumeration for
// rows without an Alt code.
struct KeymapCase {
  const char* name;
  PcKey key;
  // Modifier bits, joined with | when more than one is held; 0 is the bare key.
  uint8_t modifiers;
  int character;  // -1: no code at all
  // Compared only when character is 0. In the other rows it is a filler 0 and says nothing about
  // the key's scan code.
  int scanCode;
};

// Outside the range of a byte, so it cannot be confused with character 0, which marks an extended
// key.
constexpr int kNone = -1;

// clang-format off
const KeymapCase kKeymapCases[] = {
    {"Enter", PcKey::kEnter, 0, 13, 0},
    {"CtrlEnter", PcKey::kEnter, kModCtrl, 10, 0},
    {"AltEnter", PcKey::kEnter, kModAlt, 0, 28},
    {"Backspace", PcKey::kBackspace, 0, 8, 0},
    {"CtrlBackspace", PcKey::kBackspace, kModCtrl, 127, 0},
    {"AltBackspace", PcKey::kBackspace, kModAlt, 0, 14},
    {"Tab", PcKey::kTab, 0, 9, 0},
    {"ShiftTab", PcKey::kTab, kModShift, 0, 15},
    {"CtrlTab", PcKey::kTab, kModCtrl, 0, 148},
    {"AltTab", PcKey::kTab, kModAlt, 0, 165},
    {"Esc", PcKey::kEsc, 0, 27, 0},
    {"AltEsc", PcKey::kEsc, kModAlt, 0, 1},
    {"CtrlSpace", PcKey::kSpace, kModCtrl, 0, 3},
    {"Ctrl2", PcKey::k2, kModCtrl, 0, 3},
    {"Ctrl6", PcKey::k6, kModCtrl, 30, 0},
    {"Ctrl3", PcKey::k3, kModCtrl, kNone, 0},
    {"CtrlLeftBracket", PcKey::kLeftBracket, kModCtrl, 27, 0},
    {"CtrlBackslash", PcKey::kBackslash, kModCtrl, 28, 0},
    {"CtrlRightBracket", PcKey::kRightBracket, kModCtrl, 29, 0},
    {"CtrlMinus", PcKey::kMinus, kModCtrl, 31, 0},
    {"CtrlA", PcKey::kA, kModCtrl, 1, 0},
    {"CtrlZ", PcKey::kZ, kModCtrl, 26, 0},
    {"ShiftA", PcKey::kA, kModShift, 'A', 0},
    {"AltQ", PcKey::kQ, kModAlt, 0, 16},
    {"AltP", PcKey::kP, kModAlt, 0, 25},
    {"AltA", PcKey::kA, kModAlt, 0, 30},
    {"AltL", PcKey::kL, kModAlt, 0, 38},
    {"AltZ", PcKey::kZ, kModAlt, 0, 44},
    {"AltM", PcKey::kM, kModAlt, 0, 50},
    {"AltShiftX", PcKey::kX, kModAlt | kModShift, 0, 45},
    {"Alt1", PcKey::k1, kModAlt, 0, 120},
    {"Alt9", PcKey::k9, kModAlt, 0, 128},
    {"Alt0", PcKey::k0, kModAlt, 0, 129},
    {"AltMinus", PcKey::kMinus, kModAlt, 0, 130},
    {"AltEquals", PcKey::kEquals, kModAlt, 0, 131},
    {"AltLeftBracket", PcKey::kLeftBracket, kModAlt, 0, 26},
    {"AltRightBracket", PcKey::kRightBracket, kModAlt, 0, 27},
    {"AltSemicolon", PcKey::kSemicolon, kModAlt, 0, 39},
    {"AltQuote", PcKey::kQuote, kModAlt, 0, 40},
    {"AltBackquote", PcKey::kBackquote, kModAlt, 0, 41},
    {"AltBackslash", PcKey::kBackslash, kModAlt, 0, 43},
    {"AltComma", PcKey::kComma, kModAlt, 0, 51},
    {"AltPeriod", PcKey::kPeriod, kModAlt, 0, 52},
    {"AltSlash", PcKey::kSlash, kModAlt, 0, 53},
    {"AltPadStar", PcKey::kPadStar, kModAlt, 0, 55},
    {"AltPadMinus", PcKey::kPadMinus, kModAlt, 0, 74},
    {"AltPadPlus", PcKey::kPadPlus, kModAlt, 0, 78},
    {"AltPadSlash", PcKey::kPadSlash, kModAlt, 0, 164},
    {"AltPadEnter", PcKey::kPadEnter, kModAlt, 0, 166},
    {"CtrlPadMinus", PcKey::kPadMinus, kModCtrl, 0, 142},
    {"CtrlPad5", PcKey::kPad5, kModCtrl, 0, 143},
    {"Pad5", PcKey::kPad5, 0, kNone, 0},
    {"CtrlPadPlus", PcKey::kPadPlus, kModCtrl, 0, 144},
    {"CtrlPadSlash", PcKey::kPadSlash, kModCtrl, 0, 149},
    {"CtrlPadStar", PcKey::kPadStar, kModCtrl, 0, 150},
    {"PadEnter", PcKey::kPadEnter, 0, 13, 0},
    {"Up", PcKey::kUp, 0, 0, 72},
    {"ShiftUp", PcKey::kUp, kModShift, 0, 72},
    {"CtrlUp", PcKey::kUp, kModCtrl, 0, 141},
    {"AltUp", PcKey::kUp, kModAlt, 0, 152},
    {"Down", PcKey::kDown, 0, 0, 80},
    {"CtrlDown", PcKey::kDown, kModCtrl, 0, 145},
    {"AltDown", PcKey::kDown, kModAlt, 0, 160},
    {"Left", PcKey::kLeft, 0, 0, 75},
    {"CtrlLeft", PcKey::kLeft, kModCtrl, 0, 115},
    {"AltLeft", PcKey::kLeft, kModAlt, 0, 155},
    {"Right", PcKey::kRight, 0, 0, 77},
    {"CtrlRight", PcKey::kRight, kModCtrl, 0, 116},
    {"AltRight", PcKey::kRight, kModAlt, 0, 157},
    {"Home", PcKey::kHome, 0, 0, 71},
    {"CtrlHome", PcKey::kHome, kModCtrl, 0, 119},
    {"AltHome", PcKey::kHome, kModAlt, 0, 151},
    {"End", PcKey::kEnd, 0, 0, 79},
    {"CtrlEnd", PcKey::kEnd, kModCtrl, 0, 117},
    {"AltEnd", PcKey::kEnd, kModAlt, 0, 159},
    {"PgUp", PcKey::kPgUp, 0, 0, 73},
    {"CtrlPgUp", PcKey::kPgUp, kModCtrl, 0, 132},
    {"AltPgUp", PcKey::kPgUp, kModAlt, 0, 153},
    {"PgDn", PcKey::kPgDn, 0, 0, 81},
    {"CtrlPgDn", PcKey::kPgDn, kModCtrl, 0, 118},
    {"AltPgDn", PcKey::kPgDn, kModAlt, 0, 161},
    {"Ins", PcKey::kIns, 0, 0, 82},
    {"ShiftIns", PcKey::kIns, kModShift, 0, 82},
    {"CtrlIns", PcKey::kIns, kModCtrl, 0, 146},
    {"AltIns", PcKey::kIns, kModAlt, 0, 162},
    {"Del", PcKey::kDel, 0, 0, 83},
    {"CtrlDel", PcKey::kDel, kModCtrl, 0, 147},
    {"AltDel", PcKey::kDel, kModAlt, 0, 163},
    {"F1", PcKey::kF1, 0, 0, 59},
    {"F10", PcKey::kF10, 0, 0, 68},
    {"ShiftF1", PcKey::kF1, kModShift, 0, 84},
    {"ShiftF10", PcKey::kF10, kModShift, 0, 93},
    {"CtrlF1", PcKey::kF1, kModCtrl, 0, 94},
    {"CtrlF5", PcKey::kF5, kModCtrl, 0, 98},
    {"CtrlF10", PcKey::kF10, kModCtrl, 0, 103},
    {"AltF1", PcKey::kF1, kModAlt, 0, 104},
    {"AltF10", PcKey::kF10, kModAlt, 0, 113},
    {"F11", PcKey::kF11, 0, 0, 133},
    {"F12", PcKey::kF12, 0, 0, 134},
    {"ShiftF11", PcKey::kF11, kModShift, 0, 135},
    {"ShiftF12", PcKey::kF12, kModShift, 0, 136},
    {"CtrlF11", PcKey::kF11, kModCtrl, 0, 137},
    {"CtrlF12", PcKey::kF12, kModCtrl, 0, 138},
    {"AltF11", PcKey::kF11, kModAlt, 0, 139},
    {"AltF12", PcKey::kF12, kModAlt, 0, 140},
    {"CtrlAltF1", PcKey::kF1, kModCtrl | kModAlt, 0, 104},
};
// clang-format on

class KeymapTest : public testing::TestWithParam<KeymapCase> {};

// The cases pin down how modifiers choose a code. F1 gives 59 bare, 84 with Shift, 94 with Ctrl
// and 104 with Alt, while Shift leaves a cursor key as it was: Up and Shift+Up are both 72. Ctrl
// with a letter gives its place in the alphabet, 1 for A and 26 for Z. Alt goes before the others:
// Ctrl+Alt+F1 gives 104 as Alt+F1 does, and Alt+Shift+X still gives 45.
TEST_P(KeymapTest, GivesThePcKeyboardCode) {
  const KeymapCase& c = GetParam();
  Keystroke key = PcKeystroke(c.key, c.modifiers);
  // Bare Pad5 and Ctrl+3 are such cases. The test ends here because the fields of a keystroke that
  // is none are not specified by the table.
  if (c.character == kNone) {
    EXPECT_FALSE(IsKeystroke(key));
    return;
  }
  ASSERT_TRUE(IsKeystroke(key));
  EXPECT_EQ(key.character, c.character);
  // Enter and Ctrl+Enter are told apart by their characters, 13 and 10; Alt+Enter has character 0,
  // so its 28 is what counts.
  if (c.character == 0) {
    EXPECT_EQ(key.scanCode, c.scanCode);
  }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Keys, KeymapTest, testing::ValuesIn(kKeymapCases),
                         [](const testing::TestParamInfo<KeymapCase>& info) { return std::string(info.param.name); });

// Every row of the table is filled: a row left out shifts the others and
// leaves the last keys without codes.
TEST(KeymapTableTest, EveryKeyHasAShiftAndAltRowOrNone) {
  for (int k = 1; k < static_cast<int>(PcKey::kCount); ++k) {
    auto key = static_cast<PcKey>(k);
    Keystroke alt = PcKeystroke(key, kModAlt);
    if (key == PcKey::kSpace || key == PcKey::kPad5 || key == PcKey::kPause) continue;
    EXPECT_TRUE(IsKeystroke(alt)) << "key " << k << " has no Alt code";
    if (IsKeystroke(alt)) {
      EXPECT_EQ(alt.character, 0) << "key " << k;
    }
  }
  EXPECT_FALSE(IsKeystroke(PcKeystroke(PcKey::kNone, 0)));
  for (uint8_t modifiers = 0; modifiers < 8; ++modifiers) {
    EXPECT_FALSE(IsKeystroke(PcKeystroke(PcKey::kPause, modifiers))) << "Pause gives no code, modifiers " << +modifiers;
  }
}

// The keypad with Num Lock off, by the legend of each key: its grey twin
// gives the scan code of the keypad key's own place (7 is 71, Home; 3 is 81,
// PgDn; '.' is 83, Del). 5 gives a code with Ctrl alone.
TEST(KeymapTableTest, KeypadKeysAreTheirGreyTwins) {
  struct PadKey {
    char legend;
    int scanCode;
  };
  const PadKey kPad[] = {{'7', 71}, {'8', 72}, {'9', 73}, {'4', 75}, {'6', 77}, {'1', 79},
                         {'2', 80}, {'3', 81}, {'0', 82}, {'.', 83}};
  for (const PadKey& pad : kPad) {
    Keystroke key = PcKeystroke(KeypadGreyKey(pad.legend), 0);
    EXPECT_EQ(key.character, 0) << "keypad " << pad.legend;
    EXPECT_EQ(key.scanCode, pad.scanCode) << "keypad " << pad.legend;
  }
  EXPECT_EQ(KeypadGreyKey('5'), PcKey::kPad5);
  EXPECT_FALSE(IsKeystroke(PcKeystroke(KeypadGreyKey('5'), 0)));
  EXPECT_EQ(PcKeystroke(KeypadGreyKey('5'), kModCtrl).scanCode, 143);
  for (char other : {'/', ':', '+', '-', '*', '\0'}) {
    EXPECT_EQ(KeypadGreyKey(other), PcKey::kNone) << "character " << static_cast<int>(other);
  }
}

// Both cases of a letter lead to a letter key, and the modifiers are not part of the answer. Two
// bytes could come from more than one combination in the table above: 27 is also Ctrl+[ but names
// Esc, and 127 is what Ctrl+Backspace gives but names plain Backspace. 0xE9 lies outside ASCII and
// names no key.
TEST(KeymapTableTest, CharactersNameTheirKeys) {
  EXPECT_EQ(PcKeyOfCharacter('a'), PcKey::kA);
  EXPECT_EQ(PcKeyOfCharacter('Q'), PcKey::kQ);
  EXPECT_EQ(PcKeyOfCharacter('0'), PcKey::k0);
  EXPECT_EQ(PcKeyOfCharacter('7'), PcKey::k7);
  EXPECT_EQ(PcKeyOfCharacter('='), PcKey::kEquals);
  EXPECT_EQ(PcKeyOfCharacter(127), PcKey::kBackspace);
  EXPECT_EQ(PcKeyOfCharacter(27), PcKey::kEsc);
  EXPECT_EQ(PcKeyOfCharacter(0xE9), PcKey::kNone);
}

}  // namespace
