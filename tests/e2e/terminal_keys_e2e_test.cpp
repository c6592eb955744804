// Keys as each terminal sends them, through the whole program: started with
// that terminal's TERM, sent the terminal's bytes (at the pace a slow line
// gives them where it matters), and read off the screen. An extended key
// the editor does not bind is echoed at the cursor as its scan code, which
// makes every such key visible; bound keys show what they do. A key typed
// after an echo goes to the editing cursor, which the echo did not move:
// over the echo's first digit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pty_fixture.h"

namespace {

struct Piece {
  int afterMs;  // sent this long after the piece before
  std::string bytes;
};

struct KeyRow {
  const char* name;
  const char* term;
  std::vector<Piece> pieces;
  // What the cursor's row (row 2, column 1 on) shows afterwards, over what
  // it showed before: the echoed digits or the typed characters; and the
  // row below, where an echo's line break or a Down leaves the cursor.
  std::string written;
  std::string writtenBelow;
};

void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }

// A terminal's bytes at a slow line's pace, one every gapMs, and then more.
std::vector<Piece> Paced(const std::string& bytes, int gapMs, const std::vector<Piece>& after) {
  std::vector<Piece> pieces;
  for (char byte : bytes) pieces.push_back({gapMs, std::string(1, byte)});
  pieces.insert(pieces.end(), after.begin(), after.end());
  return pieces;
}

// clang-format off
const KeyRow kKeyRows[] = {
    // rxvt-unicode: modifiers in the final byte on every numbered key, and
    // its F13-F20 are Shift+F3-F10.
    {"RxvtCtrlF11", "rxvt-unicode-256color", {{0, "\x1b[23^"}}, "137", ""},
    {"RxvtCtrlF6", "rxvt-unicode-256color", {{0, "\x1b[17^"}}, "99", ""},
    {"RxvtShiftF12", "rxvt-unicode-256color", {{0, "\x1b[24$"}}, "136", ""},
    {"RxvtShiftF3", "rxvt-unicode-256color", {{0, "\x1b[25~"}}, "86", ""},
    {"RxvtShiftF10", "rxvt-unicode-256color", {{0, "\x1b[34~"}}, "93", ""},
    {"RxvtShiftF11ThenATypedKey", "rxvt-unicode-256color", {{0, "\x1b[23$Z"}}, "Z35", ""},
    {"RxvtAltCtrlF12", "rxvt-unicode-256color", {{0, "\x1b\x1b[24^"}}, "140", ""},
    // st outside its keypad mode.
    {"StDel", "st-256color", {{0, "abc\x1b[H"}, {100, "\x1b[P"}}, "bc", ""},
    {"StShiftDel", "st-256color", {{0, "abc\x1b[H"}, {100, "\x1b[2K"}}, "bc", ""},
    {"StIns", "st-256color", {{0, "abc\x1b[H"}, {100, "\x1b[4hZ"}}, "Zabc", ""},
    {"StCtrlIns", "st-256color", {{0, "\x1b[L"}}, "146", ""},
    {"StCtrlDelThenATypedKey", "st-256color", {{0, "\x1b[MZ"}}, "Z47", ""},
    // mlterm: ESC and xterm's Alt form.
    {"MltermAltF11", "mlterm", {{0, "\x1b\x1b[23;3~"}}, "139", ""},
    {"MltermAltDel", "mlterm", {{0, "\x1b\x1b[3;3~"}}, "163", ""},
    // xterm as it runs by default.
    {"XtermCtrlUp", "xterm", {{0, "\x1b[1;5A"}}, "141", ""},
    {"XtermShiftF11", "xterm", {{0, "\x1b[23;2~"}}, "135", ""},
    // A slow line: ESC [ or ESC O, and the rest well after the Esc wait.
    {"SlowCtrlRight", "xterm-256color", {{0, "\x1b["}, {200, "1;5"}, {200, "C"}}, "116", ""},
    {"SlowSs3Down", "xterm-256color", {{0, "\x1bO"}, {200, "B"}, {300, "Z"}}, "", "Z"},
    // A query's answer in an 8-bit control types nothing, and an 8-bit SS3
    // is a key.
    {"EightBitKittyAnswer", "xterm-kitty", {{0, "\x9b?0u"}, {50, "Z"}}, "Z", ""},
    {"EightBitCursorColourAnswer", "xterm-256color", {{0, "\x9d" "12;rgb:1111/2222/3333\x9c"}, {50, "Z"}}, "Z", ""},
    {"EightBitSs3Down", "xterm-256color", {{0, "\x8f" "B"}, {300, "Z"}}, "", "Z"},
    // The cursor colour's answer at 30 ms a byte, as st gives it.
    {"SlowCursorColourAnswer", "st-256color", Paced("\x1b]12;rgb:1111/2222/3333\a", 30, {{50, "Z"}}), "Z", ""},
    // A string begun (Alt+] and a letter typed quickly) that never ends is
    // over after half a second: the keys typed later arrive.
    {"StringThatNeverEnds", "xterm-256color", {{0, "\x1b]a"}, {1000, "b"}, {1000, "c"}}, "bc", ""},
};
// clang-format on

class TerminalKeysEndToEnd : public ProgramOnPty, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(TerminalKeysEndToEnd, TheKeyDoesWhatItsPcCodeDoes) {
  const KeyRow& row = GetParam();
  PtyOptions options;
  options.term = row.term;
  Start(options);
  std::string before = RowText(session, 2), beforeBelow = RowText(session, 3);
  for (const Piece& piece : row.pieces) {
    usleep(static_cast<useconds_t>(piece.afterMs) * 1000);
    SendToPty(session, piece.bytes);
    PumpPty(session, 0);
  }
  WaitForQuiet(session, 700, 4000);
  std::string expected = before.replace(0, row.written.size(), row.written);
  EXPECT_EQ(RowText(session, 2).substr(0, 60), expected.substr(0, 60)) << ScreenText(session);
  std::string expectedBelow = beforeBelow.replace(0, row.writtenBelow.size(), row.writtenBelow);
  EXPECT_EQ(RowText(session, 3).substr(0, 60), expectedBelow.substr(0, 60)) << ScreenText(session);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysEndToEnd, ::testing::ValuesIn(kKeyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The character-set keys in each terminal's forms: the status line ends on
// the set picked.
TEST_F(ProgramOnPty, CharacterSetKeysInEachTerminalsFormsPickTheirSets) {
  const struct {
    const char* term;
    const char* key;
    const char* bytes;
    const char* shown;
  } keys[] = {
      {"rxvt-unicode-256color", "Ctrl+F1", "\x1b[11^", "set11"},
      {"rxvt-unicode-256color", "Ctrl+F5", "\x1b[15^", "set15"},
      {"rxvt-unicode-256color", "Alt+F10", "\x1b\x1b[21~", "set10"},
      {"mlterm", "Alt+F2", "\x1b\x1b[1;3Q", "set 2"},
      {"st-256color", "Ctrl+F3", "\x1b[1;5R", "set13"},
      {"xterm-256color", "Ctrl+F4", "\x1b[1;5S", "set14"},
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(std::string(key.term) + " " + key.key);
    PtyOptions options;
    options.term = key.term;
    Restart(options);
    SendToPty(session, key.bytes);
    WaitForQuiet(session, 150, 3000);
    std::string status = RowText(session, 1);
    status.erase(status.find_last_not_of(' ') + 1);
    EXPECT_TRUE(status.ends_with(key.shown)) << status;
    SendToPty(session, "\x18");
    ExpectEndedWith(0);
  }
}

// The editor behind: while the colour chooser slides in it takes no key,
// and the keys typed meanwhile fill its queue and more. An Esc and a key
// typed well apart in that time stay two keys (Esc ends the foreground
// phase, x is ignored), never Alt+X, however late they are decoded.
TEST_F(ProgramOnPty, EscAndAKeyTypedApartWhileTheEditorIsBehindStayTwoKeys) {
  Start();
  SendToPty(session, "\x1b" "a");  // Alt+A: the chooser slides in, two thirds of a second
  usleep(50 * 1000);
  SendToPty(session, std::string(1500, 'z'));  // more than the key queue holds, ignored by the chooser
  usleep(20 * 1000);
  SendToPty(session, "\x1b");
  usleep(200 * 1000);
  SendToPty(session, "x");
  EXPECT_TRUE(WaitForScreenText(session, "choose background color", 5000)) << ScreenText(session);
  SendToPty(session, "\r");
  WaitForQuiet(session, 300, 3000);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

}  // namespace
