// The rest of the PC keyboard through the terminal: one named row per key
// and per form a terminal sends it in (xterm's modifier forms, ESC and the
// key for Alt, kitty's CSI u forms, terminfo strings, the Linux console's
// own keys), each checked against the PC code as the key table gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/terminal.h"
#include "terminal_description.h"

namespace {

constexpr int kBreak = -2;  // the row must decode as Ctrl+Break
constexpr int kDrop = -1;   // the row must be dropped whole

struct FormCase {
  const char* name;
  std::string bytes;
  int character;  // or kBreak, kDrop
  int scanCode;
};

void PrintTo(const FormCase& row, std::ostream* out) { *out << row.name; }

FormCase Ext(const char* name, std::string bytes, int scanCode) { return {name, std::move(bytes), 0, scanCode}; }
FormCase Plain(const char* name, std::string bytes, int character) { return {name, std::move(bytes), character, 0}; }
FormCase Dropped(const char* name, std::string bytes) { return {name, std::move(bytes), kDrop, 0}; }

void ExpectDecodesTo(const FormCase& row, const DecodeResult& r) {
  EXPECT_EQ(r.length, row.bytes.size()) << "the whole form is one key";
  if (row.character == kBreak) {
    EXPECT_EQ(r.kind, DecodeKind::kKey);
    EXPECT_EQ(r.given.kind, KeyResultKind::kBreak);
  } else if (row.character == kDrop) {
    EXPECT_EQ(r.kind, DecodeKind::kDrop);
  } else {
    ASSERT_EQ(r.kind, DecodeKind::kKey);
    ASSERT_EQ(r.given.kind, KeyResultKind::kKeystroke);
    EXPECT_EQ(r.given.key.character, row.character);
    EXPECT_EQ(r.given.key.scanCode, row.scanCode);
  }
}

std::string CaseName(const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; }

// ---- Built-in forms, any terminal ----

// clang-format off
const FormCase kBuiltInForms[] = {
    // xterm's modifier forms: 1 + Shift 1, Alt 2, Ctrl 4.
    Ext("CsiAltUp", "\x1b[1;3A", 152),        Ext("CsiCtrlUp", "\x1b[1;5A", 141),
    Ext("CsiAltDown", "\x1b[1;3B", 160),      Ext("CsiCtrlDown", "\x1b[1;5B", 145),
    Ext("CsiAltLeft", "\x1b[1;3D", 155),      Ext("CsiAltRight", "\x1b[1;3C", 157),
    Ext("CsiAltHome", "\x1b[1;3H", 151),      Ext("CsiAltEnd", "\x1b[1;3F", 159),
    Ext("CsiAltPgUp", "\x1b[5;3~", 153),      Ext("CsiAltPgDn", "\x1b[6;3~", 161),
    Ext("CsiAltIns", "\x1b[2;3~", 162),       Ext("CsiAltDel", "\x1b[3;3~", 163),
    Ext("CsiCtrlIns", "\x1b[2;5~", 146),      Ext("CsiCtrlDel", "\x1b[3;5~", 147),
    Ext("CsiShiftF11", "\x1b[23;2~", 135),    Ext("CsiShiftF12", "\x1b[24;2~", 136),
    Ext("CsiCtrlF11", "\x1b[23;5~", 137),     Ext("CsiCtrlF12", "\x1b[24;5~", 138),
    Ext("CsiAltF11", "\x1b[23;3~", 139),      Ext("CsiAltF12", "\x1b[24;3~", 140),
    Ext("CsiCtrlPad5", "\x1b[1;5E", 143),     Dropped("CsiPad5Alone", "\x1b[E"),
    // With more than one modifier the PC reports the strongest: Alt, Ctrl, Shift.
    Ext("CsiCtrlAltUp", "\x1b[1;7A", 152),    Ext("CsiAltShiftF11", "\x1b[23;4~", 139),
    Ext("CsiCtrlShiftF1", "\x1b[1;6P", 94),   Ext("CsiAltShiftTab", "\x1b[1;3Z", 165),
    // Shift with the grey keys gives the key's own code.
    Ext("CsiShiftUp", "\x1b[1;2A", 72),       Ext("CsiShiftLeft", "\x1b[1;2D", 75),
    Ext("CsiShiftHome", "\x1b[1;2H", 71),     Ext("CsiShiftEnd", "\x1b[1;2F", 79),
    Ext("CsiShiftPgUp", "\x1b[5;2~", 73),     Ext("CsiShiftPgDn", "\x1b[6;2~", 81),
    Ext("CsiShiftIns", "\x1b[2;2~", 82),      Ext("CsiShiftDel", "\x1b[3;2~", 83),
    // The keypad in its application mode.
    Plain("Ss3PadEnter", "\x1bOM", 13),       Plain("Ss3PadStar", "\x1bOj", '*'),
    Ext("Ss3CtrlUp", "\x1bO5A", 141),
    // The keys whose control bytes are their own.
    Plain("CtrlBackslash", "\x1c", 28),       Plain("CtrlRightBracket", "\x1d", 29),
    Plain("Ctrl6", "\x1e", 30),               Plain("CtrlMinus", "\x1f", 31),
    // ESC and the key for Alt.
    Ext("EscAltBackspace", "\x1b\x7f", 14),   Ext("EscAltEsc", "\x1b\x1b", 1),
    Ext("EscAltEnter", "\x1b\r", 28),         Ext("EscAltTab", "\x1b\t", 165),
    Ext("EscAltMinus", "\x1b-", 130),         Ext("EscAltEquals", "\x1b=", 131),
    Ext("EscAltLeftBracket", "\x1b[", 26),    Ext("EscAltRightBracket", "\x1b]", 27),
    Ext("EscAltSemicolon", "\x1b;", 39),      Ext("EscAltQuote", "\x1b'", 40),
    Ext("EscAltBackquote", "\x1b`", 41),      Ext("EscAltBackslash", "\x1b\\", 43),
    Ext("EscAltComma", "\x1b,", 51),          Ext("EscAltPeriod", "\x1b.", 52),
    Ext("EscAltSlash", "\x1b/", 53),          Ext("EscAltPadStar", "\x1b*", 55),
    Ext("EscAltPadPlus", "\x1b+", 78),        Ext("EscAltShiftO", "\x1bO", 24),
    Ext("EscAltShiftP", "\x1bP", 25),         Ext("EscAltShiftX", "\x1bX", 45),
    Ext("EscAltUnderscore", "\x1b_", 130),    Ext("EscAltCaret", "\x1b^", 125),
    Ext("EscAltColon", "\x1b:", 39),          Ext("EscAltBrace", "\x1b{", 26),
    Ext("EscAltCtrlA", "\x1b\x01", 30),       Ext("EscAltCtrlC", "\x1b\x03", 46),
    // ESC and a whole sequence (rxvt, xterm without its modifier forms).
    Ext("EscEscAltUp", "\x1b\x1b[A", 152),    Ext("EscEscAltF1", "\x1b\x1bOP", 104),
    Ext("EscEscAltLeftBracket", "\x1b\x1b[", 26), Ext("EscEscAltShiftO", "\x1b\x1bO", 24),
    Ext("EscEscAltDel", "\x1b\x1b[3~", 163),  Ext("EscEscAltCtrlRight", "\x1b\x1b[1;5C", 157),
    // kitty's CSI u forms; the keys that collide in the legacy forms first.
    Plain("KittyCtrlEnter", "\x1b[13;5u", 10),      Plain("KittyCtrlBackspace", "\x1b[127;5u", 127),
    Ext("KittyCtrlTab", "\x1b[9;5u", 148),          Ext("KittyAltEsc", "\x1b[27;3u", 1),
    Plain("KittyEsc", "\x1b[27u", 27),              Ext("KittyAltEnter", "\x1b[13;3u", 28),
    Ext("KittyAltBackspace", "\x1b[127;3u", 14),    Ext("KittyAltTab", "\x1b[9;3u", 165),
    Ext("KittyShiftTab", "\x1b[9;2u", 15),          Plain("KittyShiftEnter", "\x1b[13;2u", 13),
    Plain("KittyShiftBackspace", "\x1b[127;2u", 8), Plain("KittyCtrlLeftBracket", "\x1b[91;5u", 27),
    Plain("KittyCtrlBackslash", "\x1b[92;5u", 28),  Plain("KittyCtrlRightBracket", "\x1b[93;5u", 29),
    Plain("KittyCtrl6", "\x1b[54;5u", 30),          Plain("KittyCtrlMinus", "\x1b[45;5u", 31),
    Ext("KittyCtrlSpace", "\x1b[32;5u", 3),         Ext("KittyCtrl2", "\x1b[50;5u", 3),
    Ext("KittyAltMinus", "\x1b[45;3u", 130),        Ext("KittyAltEquals", "\x1b[61;3u", 131),
    Ext("KittyAltLeftBracket", "\x1b[91;3u", 26),   Ext("KittyAltRightBracket", "\x1b[93;3u", 27),
    Ext("KittyAltSemicolon", "\x1b[59;3u", 39),     Ext("KittyAltQuote", "\x1b[39;3u", 40),
    Ext("KittyAltBackquote", "\x1b[96;3u", 41),     Ext("KittyAltBackslash", "\x1b[92;3u", 43),
    Ext("KittyAltComma", "\x1b[44;3u", 51),         Ext("KittyAltPeriod", "\x1b[46;3u", 52),
    Ext("KittyAltSlash", "\x1b[47;3u", 53),         Ext("KittyAltShiftX", "\x1b[120;4u", 45),
    Ext("KittyCtrlAltX", "\x1b[120;7u", 45),        Plain("KittyShiftA", "\x1b[97;2u", 'A'),
    Plain("KittyShift1", "\x1b[49;2u", '!'),        Plain("KittyE", "\x1b[233u", 0x82),
    Dropped("KittyAltE", "\x1b[233;3u"),            Dropped("KittyCtrl1", "\x1b[49;5u"),
    // kitty's keypad keys, 57399 on.
    Ext("KittyAltPadStar", "\x1b[57411;3u", 55),    Ext("KittyAltPadMinus", "\x1b[57412;3u", 74),
    Ext("KittyAltPadPlus", "\x1b[57413;3u", 78),    Ext("KittyCtrlPadMinus", "\x1b[57412;5u", 142),
    Ext("KittyCtrlPad5", "\x1b[57427;5u", 143),     Ext("KittyCtrlPadPlus", "\x1b[57413;5u", 144),
    Ext("KittyCtrlPadSlash", "\x1b[57410;5u", 149), Ext("KittyCtrlPadStar", "\x1b[57411;5u", 150),
    Ext("KittyAltPadSlash", "\x1b[57410;3u", 164),  Ext("KittyAltPadEnter", "\x1b[57414;3u", 166),
    Plain("KittyPadEnter", "\x1b[57414u", 13),      Plain("KittyCtrlPadEnter", "\x1b[57414;5u", 10),
    Plain("KittyPadSlash", "\x1b[57410u", '/'),     Plain("KittyPad5Digit", "\x1b[57404u", '5'),
    Plain("KittyPadPoint", "\x1b[57409u", '.'),     Ext("KittyPadUp", "\x1b[57419u", 72),
    Ext("KittyCtrlPadHome", "\x1b[57423;5u", 119),  Dropped("KittyAltPadDigit", "\x1b[57400;3u"),
    Dropped("KittyPad5Alone", "\x1b[57427u"),
    // The lock bits (Caps Lock 64, Num Lock 128) are ignored.
    Plain("KittyCapsLockA", "\x1b[97;65u", 'a'),    Ext("KittyNumLockAltA", "\x1b[97;131u", 30),
    Plain("KittyBothLocksCtrlEnter", "\x1b[13;197u", 10),
    Ext("KittyNumLockCtrlUp", "\x1b[1;133A", 141),
    // Presses and repeats are keys; a key let go is none, Ctrl+C's included.
    Plain("KittyRepeatA", "\x1b[97;1:2u", 'a'),     Dropped("KittyReleaseA", "\x1b[97;1:3u"),
    {"KittyCtrlC", "\x1b[99;5u", kBreak, 0},         {"KittyCtrlCPress", "\x1b[99;5:1u", kBreak, 0},
    Dropped("KittyCtrlCRelease", "\x1b[99;5:3u"),   Dropped("KittySuperA", "\x1b[97;9u"),
    Ext("KittyRepeatCtrlUp", "\x1b[1;5:2A", 141),   Dropped("KittyReleaseCtrlUp", "\x1b[1;5:3A"),
    // xterm's modifyOtherKeys: CSI 27 ; modifier ; code point ~.
    Plain("ModifyOtherKeysCtrlEnter", "\x1b[27;5;13~", 10),
    Ext("ModifyOtherKeysCtrlTab", "\x1b[27;5;9~", 148),
};
// clang-format on

class BuiltInFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(BuiltInFormTest, GivesThePcCode) {
  KeyDecoder decoder;
  ExpectDecodesTo(GetParam(), DecodeAlone(GetParam().bytes, decoder));
}

INSTANTIATE_TEST_SUITE_P(Forms, BuiltInFormTest, ::testing::ValuesIn(kBuiltInForms), CaseName);

// ---- The Linux console ----

// Its default key map: Shift+F3 to Shift+F10 as F13 to F20, Shift+F1 and
// Shift+F2 as F11 and F12 (read as F11 and F12), F1-F5 as CSI [ A-E, and
// Shift+Tab and Alt+Tab alike as ESC HT (read as Shift+Tab).
// clang-format off
const FormCase kLinuxConsoleForms[] = {
    Ext("ShiftF3", "\x1b[25~", 86),  Ext("ShiftF4", "\x1b[26~", 87),  Ext("ShiftF5", "\x1b[28~", 88),
    Ext("ShiftF6", "\x1b[29~", 89),  Ext("ShiftF7", "\x1b[31~", 90),  Ext("ShiftF8", "\x1b[32~", 91),
    Ext("ShiftF9", "\x1b[33~", 92),  Ext("ShiftF10", "\x1b[34~", 93),
    Ext("F11OrShiftF1", "\x1b[23~", 133), Ext("F12OrShiftF2", "\x1b[24~", 134),
    Ext("F1", "\x1b[[A", 59), Ext("F3", "\x1b[[C", 61), Ext("F5", "\x1b[[E", 63),
    Ext("F6", "\x1b[17~", 64), Ext("F10", "\x1b[21~", 68),
    Ext("ShiftTabOrAltTab", "\x1b\t", 15),
    Ext("Home", "\x1b[1~", 71), Ext("End", "\x1b[4~", 79), Dropped("Pad5", "\x1b[G"),
};
// clang-format on


class LinuxConsoleTest : public ::testing::TestWithParam<FormCase> {};

// With its own description loaded, which names F13-F20 by ncurses'
// numbering (kf13 is Shift+F1): the console's key map wins.
TEST_P(LinuxConsoleTest, GivesThePcCodeOfTheKeyPressed) {
  KeyDecoder decoder = DescribedDecoder("linux");
  EXPECT_GE(decoder.keyStrings.size(), 20u) << "the linux description was not loaded";
  ExpectDecodesTo(GetParam(), DecodeAlone(GetParam().bytes, decoder));
}

INSTANTIATE_TEST_SUITE_P(Keys, LinuxConsoleTest, ::testing::ValuesIn(kLinuxConsoleForms), CaseName);

// Without a description to say so, too: the console's key map is fixed.
TEST(LinuxConsoleKeysTest, EscTabIsShiftTabOnTheConsoleAndAltTabElsewhere) {
  KeyDecoder console;
  console.linuxConsole = true;
  EXPECT_EQ(DecodeAlone("\x1b\t", console).given.key.scanCode, 15);
  KeyDecoder elsewhere;
  EXPECT_EQ(DecodeAlone("\x1b\t", elsewhere).given.key.scanCode, 165);
}

// ---- Terminfo ----

// rxvt-unicode sends its modified keys in forms of its own, which only its
// description names: each capability decodes to the key ncurses says.
struct DescribedCase {
  const char* capName;
  int scanCode;
};

void PrintTo(const DescribedCase& row, std::ostream* out) { *out << row.capName; }

// clang-format off
const DescribedCase kRxvtKeys[] = {
    {"kUP5", 141}, {"kDN5", 145}, {"kLFT5", 115}, {"kRIT5", 116}, {"kIC5", 146}, {"kDC5", 147},
    {"kHOM5", 119}, {"kEND5", 117}, {"kPRV5", 132}, {"kNXT5", 118},
    {"kUP", 72}, {"kDN", 80}, {"kLFT", 75}, {"kRIT", 77}, {"kDC", 83}, {"kIC", 82},
    {"kHOM", 71}, {"kEND", 79}, {"kPRV", 73}, {"kNXT", 81}, {"kDC6", 147},
};
// clang-format on

class DescribedKeyTest : public ::testing::TestWithParam<DescribedCase> {};

TEST_P(DescribedKeyTest, RxvtsOwnFormGivesThePcCode) {
  KeyDecoder decoder = DescribedDecoder("rxvt-unicode");
  const char* value = LookupString(GetParam().capName);
  ASSERT_NE(value, nullptr) << "rxvt-unicode names no " << GetParam().capName;
  DecodeResult r = DecodeAlone(value, decoder);
  ASSERT_EQ(r.kind, DecodeKind::kKey);
  EXPECT_EQ(r.length, std::string(value).size());
  EXPECT_EQ(r.given.key.character, 0);
  EXPECT_EQ(r.given.key.scanCode, GetParam().scanCode);
}

INSTANTIATE_TEST_SUITE_P(RxvtUnicode, DescribedKeyTest, ::testing::ValuesIn(kRxvtKeys),
                         [](const auto& info) { return std::string(info.param.capName); });

// rxvt's Shift+Del ends in an intermediate byte, "CSI 3 $": it is a key at
// once, and a DECRQM answer that begins alike still waits for its end.
TEST(DescribedKeysTest, AKeyEndingLikeAPartialSequenceIsTakenOnlyWhole) {
  KeyDecoder decoder = DescribedDecoder("rxvt-unicode");
  DecodeResult r = DecodeNextKey(Bytes("\x1b[3$"), 0, 0, decoder);
  ASSERT_EQ(r.kind, DecodeKind::kKey);
  EXPECT_EQ(r.given.key.scanCode, 83);
  r = DecodeNextKey(Bytes("\x1b[?2026;2$"), 0, 0, decoder);
  EXPECT_EQ(r.kind, DecodeKind::kNeedMore);
}

}  // namespace
