// The terminal program on the Linux console of a PC, under QEMU: what the
// VGA holds in text memory, cell by cell, against the headless console's
// screen for the same keys; and the console after each way out, as it was
// before the program ran.
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/vga/picture.h"
#include "harness.h"
#include "machine.h"

namespace {

constexpr int kScreenTimeoutMs = 20000;  // keys through TCG, the kernel and the program, on a busy host
constexpr int kExitTimeoutMs = 10000;
constexpr int kTextColumns = 80;

// A key pressed on the machine's keyboard and the key the PC's BIOS gives
// for it, which the headless console is handed.
struct Press {
  std::vector<std::string> chord;  // QEMU key names, held together
  std::vector<Key> pc;             // what the editor reads for it
};

// The keys of a US keyboard other than the letters: the character each
// types plainly and with Shift, and QEMU's name for it.
struct TypingKey {
  char plain, shifted;
  const char* name;
};
constexpr TypingKey kTypingKeys[] = {
    {'`', '~', "grave_accent"}, {'1', '!', "1"}, {'2', '@', "2"}, {'3', '#', "3"},
    {'4', '$', "4"}, {'5', '%', "5"}, {'6', '^', "6"}, {'7', '&', "7"},
    {'8', '*', "8"}, {'9', '(', "9"}, {'0', ')', "0"}, {'-', '_', "minus"},
    {'=', '+', "equal"}, {'[', '{', "bracket_left"}, {']', '}', "bracket_right"}, {'\\', '|', "backslash"},
    {';', ':', "semicolon"}, {'\'', '"', "apostrophe"}, {',', '<', "comma"}, {'.', '>', "dot"},
    {'/', '?', "slash"}, {' ', ' ', "spc"},
};

// A character typed; a press with no chord where the keyboard has no key
// for it.
Press Type(char c) {
  Press press{{}, {Plain(static_cast<uint8_t>(c))}};
  if (c >= 'a' && c <= 'z') {
    press.chord = {std::string(1, c)};
  } else if (c >= 'A' && c <= 'Z') {
    press.chord = {"shift", std::string(1, static_cast<char>(c - 'A' + 'a'))};
  } else {
    for (const TypingKey& key : kTypingKeys) {
      if (c == key.plain) {
        press.chord = {key.name};
        break;
      }
      if (c == key.shifted) {
        press.chord = {"shift", key.name};
        break;
      }
    }
  }
  return press;
}

std::vector<Press> TypeText(const std::string& text) {
  std::vector<Press> presses;
  for (char c : text) presses.push_back(Type(c));
  return presses;
}

// One field of a "state" line ("kbmode=3 ... palette=..."), or "".
std::string StateField(const std::string& state, const std::string& name) {
  size_t at = state.find(" " + name + "=");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 2;
  return state.substr(start, state.find(' ', start) - start);
}

Press Chord(std::vector<std::string> chord, std::vector<Key> pc) { return {std::move(chord), std::move(pc)}; }

// The screen the editor leaves after the keys, on the headless console: the
// reference every text memory is held against.
struct ExpectedScreen {
  std::vector<uint8_t> cells;
  int rows = 0;
  int cursorColumn = 0, cursorRow = 0;
};

ExpectedScreen ScreenAfter(const std::vector<Press>& presses) {
  // Start-up reads ANSI.TAB from the current folder; the machine's is empty.
  char pattern[] = "/tmp/vellumark-qemu-expect-XXXXXX";
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(mkdtemp(pattern));
  ReleasePages();
  HeadlessReset();
  for (const Press& press : presses) QueueKeys(press.pc);
  HeadlessRun(RunProgram);
  ExpectedScreen screen;
  screen.rows = HeadlessDisplayRows();
  for (int y = 1; y <= screen.rows; ++y) {
    for (int x = 1; x <= kTextColumns; ++x) {
      screen.cells.push_back(ScreenChar(x, y));
      screen.cells.push_back(ScreenAttr(x, y));
    }
  }
  screen.cursorColumn = HeadlessCursorX();
  screen.cursorRow = HeadlessCursorY();
  ReleasePages();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(pattern);
  return screen;
}

// The first cells that differ, as "row,col: got c/a, want c/a".
std::string DescribeDifferences(const TextView& view, const ExpectedScreen& expected) {
  std::string text;
  int shown = 0, differing = 0;
  size_t cells = std::min(view.cells.size(), expected.cells.size()) / 2;
  for (size_t i = 0; i < cells; ++i) {
    uint8_t gotChar = view.cells[2 * i], gotAttr = view.cells[2 * i + 1];
    uint8_t wantChar = expected.cells[2 * i], wantAttr = expected.cells[2 * i + 1];
    if (gotChar == wantChar && gotAttr == wantAttr) continue;
    ++differing;
    if (shown++ >= 12) continue;
    char line[96];
    std::snprintf(line, sizeof line, "  row %zu col %zu: got %02Xh/%02Xh, want %02Xh/%02Xh\n", i / 80 + 1, i % 80 + 1,
                  gotChar, gotAttr, wantChar, wantAttr);
    text += line;
  }
  if (differing > 0 && shown > 0) {
    // The first differing row's characters, as read and as wanted.
    size_t row = std::stoul(text.substr(text.find("row ") + 4));
    auto characters = [row](const std::vector<uint8_t>& cells) {
      std::string line;
      for (size_t i = (row - 1) * 160; i < row * 160 && i < cells.size(); i += 2) {
        line += cells[i] >= 32 && cells[i] < 127 ? static_cast<char>(cells[i]) : '.';
      }
      return line;
    };
    text += "  row " + std::to_string(row) + " reads \"" + characters(view.cells) + "\"\n" + "  wanted    \"" +
            characters(expected.cells) + "\"\n";
  }
  return std::to_string(differing) + " cells differ\n" + text;
}

// The characters of a row of text memory.
std::string RowText(const TextView& view, int row) {
  std::string text;
  for (int x = 0; x < kTextColumns && (row - 1) * 160 + 2 * x < static_cast<int>(view.cells.size()); ++x) {
    text += static_cast<char>(view.cells[(row - 1) * 160 + 2 * x]);
  }
  return text;
}

bool SameScreen(const TextView& view, const ExpectedScreen& expected) {
  return view.rows == expected.rows && view.cells == expected.cells && view.cursorColumn == expected.cursorColumn &&
         view.cursorRow == expected.cursorRow;
}

// One machine for the suite: it boots once for all the tests a run takes
// (CTest runs each alone, a boot of about ten seconds apiece, side by
// side), and each test starts the program afresh on tty1 and ends it.
class LinuxConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    parts = new MachineParts(FindMachineParts());
    if (!parts->missing.empty()) return;
    machine = new Machine;
    auto started = std::chrono::steady_clock::now();
    if (!BootMachine(*machine, *parts, BootOptions{}, bootError)) return;
    bootSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    SendOrder(*machine, "state");
    stateBefore = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  }
  static void TearDownTestSuite() {
    if (machine != nullptr) StopMachine(*machine);
    delete machine;
    delete parts;
    machine = nullptr;
    parts = nullptr;
  }

  void SetUp() override {
    if (!parts->missing.empty()) GTEST_SKIP() << parts->missing;
    ASSERT_TRUE(bootError.empty()) << bootError;
    ASSERT_EQ(stateBefore.rfind("state kbmode=", 0), 0u) << "the console's state was not read: " << machine->log;
    std::printf("booted in %.1f s\n", bootSeconds);
  }
  void TearDown() override {
    if (!running) return;
    // A program that no longer takes its quit key is killed, so that the
    // next test finds tty1 free.
    SendChord(*machine, {"ctrl", "x"});
    if (!AwaitLine(*machine, {"exit", "signal"}, kExitTimeoutMs).empty()) return;
    SendOrder(*machine, "kill 9");
    AwaitLine(*machine, {"exit", "signal"}, kExitTimeoutMs);
  }

  // Starts the program and waits for its start-up screen.
  void StartProgram(const std::string& order = "run") {
    SendOrder(*machine, order);
    ASSERT_EQ(AwaitLine(*machine, {"started", "error"}, kExitTimeoutMs).rfind("started", 0), 0u) << machine->log;
    running = true;
    pressed.clear();
    ExpectScreenAfter({});
  }

  void PressKey(const Press& press) {
    ASSERT_FALSE(press.chord.empty()) << "no key for this character";
    ASSERT_TRUE(SendChord(*machine, press.chord));
    pressed.push_back(press);
  }
  void PressAll(const std::vector<Press>& presses) {
    for (const Press& press : presses) PressKey(press);
  }

  // Waits until the VGA shows what the headless console shows after every
  // key pressed so far; fails with the cells that differ.
  void ExpectScreenAfter(const std::vector<Press>& presses) {
    PressAll(presses);
    ExpectedScreen expected = ScreenAfter(pressed);
    TextView view;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScreenTimeoutMs);
    do {
      if (ReadTextView(*machine, view) && SameScreen(view, expected)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "text memory after " << pressed.size() << " keys: " << view.rows << " rows (want "
                  << expected.rows << "), cursor at " << view.cursorColumn << "," << view.cursorRow << " (want "
                  << expected.cursorColumn << "," << expected.cursorRow << ")\n"
                  << DescribeDifferences(view, expected);
  }

  // Waits until a row of text memory begins with the text.
  void WaitForRowStart(int row, const std::string& text) {
    TextView view;
    for (int tries = 0; tries < kScreenTimeoutMs / 100; ++tries) {
      if (ReadTextView(*machine, view) && RowText(view, row).rfind(text, 0) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "row " << row << " does not begin with \"" << text << "\": " << RowText(view, row);
  }

  // Ends the program with the chord, or with a signal sent to it, and
  // checks the status it reports.
  void ExpectEnding(const std::string& report) {
    std::string line = AwaitLine(*machine, {"exit", "signal"}, kExitTimeoutMs);
    running = line.empty();
    EXPECT_EQ(line, report) << machine->log;
  }

  // The console's state once the field has the value, or the last one read
  // when it never does.
  std::string AwaitState(const std::string& field, const std::string& value) {
    std::string state;
    for (int tries = 0; tries < kScreenTimeoutMs / 100 && StateField(state, field) != value; ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      SendOrder(*machine, "state");
      state = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
    }
    return state;
  }

  // A tool run on the machine as "root" or "artist" ("kbd_mode -u -C
  // /dev/tty1"): its status and what it wrote, one line each.
  struct ToolRun {
    int status = -1;
    std::string output;
  };
  ToolRun RunTool(const std::string& user, const std::string& command) {
    SendOrder(*machine, "as " + user + " " + command);
    ToolRun run;
    for (std::string line; !(line = AwaitLine(*machine, {"output", "done", "error"}, kExitTimeoutMs)).empty();) {
      if (line.rfind("output ", 0) == 0) run.output += line.substr(7) + "\n";
      if (line.rfind("done ", 0) == 0) run.status = std::atoi(line.c_str() + 5);
      if (line.rfind("output", 0) != 0) break;
    }
    return run;
  }

  // Waits until some row of text memory holds the text.
  void WaitForRowWith(const std::string& text) {
    TextView view;
    for (int tries = 0; tries < kScreenTimeoutMs / 100; ++tries) {
      if (ReadTextView(*machine, view)) {
        for (int row = 1; row <= view.rows; ++row) {
          if (RowText(view, row).find(text) != std::string::npos) return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no row holds \"" << text << "\"";
  }

  // The console as the checker reads it now, against the state at boot.
  void ExpectConsoleAsBefore() {
    SendOrder(*machine, "state");
    EXPECT_EQ(AwaitLine(*machine, {"state"}, kExitTimeoutMs), stateBefore);
    TextView view;
    ASSERT_TRUE(ReadTextView(*machine, view));
    EXPECT_EQ(view.rows, 25);
    EXPECT_EQ(view.characterHeight, 16);
  }

  // The two screens drawn over the canvas: the colour chooser and the
  // format screen.
  void ExpectChooserAndFormatScreen() {
    // Open, one colour right in the foreground phase: the panel is shown.
    ExpectScreenAfter({Chord({"alt", "a"}, {Extended(30)}), Chord({"right"}, {Extended(77)})});
    // Both phases ended: the screen as it was but for the status line's sample.
    ExpectScreenAfter({Chord({"ret"}, {Plain(13)}), Chord({"ret"}, {Plain(13)})});
    ExpectScreenAfter(TypeText("x"));
    // The format screen, and any key closes it.
    ExpectScreenAfter({Chord({"alt", "s"}, {Extended(31)})});
    ExpectScreenAfter(TypeText("q"));
  }

  static MachineParts* parts;
  static Machine* machine;
  static std::string bootError;
  static std::string stateBefore;
  static double bootSeconds;
  bool running = false;
  std::vector<Press> pressed;
};

MachineParts* LinuxConsole::parts = nullptr;
Machine* LinuxConsole::machine = nullptr;
std::string LinuxConsole::bootError;
std::string LinuxConsole::stateBefore;
double LinuxConsole::bootSeconds = 0;

TEST_F(LinuxConsole, StartUpScreenIsTheHeadlessOneCellByCell) {
  StartProgram();
  TextView view;
  ASSERT_TRUE(ReadTextView(*machine, view));
  EXPECT_TRUE(view.cursorShown);
  // An underline, as the console draws it (scan lines 13-14 of 16), not a
  // block: within the cell's last four lines.
  EXPECT_LE(view.cursorStart, view.cursorEnd);
  EXPECT_GE(view.cursorStart, view.characterHeight - 4);
  EXPECT_GE(view.cursorEnd, view.characterHeight - 3);
  EXPECT_LT(view.cursorEnd, view.characterHeight);
}

TEST_F(LinuxConsole, TypedTextInBothModes) {
  StartProgram();
  ExpectScreenAfter(TypeText("Hello, PC! ~{[(<\\|/>)]}"));
  // Insert mode shifts the rest of the line right.
  ExpectScreenAfter({{{"home"}, {Extended(71)}}, {{"insert"}, {Extended(82)}}});
  ExpectScreenAfter(TypeText("ab"));
}

TEST_F(LinuxConsole, ColourChooserAndFormatScreenIn25Rows) {
  StartProgram();
  ExpectChooserAndFormatScreen();
}

TEST_F(LinuxConsole, ColourChooserAndFormatScreenIn50Rows) {
  StartProgram();
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  ExpectChooserAndFormatScreen();
  TextView view;
  ASSERT_TRUE(ReadTextView(*machine, view));
  // The underline of an 8-line cell: its last two scan lines but one.
  EXPECT_TRUE(view.cursorShown);
  EXPECT_LE(view.cursorStart, view.cursorEnd);
  EXPECT_GE(view.cursorStart, view.characterHeight - 3);
  EXPECT_LT(view.cursorEnd, view.characterHeight);
}


// The keys a terminal's bytes cannot carry, each as the BIOS would give it:
// F-keys, Shift+F1 (echoed), Alt+F2 and Ctrl+F3 (character sets), the
// modified cursor keys, Alt+keypad entry, Ctrl+Home and Ctrl+PgUp (colours);
// under the kernel's keymap and under console-setup's, whose Shift+F-keys
// differ.
class UnderKeymap : public LinuxConsole, public ::testing::WithParamInterface<const char*> {
 protected:
  void UseKeymap(const std::string& keymap) {
    SendOrder(*machine, "keymap " + keymap);
    ASSERT_EQ(AwaitLine(*machine, {"keymap", "error"}, kExitTimeoutMs), "keymap set") << machine->log;
  }
  void TearDown() override {
    LinuxConsole::TearDown();
    if (machine != nullptr && bootError.empty()) UseKeymap("debian");  // the machine's own
  }
};

TEST_P(UnderKeymap, KeysOfEveryKindArriveApart) {
  UseKeymap(GetParam());
  StartProgram();
  ExpectScreenAfter({Chord({"f1"}, {Extended(59)}), Chord({"f10"}, {Extended(68)})});
  ExpectScreenAfter({Chord({"alt", "f2"}, {Extended(105)}), Chord({"shift", "f1"}, {Extended(84)}),
                     Chord({"ctrl", "f3"}, {Extended(96)}), Chord({"alt", "f10"}, {Extended(113)})});
  ExpectScreenAfter({Chord({"ctrl", "left"}, {Extended(115)}), Chord({"shift", "tab"}, {Extended(15)}),
                     Chord({"ctrl", "end"}, {Extended(117)}), Chord({"alt", "up"}, {Extended(152)})});
  // Typed by number: Alt held, 2 5 4 on the keypad.
  ExpectScreenAfter({Chord({"alt", "kp_2", "kp_5", "kp_4"}, {Plain(254)})});
  // Caps Lock, which the program keeps itself while it reads key codes.
  ExpectScreenAfter({Chord({"caps_lock"}, {}), Chord({"q"}, {Plain('Q')}), Chord({"1"}, {Plain('1')}),
                     Chord({"caps_lock"}, {}), Chord({"q"}, {Plain('q')})});
  // Ctrl+Home and Ctrl+PgUp change the colour.
  ExpectScreenAfter({Chord({"ctrl", "home"}, {Extended(119)}), Chord({"ctrl", "pgup"}, {Extended(132)})});
  ExpectScreenAfter(TypeText("c"));
  ExpectScreenAfter({Chord({"esc"}, {Plain(27)})});
}

// On a console that refuses it its settings (not its controlling
// terminal), the program still shows every cell right and reads the F-keys
// as the keymap sends them; it ends with the console untouched. The
// kernel's map sends Shift+F1 and Shift+F2 as F11 and F12 do, so there only
// Shift+F3 on can be told apart; the other map gives Shift+F9 and Shift+F10
// the strings of Home and Ins, which are read as those keys.
TEST_P(UnderKeymap, KeysWhereTheConsoleRefusesItsSettings) {
  UseKeymap(GetParam());
  StartProgram("run refused");
  ExpectScreenAfter({Chord({"f1"}, {Extended(59)}), Chord({"f10"}, {Extended(68)})});
  if (std::string(GetParam()) == "debian") ExpectScreenAfter({Chord({"shift", "f1"}, {Extended(84)})});
  ExpectScreenAfter({Chord({"shift", "f3"}, {Extended(86)}), Chord({"shift", "f8"}, {Extended(91)})});
  ExpectScreenAfter({Chord({"home"}, {Extended(71)}), Chord({"insert"}, {Extended(82)})});
  ExpectScreenAfter(TypeText("Text"));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  // What was refused is said once, at the end.
  TextView view;
  ASSERT_TRUE(ReadTextView(*machine, view));
  int said = 0;
  for (int row = 1; row <= view.rows; ++row) {
    said += RowText(view, row).find("vellumark: the console ") != std::string::npos;
  }
  EXPECT_EQ(said, 1);
  SendOrder(*machine, "state");
  std::string after = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  for (const char* field : {"kbmode", "vtmode", "rows", "palette", "font", "unimap"}) {
    EXPECT_EQ(StateField(after, field), StateField(stateBefore, field)) << field;
  }
}

// The keys of both tables of the PC keyboard, and the F-keys with each
// modifier, where consoles' keymaps differ: each as the BIOS gives it. The
// editor binds few of the second table; the others are echoed, so each
// shows.
struct TableKey {
  const char* name;
  std::vector<std::string> chord;
  Key pc;
};
const TableKey kTableKeys[] = {
    // The keys every terminal sends (but the quit keys and the screens).
    {"Enter", {"ret"}, Plain(13)},
    {"Ctrl+J", {"ctrl", "j"}, Plain(10)},
    {"Ctrl+Space", {"ctrl", "spc"}, Extended(3)},
    {"Backspace", {"backspace"}, Plain(8)},
    {"Tab", {"tab"}, Plain(9)},
    {"Esc", {"esc"}, Plain(27)},
    {"Ctrl+L", {"ctrl", "l"}, Plain(12)},
    {"Ctrl+Y", {"ctrl", "y"}, Plain(25)},
    {"Up", {"up"}, Extended(72)},
    {"Down", {"down"}, Extended(80)},
    {"Left", {"left"}, Extended(75)},
    {"Right", {"right"}, Extended(77)},
    {"Home", {"home"}, Extended(71)},
    {"End", {"end"}, Extended(79)},
    {"PgDn", {"pgdn"}, Extended(81)},
    {"PgUp", {"pgup"}, Extended(73)},
    {"Ins", {"insert"}, Extended(82)},
    {"Del", {"delete"}, Extended(83)},
    {"Shift+Tab", {"shift", "tab"}, Extended(15)},
    {"Ctrl+Right", {"ctrl", "right"}, Extended(116)},
    {"Ctrl+PgDn", {"ctrl", "pgdn"}, Extended(118)},
    {"Alt+Q", {"alt", "q"}, Extended(16)},
    {"Alt+W", {"alt", "w"}, Extended(17)},
    {"Alt+E", {"alt", "e"}, Extended(18)},
    {"Alt+R", {"alt", "r"}, Extended(19)},
    {"Alt+T", {"alt", "t"}, Extended(20)},
    {"Alt+Y", {"alt", "y"}, Extended(21)},
    {"Alt+U", {"alt", "u"}, Extended(22)},
    {"Alt+I", {"alt", "i"}, Extended(23)},
    {"Alt+O", {"alt", "o"}, Extended(24)},
    {"Alt+P", {"alt", "p"}, Extended(25)},
    {"Alt+D", {"alt", "d"}, Extended(32)},
    {"Alt+F", {"alt", "f"}, Extended(33)},
    {"Alt+G", {"alt", "g"}, Extended(34)},
    {"Alt+H", {"alt", "h"}, Extended(35)},
    {"Alt+J", {"alt", "j"}, Extended(36)},
    {"Alt+K", {"alt", "k"}, Extended(37)},
    {"Alt+L", {"alt", "l"}, Extended(38)},
    {"Alt+Z", {"alt", "z"}, Extended(44)},
    {"Alt+V", {"alt", "v"}, Extended(47)},
    {"Alt+B", {"alt", "b"}, Extended(48)},
    {"Alt+N", {"alt", "n"}, Extended(49)},
    {"Alt+2", {"alt", "2"}, Extended(121)},
    {"Alt+0", {"alt", "0"}, Extended(129)},
    {"Alt+1", {"alt", "1"}, Extended(120)},
    // The rest of the PC keyboard.
    {"Ctrl+Enter", {"ctrl", "ret"}, Plain(10)},
    {"Ctrl+Backspace", {"ctrl", "backspace"}, Plain(127)},
    {"Ctrl+[", {"ctrl", "bracket_left"}, Plain(27)},
    {"Ctrl+\\", {"ctrl", "backslash"}, Plain(28)},
    {"Ctrl+]", {"ctrl", "bracket_right"}, Plain(29)},
    {"Ctrl+6", {"ctrl", "6"}, Plain(30)},
    {"Ctrl+-", {"ctrl", "minus"}, Plain(31)},
    {"Ctrl+2", {"ctrl", "2"}, Extended(3)},
    {"Alt+Esc", {"alt", "esc"}, Extended(1)},
    {"Alt+Backspace", {"alt", "backspace"}, Extended(14)},
    {"Alt+[", {"alt", "bracket_left"}, Extended(26)},
    {"Alt+]", {"alt", "bracket_right"}, Extended(27)},
    {"Alt+Enter", {"alt", "ret"}, Extended(28)},
    {"Alt+;", {"alt", "semicolon"}, Extended(39)},
    {"Alt+'", {"alt", "apostrophe"}, Extended(40)},
    {"Alt+`", {"alt", "grave_accent"}, Extended(41)},
    {"Alt+\\", {"alt", "backslash"}, Extended(43)},
    {"Alt+,", {"alt", "comma"}, Extended(51)},
    {"Alt+.", {"alt", "dot"}, Extended(52)},
    {"Alt+/", {"alt", "slash"}, Extended(53)},
    {"Alt+-", {"alt", "minus"}, Extended(130)},
    {"Alt+=", {"alt", "equal"}, Extended(131)},
    {"Alt+keypad *", {"alt", "kp_multiply"}, Extended(55)},
    {"Alt+keypad -", {"alt", "kp_subtract"}, Extended(74)},
    {"Alt+keypad +", {"alt", "kp_add"}, Extended(78)},
    {"F11", {"f11"}, Extended(133)},
    {"F12", {"f12"}, Extended(134)},
    {"Shift+F11", {"shift", "f11"}, Extended(135)},
    {"Shift+F12", {"shift", "f12"}, Extended(136)},
    {"Ctrl+F11", {"ctrl", "f11"}, Extended(137)},
    {"Ctrl+F12", {"ctrl", "f12"}, Extended(138)},
    {"Alt+F11", {"alt", "f11"}, Extended(139)},
    {"Alt+F12", {"alt", "f12"}, Extended(140)},
    {"Ctrl+Up", {"ctrl", "up"}, Extended(141)},
    {"Ctrl+Down", {"ctrl", "down"}, Extended(145)},
    {"Ctrl+keypad -", {"ctrl", "kp_subtract"}, Extended(142)},
    {"Ctrl+keypad 5", {"ctrl", "kp_5"}, Extended(143)},
    {"Ctrl+keypad +", {"ctrl", "kp_add"}, Extended(144)},
    {"Ctrl+Ins", {"ctrl", "insert"}, Extended(146)},
    {"Ctrl+Del", {"ctrl", "delete"}, Extended(147)},
    {"Ctrl+Tab", {"ctrl", "tab"}, Extended(148)},
    {"Ctrl+keypad /", {"ctrl", "kp_divide"}, Extended(149)},
    {"Ctrl+keypad *", {"ctrl", "kp_multiply"}, Extended(150)},
    {"Alt+Home", {"alt", "home"}, Extended(151)},
    {"Alt+Up", {"alt", "up"}, Extended(152)},
    {"Alt+PgUp", {"alt", "pgup"}, Extended(153)},
    {"Alt+Left", {"alt", "left"}, Extended(155)},
    {"Alt+Right", {"alt", "right"}, Extended(157)},
    {"Alt+End", {"alt", "end"}, Extended(159)},
    {"Alt+Down", {"alt", "down"}, Extended(160)},
    {"Alt+PgDn", {"alt", "pgdn"}, Extended(161)},
    {"Alt+Ins", {"alt", "insert"}, Extended(162)},
    {"Alt+Del", {"alt", "delete"}, Extended(163)},
    {"Alt+keypad /", {"alt", "kp_divide"}, Extended(164)},
    {"Alt+Tab", {"alt", "tab"}, Extended(165)},
    {"Alt+keypad Enter", {"alt", "kp_enter"}, Extended(166)},
};

TEST_P(UnderKeymap, EveryKeyOfThePcKeyboardTables) {
  UseKeymap(GetParam());
  StartProgram();
  for (const TableKey& key : kTableKeys) {
    SCOPED_TRACE(key.name);
    ExpectScreenAfter({Chord(key.chord, {key.pc})});
  }
  // The F-keys with each modifier: Shift's echo, Ctrl's and Alt's sets.
  static const char* const kFunctionKeys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(kFunctionKeys[i]);
    ExpectScreenAfter({Chord({"shift", kFunctionKeys[i]}, {Extended(static_cast<uint8_t>(84 + i))}),
                       Chord({"ctrl", kFunctionKeys[i]}, {Extended(static_cast<uint8_t>(94 + i))}),
                       Chord({"alt", kFunctionKeys[i]}, {Extended(static_cast<uint8_t>(104 + i))}),
                       Chord({kFunctionKeys[i]}, {Extended(static_cast<uint8_t>(59 + i))})});
  }
}

INSTANTIATE_TEST_SUITE_P(LinuxConsole, UnderKeymap, ::testing::Values("kernel", "debian"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(LinuxConsole, AltMLoadsTheEightByEightFontForFiftyRowsAndBack) {
  StartProgram();
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  TextView view;
  ASSERT_TRUE(ReadTextView(*machine, view));
  EXPECT_EQ(view.characterHeight, 8);
  SendOrder(*machine, "state");
  EXPECT_EQ(StateField(AwaitLine(*machine, {"state"}, kExitTimeoutMs), "rows"), "50");
  ExpectScreenAfter(TypeText("fifty"));
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  ASSERT_TRUE(ReadTextView(*machine, view));
  EXPECT_EQ(view.characterHeight, 16);
}

// While the second VT is shown it has the screen and the keys, and tty1
// has its keyboard, palette, font and map as they were; back on tty1 the
// screen is the program's again.
TEST_F(LinuxConsole, AnotherVtShownHasTheConsoleAsItWas) {
  StartProgram();
  ExpectScreenAfter(TypeText("away"));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f2"}));
  WaitForRowStart(1, "this is tty2");
  SendOrder(*machine, "state");
  std::string away = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  ASSERT_EQ(StateField(away, "active"), "2") << machine->log;
  for (const char* field : {"kbmode", "palette", "font", "unimap", "keymap"}) {
    EXPECT_EQ(StateField(away, field), StateField(stateBefore, field)) << field;
  }
  // Typed on tty2, not into the editor.
  ASSERT_TRUE(SendChord(*machine, {"q"}));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f1"}));
  ExpectScreenAfter(TypeText("back"));
}

// Every way out ends with its status and leaves the console as it was:
// keyboard mode, VT mode, font and Unicode map, palette, size, keymap.
struct WayOut {
  const char* name;
  std::vector<Press> keys;  // empty: a signal
  int signalNumber;
  const char* report;
};

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class WaysOut : public LinuxConsole, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WaysOut, LeaveTheConsoleAsItWas) {
  const WayOut& way = GetParam();
  StartProgram();
  // From 80x50, so that the way out has a font and a size to put back.
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  ExpectScreenAfter(TypeText("bye"));
  if (way.keys.empty()) {
    SendOrder(*machine, "kill " + std::to_string(way.signalNumber));
    ASSERT_EQ(AwaitLine(*machine, {"killed", "error"}, kExitTimeoutMs).rfind("killed", 0), 0u) << machine->log;
  } else {
    PressAll(way.keys);
  }
  ExpectEnding(way.report);
  ExpectConsoleAsBefore();
}

INSTANTIATE_TEST_SUITE_P(
    LinuxConsole, WaysOut,
    ::testing::Values(WayOut{"CtrlX", {Chord({"ctrl", "x"}, {})}, 0, "exit 0"},
                      WayOut{"AltX", {Chord({"alt", "x"}, {})}, 0, "exit 0"},
                      // The right Alt is an Alt where AltGr types nothing.
                      WayOut{"RightAltX", {Chord({"alt_r", "x"}, {})}, 0, "exit 0"},
                      WayOut{"CtrlC", {Chord({"ctrl", "c"}, {})}, 0, "exit 255"},
                      WayOut{"CtrlBreak", {Chord({"ctrl", "pause"}, {})}, 0, "exit 255"},
                      WayOut{"Sigterm", {}, SIGTERM, "exit 143"},
                      WayOut{"Sighup", {}, SIGHUP, "exit 129"},
                      // A crash comes through the prebuilt restore path too.
                      WayOut{"Sigsegv", {}, SIGSEGV, "signal 11"},
                      WayOut{"Sigabrt", {}, SIGABRT, "signal 6"}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// A fatal error in the start-up (ANSI.TAB a folder: error 21) comes after
// the console was taken; it is given back all the same.
TEST_F(LinuxConsole, AFatalErrorAtStartGivesTheConsoleBack) {
  SendOrder(*machine, "ansitab dir");
  ASSERT_EQ(AwaitLine(*machine, {"ansitab", "error"}, kExitTimeoutMs), "ansitab made");
  SendOrder(*machine, "run");
  EXPECT_EQ(AwaitLine(*machine, {"started", "error"}, kExitTimeoutMs).rfind("started", 0), 0u) << machine->log;
  ExpectEnding("exit 21");
  ExpectConsoleAsBefore();
  SendOrder(*machine, "ansitab none");
  EXPECT_EQ(AwaitLine(*machine, {"ansitab", "error"}, kExitTimeoutMs), "ansitab removed");
}

// Stopped, the console is as it was; continued, it is the program's again.
TEST_F(LinuxConsole, AStopGivesTheConsoleBackUntilTheProgramContinues) {
  StartProgram();
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  SendOrder(*machine, "kill " + std::to_string(SIGTSTP));
  ASSERT_EQ(AwaitLine(*machine, {"killed"}, kExitTimeoutMs).rfind("killed", 0), 0u);
  std::string stopped;
  for (int tries = 0; tries < 50 && StateField(stopped, "kbmode") != StateField(stateBefore, "kbmode"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendOrder(*machine, "state");
    stopped = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  }
  EXPECT_EQ(stopped, stateBefore);
  SendOrder(*machine, "kill " + std::to_string(SIGCONT));
  // Keys typed before the keyboard is taken again are the shell's, not ours.
  std::string continued = stopped;
  for (int tries = 0; tries < 50 && StateField(continued, "kbmode") == StateField(stateBefore, "kbmode"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendOrder(*machine, "state");
    continued = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  }
  ExpectScreenAfter(TypeText("again"));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

// A key typed before the keyboard gives key codes came as a byte, and a
// byte read as a key code is a key: "-" is 2Dh, the X key's press. Typed
// ahead of the start, or while the program is stopped, it is dropped, not
// typed as "x".
TEST_F(LinuxConsole, KeysTypedBeforeTheKeyCodesAreDropped) {
  SendOrder(*machine, "show 1");
  ASSERT_EQ(AwaitLine(*machine, {"shown", "error"}, kExitTimeoutMs), "shown 1");
  ASSERT_TRUE(SendChord(*machine, {"minus"}));
  AwaitChordsOver(*machine);
  StartProgram();
  ExpectScreenAfter(TypeText("ahead"));
  const std::string textMode = StateField(stateBefore, "kbmode");
  SendOrder(*machine, "kill " + std::to_string(SIGTSTP));
  ASSERT_EQ(AwaitLine(*machine, {"killed"}, kExitTimeoutMs).rfind("killed", 0), 0u);
  ASSERT_EQ(StateField(AwaitState("kbmode", textMode), "kbmode"), textMode) << "the keyboard was not given back";
  ASSERT_TRUE(SendChord(*machine, {"minus"}));
  AwaitChordsOver(*machine);
  SendOrder(*machine, "kill " + std::to_string(SIGCONT));
  ASSERT_EQ(AwaitLine(*machine, {"killed"}, kExitTimeoutMs).rfind("killed", 0), 0u);
  ASSERT_EQ(StateField(AwaitState("kbmode", "2"), "kbmode"), "2") << "the keyboard was not taken again";
  ExpectScreenAfter(TypeText("again"));
}

// Continued while another VT is shown, the program leaves the console's
// palette and font alone until its own VT is shown again.
TEST_F(LinuxConsole, ContinuedBehindAnotherVtWaitsToBeShown) {
  StartProgram();
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  SendOrder(*machine, "kill " + std::to_string(SIGTSTP));
  ASSERT_EQ(AwaitLine(*machine, {"killed"}, kExitTimeoutMs).rfind("killed", 0), 0u);
  std::string state;
  for (int tries = 0; tries < 50 && StateField(state, "active") != "2"; ++tries) {
    // Stopped, tty1 is the console's again, and Ctrl+Alt+F2 is its own.
    if (tries % 10 == 0) SendChord(*machine, {"ctrl", "alt", "f2"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendOrder(*machine, "state");
    state = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  }
  ASSERT_EQ(StateField(state, "active"), "2");
  SendOrder(*machine, "kill " + std::to_string(SIGCONT));
  ASSERT_EQ(AwaitLine(*machine, {"killed"}, kExitTimeoutMs).rfind("killed", 0), 0u);
  for (int tries = 0; tries < 50 && StateField(state, "vtmode") != "1"; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendOrder(*machine, "state");
    state = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  }
  ASSERT_EQ(StateField(state, "vtmode"), "1") << "the program did not take VT switching again";
  for (const char* field : {"active", "palette", "font", "unimap"}) {
    EXPECT_EQ(StateField(state, field), field == std::string("active") ? "2" : StateField(stateBefore, field))
        << field;
  }
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f1"}));
  ExpectScreenAfter(TypeText("shown"));
  TextView view;
  ASSERT_TRUE(ReadTextView(*machine, view));
  EXPECT_EQ(view.characterHeight, 8);
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

// Ctrl and Alt kept down through Ctrl+Alt+F1 back to the program's console
// are still down there: F2 with them switches again, and o and - with them
// are Alt+O and Alt+- (as the PC gives Ctrl+Alt with a key), not typed.
TEST_F(LinuxConsole, CtrlAltHeldThroughASwitchBackStillCount) {
  StartProgram();
  ExpectScreenAfter(TypeText("held"));
  auto comeBackHoldingCtrlAlt = [this] {
    ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f2"}));
    ASSERT_EQ(StateField(AwaitState("active", "2"), "active"), "2") << machine->log;
    ASSERT_TRUE(PressKeys(*machine, {"ctrl", "alt", "f1"}));
    ASSERT_TRUE(ReleaseKeys(*machine, {"f1"}));
    // The keyboard is the program's again: key codes (K_MEDIUMRAW).
    ASSERT_EQ(StateField(AwaitState("kbmode", "2"), "kbmode"), "2");
  };
  comeBackHoldingCtrlAlt();
  ASSERT_TRUE(PressKeys(*machine, {"f2"}));
  ASSERT_TRUE(ReleaseKeys(*machine, {"f2", "alt", "ctrl"}));
  EXPECT_EQ(StateField(AwaitState("active", "2"), "active"), "2") << "Ctrl+Alt+F2 did not switch";
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f1"}));
  ExpectScreenAfter({});
  comeBackHoldingCtrlAlt();
  ASSERT_TRUE(PressKeys(*machine, {"o"}));
  ASSERT_TRUE(ReleaseKeys(*machine, {"o"}));
  ASSERT_TRUE(PressKeys(*machine, {"minus"}));
  ASSERT_TRUE(ReleaseKeys(*machine, {"minus", "alt", "ctrl"}));
  pressed.push_back(Chord({"ctrl", "alt", "o"}, {Extended(24)}));
  pressed.push_back(Chord({"ctrl", "alt", "minus"}, {Extended(130)}));
  ExpectScreenAfter(TypeText("x"));
}

// Keys read on tty1 and the screen drawn on tty2 make no PC: neither
// console is taken, tty1 keeps its keyboard, palette and font, and the
// editor is drawn on tty2 as on any terminal.
TEST_F(LinuxConsole, InputOnOneConsoleAndOutputOnAnotherTakeNeither) {
  SendOrder(*machine, "run split");
  ASSERT_EQ(AwaitLine(*machine, {"started", "error"}, kExitTimeoutMs).rfind("started", 0), 0u) << machine->log;
  running = true;
  SendOrder(*machine, "show 2");
  ASSERT_EQ(AwaitLine(*machine, {"shown", "error"}, kExitTimeoutMs), "shown 2");
  ExpectScreenAfter({});
  SendOrder(*machine, "show 1");
  ASSERT_EQ(AwaitLine(*machine, {"shown", "error"}, kExitTimeoutMs), "shown 1");
  PressAll(TypeText("split"));
  // Typed on tty1 before tty2 is shown, or tty2 would echo them.
  AwaitChordsOver(*machine);
  SendOrder(*machine, "state");
  std::string during = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  for (const char* field : {"kbmode", "vtmode", "rows", "palette", "font", "unimap", "keymap"}) {
    EXPECT_EQ(StateField(during, field), StateField(stateBefore, field)) << field;
  }
  SendOrder(*machine, "show 2");
  ASSERT_EQ(AwaitLine(*machine, {"shown", "error"}, kExitTimeoutMs), "shown 2");
  ExpectScreenAfter({});
  SendOrder(*machine, "show 1");
  ASSERT_EQ(AwaitLine(*machine, {"shown", "error"}, kExitTimeoutMs), "shown 1");
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

// On a console in graphics mode (an X server's) nothing drawn would be
// seen: the program says so and ends at once, having taken nothing.
TEST_F(LinuxConsole, AConsoleInGraphicsModeIsRefused) {
  SendOrder(*machine, "graphics on");
  ASSERT_EQ(AwaitLine(*machine, {"graphics", "error"}, kExitTimeoutMs), "graphics on");
  SendOrder(*machine, "state");
  std::string graphics = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  SendOrder(*machine, "run");
  ASSERT_EQ(AwaitLine(*machine, {"started", "error"}, kExitTimeoutMs).rfind("started", 0), 0u) << machine->log;
  running = true;
  ExpectEnding("exit 1");
  SendOrder(*machine, "state");
  EXPECT_EQ(AwaitLine(*machine, {"state"}, kExitTimeoutMs), graphics);
  // The refusal, written while nothing was drawn, shows with the text.
  SendOrder(*machine, "graphics off");
  ASSERT_EQ(AwaitLine(*machine, {"graphics", "error"}, kExitTimeoutMs), "graphics off");
  WaitForRowWith("vellumark: the console is in graphics mode");
  ExpectConsoleAsBefore();
}

// A SIGKILL cannot be caught: the keyboard stays in key codes, the font and
// the size the program's. The ways back docs/terminal.md gives: root's kbd_mode
// (the owner's is refused from another console, and kbd_mode wants -f to
// leave key codes) or Alt+SysRq+R on the console; then Ctrl+Alt+F-keys
// switch again, and root's setfont puts the system's font back.
struct KeyboardBack {
  const char* name;
  bool sysRq;  // Alt+SysRq+R, else root's kbd_mode
};

void PrintTo(const KeyboardBack& way, std::ostream* out) { *out << way.name; }

class AfterAKill : public LinuxConsole, public ::testing::WithParamInterface<KeyboardBack> {};

TEST_P(AfterAKill, TheKeyboardAndFontComeBackAsDocumented) {
  if (parts->kbdMode.empty() || parts->setfont.empty()) {
    GTEST_SKIP() << "kbd_mode or setfont is missing (Debian package kbd)";
  }
  // The system's font as a file, as a system keeps it for setfont.
  ASSERT_EQ(RunTool("root", "setfont -O /tmp/system.psf -C /dev/tty1").status, 0);
  StartProgram();
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  SendOrder(*machine, "kill 9");
  ExpectEnding("signal 9");
  // The shell the program was started from still holds tty1.
  SendOrder(*machine, "login");
  ASSERT_EQ(AwaitLine(*machine, {"login", "error"}, kExitTimeoutMs), "login");
  SendOrder(*machine, "state");
  std::string killed = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  ASSERT_EQ(StateField(killed, "kbmode"), "2");
  EXPECT_EQ(StateField(killed, "rows"), "50");
  ToolRun owners = RunTool("artist", "kbd_mode -f -u -C /dev/tty1");
  EXPECT_NE(owners.status, 0) << owners.output;
  EXPECT_NE(owners.output.find("Operation not permitted"), std::string::npos) << owners.output;
  if (GetParam().sysRq) {
    ASSERT_TRUE(SendChord(*machine, {"alt", "sysrq", "r"}));
  } else {
    EXPECT_NE(RunTool("root", "kbd_mode -u -C /dev/tty1").status, 0) << "kbd_mode left key codes without -f";
    EXPECT_EQ(RunTool("root", "kbd_mode -f -u -C /dev/tty1").status, 0);
  }
  std::string unicode = StateField(stateBefore, "kbmode");
  EXPECT_EQ(StateField(AwaitState("kbmode", unicode), "kbmode"), unicode);
  // The kernel finds the program gone and takes VT switching back.
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f2"}));
  EXPECT_EQ(StateField(AwaitState("active", "2"), "vtmode"), "0");
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f1"}));
  EXPECT_EQ(StateField(AwaitState("active", "1"), "active"), "1");
  ToolRun font = RunTool("root", "setfont -h16 -C /dev/tty1 /tmp/system.psf");
  EXPECT_EQ(font.status, 0) << font.output;
  SendOrder(*machine, "state");
  std::string mended = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  for (const char* field : {"kbmode", "vtmode", "rows", "font", "unimap", "keymap"}) {
    EXPECT_EQ(StateField(mended, field), StateField(stateBefore, field)) << field;
  }
}

INSTANTIATE_TEST_SUITE_P(LinuxConsole, AfterAKill,
                         ::testing::Values(KeyboardBack{"RootsKbdMode", false}, KeyboardBack{"AltSysRqR", true}),
                         [](const ::testing::TestParamInfo<KeyboardBack>& info) {
                           return std::string(info.param.name);
                         });

// A SIGSTOP cannot be caught either: the keyboard stays in key codes and no
// Ctrl+Alt+F-key leaves the console. Alt+SysRq+R gives the shell its keys
// back, and fg (the SIGCONT it sends) lets the program carry on, its
// keyboard taken again.
TEST_F(LinuxConsole, AfterAStopAltSysRqRAndFgCarryOn) {
  StartProgram();
  ExpectScreenAfter(TypeText("stop"));
  SendOrder(*machine, "kill " + std::to_string(SIGSTOP));
  ASSERT_EQ(AwaitLine(*machine, {"killed", "error"}, kExitTimeoutMs).rfind("killed", 0), 0u) << machine->log;
  ASSERT_TRUE(SendChord(*machine, {"alt", "sysrq", "r"}));
  ASSERT_EQ(StateField(AwaitState("kbmode", StateField(stateBefore, "kbmode")), "kbmode"),
            StateField(stateBefore, "kbmode"));
  SendOrder(*machine, "kill " + std::to_string(SIGCONT));
  ASSERT_EQ(AwaitLine(*machine, {"killed", "error"}, kExitTimeoutMs).rfind("killed", 0), 0u) << machine->log;
  ASSERT_EQ(StateField(AwaitState("kbmode", "2"), "kbmode"), "2") << "the keyboard was not taken again";
  ExpectScreenAfter(TypeText("fg"));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

// The chooser's samples of colours 8-15 and a character typed on a bright
// background hold attribute bit 7, which the VGA blinks itself.
TEST_F(LinuxConsole, TheChooserAndBlinkingCellsAreTheHeadlessOnes) {
  StartProgram();
  ExpectScreenAfter({Chord({"alt", "a"}, {Extended(30)})});
  ExpectScreenAfter({Chord({"right"}, {Extended(77)}), Chord({"ret"}, {Plain(13)})});
  std::vector<Press> brighter(9, Chord({"ctrl", "pgup"}, {Extended(132)}));
  ExpectScreenAfter(brighter);
  ExpectScreenAfter(TypeText("Blink"));
  TextView view;
  ASSERT_TRUE(ReadTextView(*machine, view));
  int blinking = 0;
  for (size_t i = 1; i < view.cells.size(); i += 2) blinking += (view.cells[i] & 0x80) != 0;
  EXPECT_GE(blinking, 5);
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

// A P6 picture as QEMU's screendump writes it: width, height, RGB bytes.
struct Screendump {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool ReadScreendump(const std::string& path, Screendump& dump) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  int maximum = 0;
  bool read = std::fscanf(file, "P6 %d %d %d", &dump.width, &dump.height, &maximum) == 3 && maximum == 255 &&
              std::fgetc(file) != EOF;
  if (read) {
    dump.rgb.resize(static_cast<size_t>(dump.width) * dump.height * 3);
    read = std::fread(dump.rgb.data(), 1, dump.rgb.size(), file) == dump.rgb.size();
  }
  std::fclose(file);
  return read;
}

// The cells of the dump that do not show what the VGA picture shows: each
// 8-pixel cell of the framebuffer console against the first 8 of the
// picture's 9 (the console draws no ninth column). The cursor's cell is
// left out, since the console blinks it. Names the first dozen in cells.
int CountDifferentCells(const Screendump& dump, const std::vector<uint32_t>& picture, const ExpectedScreen& expected,
                        std::string& first) {
  int height = PictureCellHeight(expected.rows);
  int differing = 0;
  for (int row = 0; row < expected.rows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      if (column + 1 == expected.cursorColumn && row + 1 == expected.cursorRow) continue;
      bool same = true;
      for (int y = row * height; y < row * height + height && same; ++y) {
        for (int x = 0; x < 8 && same; ++x) {
          uint32_t want = picture[static_cast<size_t>(y) * kPictureWidth + column * kPictureCellWidth + x] & 0xFFFFFF;
          const uint8_t* got = &dump.rgb[(static_cast<size_t>(y) * dump.width + column * 8 + x) * 3];
          same = static_cast<uint32_t>((got[0] << 16) | (got[1] << 8) | got[2]) == want;
        }
      }
      if (same) continue;
      if (differing++ < 12) first += " " + std::to_string(row + 1) + "," + std::to_string(column + 1);
    }
  }
  return differing;
}

// Waits until the screendump shows the picture of the headless screen after
// the keys; a dump that never does is kept under the name given.
void ExpectPictureAfter(Machine& machine, const std::vector<Press>& pressed, const std::string& keptAs) {
  ExpectedScreen expected = ScreenAfter(pressed);
  std::vector<uint32_t> picture(kPictureBytes / 4);
  PictureState state;
  std::vector<PictureRect> changed;
  std::vector<Cell> cells;
  for (size_t i = 0; i + 1 < expected.cells.size(); i += 2) cells.push_back({expected.cells[i], expected.cells[i + 1]});
  DrawPicture(cells.data(), expected.rows, expected.cursorColumn, expected.cursorRow, true, false, state,
              picture.data(), changed);
  std::string path = machine.directory + "/screen.ppm";
  Screendump dump;
  int differing = -1;
  std::string first;
  for (int tries = 0; tries < kScreenTimeoutMs / 200 && differing != 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!DumpScreen(machine, path) || !ReadScreendump(path, dump) || dump.width < 640 || dump.height < 400) continue;
    first.clear();
    differing = CountDifferentCells(dump, picture, expected, first);
  }
  EXPECT_EQ(differing, 0) << expected.rows << " rows: cells differ at" << first << "; the dump is " << dump.width
                          << "x" << dump.height << ", kept as " << keptAs;
  if (differing != 0) std::filesystem::copy_file(path, keptAs, std::filesystem::copy_options::overwrite_existing);
}

// The program on a framebuffer console (the bochs DRM driver, no
// nomodeset): the screen as pixels, against the picture the window draws,
// in 80x25 and 80x50; and the console as it was after the end.
TEST(FramebufferConsole, ScreendumpIsTheWindowsPicture) {
  MachineParts parts = FindMachineParts();
  if (!parts.missing.empty()) GTEST_SKIP() << parts.missing;
  Machine machine;
  std::string error;
  BootOptions options;
  options.framebuffer = true;
  bool booted = BootMachine(machine, parts, options, error);
  if (!booted) StopMachine(machine);
  ASSERT_TRUE(booted) << error;
  SendOrder(machine, "state");
  std::string before = AwaitLine(machine, {"state"}, kExitTimeoutMs);
  SendOrder(machine, "run");
  EXPECT_EQ(AwaitLine(machine, {"started", "error"}, kExitTimeoutMs).rfind("started", 0), 0u) << machine.log;

  std::vector<Press> pressed;
  ExpectPictureAfter(machine, pressed, "framebuffer-25.ppm");
  pressed.push_back(Chord({"alt", "m"}, {Extended(50)}));
  for (const Press& press : TypeText("Fifty")) pressed.push_back(press);
  for (const Press& press : pressed) SendChord(machine, press.chord);
  ExpectPictureAfter(machine, pressed, "framebuffer-50.ppm");

  SendChord(machine, {"ctrl", "x"});
  EXPECT_EQ(AwaitLine(machine, {"exit", "signal"}, kExitTimeoutMs), "exit 0") << machine.log;
  SendOrder(machine, "state");
  EXPECT_EQ(AwaitLine(machine, {"state"}, kExitTimeoutMs), before);
  StopMachine(machine);
}

}  // namespace
