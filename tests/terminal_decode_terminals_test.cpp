// What nine terminals send for the keys, as measured on each with its own
// TERM and defaults (no keypad-transmit mode, xterm's Alt setting on): one
// named row per terminal and form, decoded as the terminal backend decodes
// it there, with that TERM's description loaded. Keys a terminal keeps for
// itself, or sends as another key's bytes, have no row for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/terminal/terminal.h"
#include "terminal_description.h"

namespace {

struct Form {
  const char* key;
  std::string bytes;
  int character;
  int scanCode;
};

Form Ext(const char* key, std::string bytes, int scanCode) { return {key, std::move(bytes), 0, scanCode}; }
Form Plain(const char* key, std::string bytes, int character) { return {key, std::move(bytes), character, 0}; }

// clang-format off
// The forms xterm sends, which most of the others share.
const std::vector<Form> kXtermForms = {
    Plain("CtrlBackslash", "\x1c", 28),     Plain("CtrlRightBracket", "\x1d", 29),
    Plain("Ctrl6", "\x1e", 30),             Ext("AltEsc", "\x1b\x1b", 1),
    Ext("AltBackspace", "\x1b\x7f", 14),    Ext("AltLeftBracket", "\x1b[", 26),
    Ext("AltRightBracket", "\x1b]", 27),    Ext("AltSemicolon", "\x1b;", 39),
    Ext("AltQuote", "\x1b'", 40),           Ext("AltBackquote", "\x1b`", 41),
    Ext("AltBackslash", "\x1b\\", 43),      Ext("AltComma", "\x1b,", 51),
    Ext("AltPeriod", "\x1b.", 52),          Ext("AltSlash", "\x1b/", 53),
    Ext("AltMinus", "\x1b-", 130),          Ext("AltEquals", "\x1b=", 131),
    Ext("F1", "\x1bOP", 59),                Ext("F5", "\x1b[15~", 63),
    Ext("ShiftF1", "\x1b[1;2P", 84),        Ext("ShiftF3", "\x1b[1;2R", 86),
    Ext("ShiftF10", "\x1b[21;2~", 93),      Ext("CtrlF1", "\x1b[1;5P", 94),
    Ext("CtrlF10", "\x1b[21;5~", 103),      Ext("AltF1", "\x1b[1;3P", 104),
    Ext("AltF10", "\x1b[21;3~", 113),
    Ext("F11", "\x1b[23~", 133),            Ext("F12", "\x1b[24~", 134),
    Ext("ShiftF11", "\x1b[23;2~", 135),     Ext("ShiftF12", "\x1b[24;2~", 136),
    Ext("CtrlF11", "\x1b[23;5~", 137),      Ext("CtrlF12", "\x1b[24;5~", 138),
    Ext("AltF11", "\x1b[23;3~", 139),       Ext("AltF12", "\x1b[24;3~", 140),
    Ext("Ins", "\x1b[2~", 82),              Ext("Del", "\x1b[3~", 83),
    Ext("Home", "\x1b[H", 71),              Ext("End", "\x1b[F", 79),
    Ext("CtrlLeft", "\x1b[1;5D", 115),      Ext("CtrlRight", "\x1b[1;5C", 116),
    Ext("CtrlEnd", "\x1b[1;5F", 117),       Ext("CtrlPgDn", "\x1b[6;5~", 118),
    Ext("CtrlHome", "\x1b[1;5H", 119),      Ext("CtrlPgUp", "\x1b[5;5~", 132),
    Ext("CtrlUp", "\x1b[1;5A", 141),        Ext("CtrlDown", "\x1b[1;5B", 145),
    Ext("CtrlPad5", "\x1b[1;5E", 143),
    Ext("CtrlIns", "\x1b[2;5~", 146),       Ext("CtrlDel", "\x1b[3;5~", 147),
    Ext("AltHome", "\x1b[1;3H", 151),       Ext("AltUp", "\x1b[1;3A", 152),
    Ext("AltPgUp", "\x1b[5;3~", 153),       Ext("AltLeft", "\x1b[1;3D", 155),
    Ext("AltRight", "\x1b[1;3C", 157),      Ext("AltEnd", "\x1b[1;3F", 159),
    Ext("AltDown", "\x1b[1;3B", 160),       Ext("AltPgDn", "\x1b[6;3~", 161),
    Ext("AltIns", "\x1b[2;3~", 162),        Ext("AltDel", "\x1b[3;3~", 163),
    Ext("AltTab", "\x1b\t", 165),
};

// Alt with Enter, and with the keypad's * and +, as ESC and the character
// (xterm keeps Alt+Enter, and it and VTE send the keypad's plain).
const std::vector<Form> kAltEnterForm = {Ext("AltEnter", "\x1b\r", 28)};
const std::vector<Form> kAltKeypadForms = {Ext("AltPadStar", "\x1b*", 55), Ext("AltPadPlus", "\x1b+", 78)};

// rxvt-unicode: modifiers in the final byte, Alt as ESC before the key.
const std::vector<Form> kRxvtForms = {
    Plain("CtrlMinus", "\x1f", 31),
    Ext("ShiftF3", "\x1b[25~", 86),     Ext("ShiftF4", "\x1b[26~", 87),     Ext("ShiftF5", "\x1b[28~", 88),
    Ext("ShiftF6", "\x1b[29~", 89),     Ext("ShiftF7", "\x1b[31~", 90),     Ext("ShiftF8", "\x1b[32~", 91),
    Ext("ShiftF9", "\x1b[33~", 92),     Ext("ShiftF10", "\x1b[34~", 93),
    Ext("ShiftF11", "\x1b[23$", 135),   Ext("ShiftF12", "\x1b[24$", 136),
    Ext("CtrlF1", "\x1b[11^", 94),      Ext("CtrlF2", "\x1b[12^", 95),      Ext("CtrlF3", "\x1b[13^", 96),
    Ext("CtrlF4", "\x1b[14^", 97),      Ext("CtrlF5", "\x1b[15^", 98),      Ext("CtrlF6", "\x1b[17^", 99),
    Ext("CtrlF7", "\x1b[18^", 100),     Ext("CtrlF8", "\x1b[19^", 101),     Ext("CtrlF9", "\x1b[20^", 102),
    Ext("CtrlF10", "\x1b[21^", 103),    Ext("CtrlF11", "\x1b[23^", 137),    Ext("CtrlF12", "\x1b[24^", 138),
    Ext("AltF1", "\x1b\x1b[11~", 104),  Ext("AltF10", "\x1b\x1b[21~", 113),
    Ext("AltF11", "\x1b\x1b[23~", 139), Ext("AltF12", "\x1b\x1b[24~", 140),
    Ext("F1", "\x1b[11~", 59),          Ext("Home", "\x1b[7~", 71),         Ext("End", "\x1b[8~", 79),
    Ext("Ins", "\x1b[2~", 82),          Ext("Del", "\x1b[3~", 83),
    Ext("CtrlLeft", "\x1bOd", 115),     Ext("CtrlRight", "\x1bOc", 116),
    Ext("CtrlEnd", "\x1b[8^", 117),     Ext("CtrlPgDn", "\x1b[6^", 118),
    Ext("CtrlHome", "\x1b[7^", 119),    Ext("CtrlPgUp", "\x1b[5^", 132),
    Ext("CtrlUp", "\x1bOa", 141),       Ext("CtrlDown", "\x1bOb", 145),
    Ext("CtrlIns", "\x1b[2^", 146),     Ext("CtrlDel", "\x1b[3^", 147),
    Ext("ShiftDel", "\x1b[3$", 83),     Ext("CtrlShiftDel", "\x1b[3@", 147),
    Ext("AltHome", "\x1b\x1b[7~", 151), Ext("AltUp", "\x1b\x1b[A", 152),
    Ext("AltPgUp", "\x1b\x1b[5~", 153), Ext("AltLeft", "\x1b\x1b[D", 155),
    Ext("AltRight", "\x1b\x1b[C", 157), Ext("AltEnd", "\x1b\x1b[8~", 159),
    Ext("AltDown", "\x1b\x1b[B", 160),  Ext("AltPgDn", "\x1b\x1b[6~", 161),
    Ext("AltIns", "\x1b\x1b[2~", 162),  Ext("AltDel", "\x1b\x1b[3~", 163),
    Ext("AltCtrlF1", "\x1b\x1b[11^", 104),
};

// st outside its keypad mode: the editing keys as the sequences that would
// edit its screen.
const std::vector<Form> kStForms = {
    Ext("Ins", "\x1b[4h", 82),          Ext("Del", "\x1b[P", 83),
    Ext("ShiftIns", "\x1b[4l", 82),     Ext("ShiftDel", "\x1b[2K", 83),
    Ext("CtrlIns", "\x1b[L", 146),      Ext("CtrlDel", "\x1b[M", 147),
    Ext("ShiftHome", "\x1b[2J", 71),    Ext("ShiftEnd", "\x1b[K", 79),
    Ext("CtrlEnd", "\x1b[J", 117),      Ext("End", "\x1b[4~", 79),
};

// mlterm: Alt with the function and grey keys as ESC and xterm's Alt form.
const std::vector<Form> kMltermForms = {
    Ext("AltF1", "\x1b\x1b[1;3P", 104),    Ext("AltF10", "\x1b\x1b[21;3~", 113),
    Ext("AltF11", "\x1b\x1b[23;3~", 139),  Ext("AltF12", "\x1b\x1b[24;3~", 140),
    Ext("AltHome", "\x1b\x1b[1;3H", 151),  Ext("AltUp", "\x1b\x1b[1;3A", 152),
    Ext("AltPgUp", "\x1b\x1b[5;3~", 153),  Ext("AltLeft", "\x1b\x1b[1;3D", 155),
    Ext("AltRight", "\x1b\x1b[1;3C", 157), Ext("AltEnd", "\x1b\x1b[1;3F", 159),
    Ext("AltDown", "\x1b\x1b[1;3B", 160),  Ext("AltPgDn", "\x1b\x1b[6;3~", 161),
    Ext("AltIns", "\x1b\x1b[2;3~", 162),   Ext("AltDel", "\x1b\x1b[3;3~", 163),
};

// Konsole: F1-F4 with modifiers as SS3 and the modifier digit.
const std::vector<Form> kKonsoleForms = {
    Ext("ShiftF2", "\x1bO2Q", 85), Ext("ShiftF3", "\x1bO2R", 86), Ext("ShiftF4", "\x1bO2S", 87),
    Ext("CtrlF1", "\x1bO5P", 94),  Ext("CtrlF4", "\x1bO5S", 97),
    Ext("AltF1", "\x1bO3P", 104),  Ext("AltF4", "\x1bO3S", 107),
};
// clang-format on

struct Terminal {
  const char* name;
  const char* term;
  // rxvt shares only xterm's control bytes and its ESC forms of Alt.
  bool sharesOnlyShortForms;
  std::vector<std::string> notInXtermForm;  // xterm rows it sends otherwise, or not at all
  std::vector<const std::vector<Form>*> own;
};

const Terminal kTerminals[] = {
    {"Xterm", "xterm", false, {}, {}},
    {"Kitty", "xterm-kitty", false, {}, {&kAltEnterForm, &kAltKeypadForms}},
    {"Alacritty", "alacritty", false, {"CtrlPad5"}, {&kAltEnterForm, &kAltKeypadForms}},
    {"Xfce4Terminal", "xterm-256color", false, {"F1", "F11", "ShiftF10", "CtrlIns"}, {&kAltEnterForm}},
    {"GnomeTerminal", "xterm-256color", false, {"F11", "ShiftF10", "CtrlIns"}, {&kAltEnterForm}},
    {"Konsole", "xterm-256color", false, {"ShiftF1", "F11", "CtrlPad5", "ShiftF3", "CtrlF1", "AltF1"},
     {&kAltEnterForm, &kAltKeypadForms, &kKonsoleForms}},
    {"RxvtUnicode", "rxvt-unicode-256color", true, {}, {&kAltEnterForm, &kAltKeypadForms, &kRxvtForms}},
    {"St", "st-256color", false,
     {"CtrlPad5", "AltHome", "AltEnd", "AltPgUp", "AltPgDn", "AltIns", "AltDel", "Ins", "Del", "CtrlIns",
      "CtrlDel", "CtrlEnd", "CtrlHome", "End"},
     {&kAltEnterForm, &kAltKeypadForms, &kStForms}},
    {"Mlterm", "mlterm", false,
     {"ShiftF1", "ShiftF3", "CtrlF1", "AltF1", "AltF10", "AltF11", "AltF12", "AltHome", "AltUp", "AltPgUp",
      "AltLeft", "AltRight", "AltEnd", "AltDown", "AltPgDn", "AltIns", "AltDel"},
     {&kAltEnterForm, &kAltKeypadForms, &kMltermForms}},
};

struct TerminalCase {
  std::string name;
  const char* term;
  Form form;
};

void PrintTo(const TerminalCase& row, std::ostream* out) { *out << row.name; }

// A row of the xterm table for each terminal that sends the key so, then the
// terminal's own forms.
std::vector<TerminalCase> TerminalCases() {
  std::vector<TerminalCase> cases;
  for (const Terminal& terminal : kTerminals) {
    auto add = [&](const Form& form) { cases.push_back({std::string(terminal.name) + "_" + form.key, terminal.term, form}); };
    const std::vector<std::string>& skipped = terminal.notInXtermForm;
    for (const Form& form : kXtermForms) {
      if (terminal.sharesOnlyShortForms && form.bytes.size() > 2) continue;
      if (std::find(skipped.begin(), skipped.end(), form.key) == skipped.end()) add(form);
    }
    for (const std::vector<Form>* forms : terminal.own) {
      for (const Form& form : *forms) add(form);
    }
  }
  return cases;
}

class TerminalFormTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalFormTest, GivesThePcCodeOfTheKeyPressed) {
  const TerminalCase& row = GetParam();
  KeyDecoder decoder = DescribedDecoder(row.term);
  DecodeResult r = DecodeAlone(row.form.bytes, decoder);
  ASSERT_EQ(r.kind, DecodeKind::kKey);
  EXPECT_EQ(r.length, row.form.bytes.size()) << "the whole form is one key";
  EXPECT_EQ(r.given.key.character, row.form.character);
  EXPECT_EQ(r.given.key.scanCode, row.form.scanCode);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalFormTest, ::testing::ValuesIn(TerminalCases()),
                         [](const auto& info) { return info.param.name; });

// st's forms are its own: elsewhere CSI P is kitty's F1, and CSI M begins
// a mouse report that swallows the bytes after it.
TEST(TerminalFormsTest, StsFormsAreReadOnlyWhereTermNamesSt) {
  KeyDecoder xterm = DescribedDecoder("xterm-256color");
  EXPECT_EQ(DecodeAlone("\x1b[P", xterm).given.key.scanCode, 59);
  KeyDecoder st = DescribedDecoder("st-256color");
  std::string ctrlDelThenA = "\x1b[Ma";
  DecodeResult r = DecodeNextKey(Bytes(ctrlDelThenA), 0, 0, st);
  ASSERT_EQ(r.kind, DecodeKind::kKey);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(r.given.key.scanCode, 147);
  KeyDecoder plainSt;
  SetKeyDecoderTerminal(plainSt, "st");
  EXPECT_EQ(DecodeAlone("\x1b[P", plainSt).given.key.scanCode, 83) << "TERM=st without a description";
}

// rxvt's Shift with a numbered key ends on '$', which is no final byte: it
// is a key at once, also with more bytes behind it in the same read, and
// two in a row are two keys.
TEST(TerminalFormsTest, RxvtsShiftFormEndsAtItsDollar) {
  KeyDecoder decoder = DescribedDecoder("rxvt-unicode-256color");
  std::string twoShiftF11sAndA = "\x1b[23$\x1b[23$a";
  size_t at = 0;
  std::vector<int> codes;
  while (at < twoShiftF11sAndA.size()) {
    DecodeResult r = DecodeNextKey(Bytes(twoShiftF11sAndA).subspan(at), 0, 0, decoder);
    ASSERT_EQ(r.kind, DecodeKind::kKey) << "at byte " << at;
    codes.push_back(r.given.key.character != 0 ? r.given.key.character : r.given.key.scanCode);
    at += r.length;
  }
  EXPECT_EQ(codes, (std::vector<int>{135, 135, 'a'}));
}

// The terminal's name decides the readings, whatever the variant.
TEST(TerminalFormsTest, TheReadingsFollowTheTerminalsName) {
  const struct {
    const char* term;
    bool linuxConsole, rxvt, st;
  } names[] = {
      {"linux", true, false, false},          {"linux-16color", true, false, false},
      {"rxvt", false, true, false},           {"rxvt-unicode-256color", false, true, false},
      {"st", false, false, true},             {"st-256color", false, false, true},
      {"stterm-256color", false, false, true}, {"st52", false, false, false},
      {"rxvt+pcfkeys", false, false, false},  {"screen", false, false, false},
      {"xterm-256color", false, false, false}, {nullptr, false, false, false},
  };
  for (const auto& name : names) {
    KeyDecoder decoder;
    SetKeyDecoderTerminal(decoder, name.term);
    std::string term = name.term != nullptr ? name.term : "(unset)";
    EXPECT_EQ(decoder.linuxConsole, name.linuxConsole) << term;
    EXPECT_EQ(decoder.rxvt, name.rxvt) << term;
    EXPECT_EQ(decoder.st, name.st) << term;
  }
}

}  // namespace
