// The terminal program on the Linux console of a PC, under QEMU: what the
// VGA holds in text memory, cell by cell, against the headless console's
// screen for the same keys; and the console after each way out, as it was
// before the program ran.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "machine.h"

namespace {

constexpr int kScreenTimeoutMs = 30000;  // keys through TCG, the kernel and the program
constexpr int kExitTimeoutMs = 30000;
constexpr int kColumns = 80;

// A key pressed on the machine's keyboard and the key the PC's BIOS gives
// for it, which the headless console is handed.
struct Press {
  std::vector<std::string> chord;  // QEMU key names, held together
  std::vector<Key> pc;             // what the editor reads for it
};

// The characters a test types, as the keys of a US keyboard.
Press Type(char c) {
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  static const char kPlain[] = "`1234567890-=[]\\;',./";
  static const char* const kNames[] = {"grave_accent", "1", "2", "3", "4", "5", "6", "7",
                                       "8", "9", "0", "minus", "equal", "bracket_left",
                                       "bracket_right", "backslash", "semicolon", "apostrophe",
                                       "comma", "dot", "slash"};
  Press press{{}, {Plain(static_cast<uint8_t>(c))}};
  if (c >= 'a' && c <= 'z') {
    press.chord = {std::string(1, c)};
  } else if (c >= 'A' && c <= 'Z') {
    press.chord = {"shift", std::string(1, static_cast<char>(c - 'A' + 'a'))};
  } else if (c == ' ') {
    press.chord = {"spc"};
  } else if (const char* at = std::strchr(kPlain, c); at != nullptr && c != 0) {
    press.chord = {kNames[at - kPlain]};
  } else if (const char* at = std::strchr(kShifted, c); at != nullptr && c != 0) {
    press.chord = {"shift", kNames[at - kShifted]};
  }
  return press;
}

std::vector<Press> TypeText(const std::string& text) {
  std::vector<Press> presses;
  for (char c : text) presses.push_back(Type(c));
  return presses;
}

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
    for (int x = 1; x <= kColumns; ++x) {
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
  return std::to_string(differing) + " cells differ\n" + text;
}

bool SameScreen(const TextView& view, const ExpectedScreen& expected) {
  return view.rows == expected.rows && view.cells == expected.cells && view.cursorColumn == expected.cursorColumn &&
         view.cursorRow == expected.cursorRow;
}

// One machine for the whole suite: it boots once, and each test starts the
// program afresh on tty1 and ends it.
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
    if (running) {
      SendChord(*machine, {"ctrl", "x"});
      AwaitLine(*machine, {"exit", "signal"}, kExitTimeoutMs);
    }
  }

  // Starts the program and waits for its start-up screen.
  void StartProgram() {
    SendOrder(*machine, "run");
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

  // Ends the program with the chord, or with a signal sent to it, and
  // checks the status it reports.
  void ExpectEnding(const std::string& report) {
    std::string line = AwaitLine(*machine, {"exit", "signal"}, kExitTimeoutMs);
    running = line.empty();
    EXPECT_EQ(line, report) << machine->log;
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
  // An underline: the last scan lines of the character cell (once a font
  // is loaded the kernel draws it ending a line above the cell's last).
  EXPECT_GE(view.cursorStart, view.characterHeight - 3);
  EXPECT_GE(view.cursorEnd, view.characterHeight - 2);
}

TEST_F(LinuxConsole, CtrlXEndsWithZeroAndTheConsoleAsItWas) {
  StartProgram();
  ExpectScreenAfter(TypeText("Hello, PC!"));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

}  // namespace

// ---- The console taken as the PC's, and given back ----

namespace {

// One field of a "state" line ("kbmode=3 ... palette=..."), or "".
std::string StateField(const std::string& state, const std::string& name) {
  size_t at = state.find(" " + name + "=");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 2;
  return state.substr(start, state.find(' ', start) - start);
}

Press Chord(std::vector<std::string> chord, std::vector<Key> pc) { return {std::move(chord), std::move(pc)}; }

}  // namespace

// The keys a terminal's bytes cannot carry, each as the BIOS would give it.
TEST_F(LinuxConsole, KeysOfEveryKindArriveApart) {
  StartProgram();
  ExpectScreenAfter(TypeText("Ab1"));
  ExpectScreenAfter({Chord({"alt", "f2"}, {Extended(105)}), Chord({"shift", "f1"}, {Extended(84)}),
                     Chord({"ctrl", "f3"}, {Extended(96)}), Chord({"alt", "f10"}, {Extended(113)})});
  ExpectScreenAfter({Chord({"ctrl", "left"}, {Extended(115)}), Chord({"shift", "tab"}, {Extended(15)}),
                     Chord({"ctrl", "end"}, {Extended(117)}), Chord({"alt", "up"}, {Extended(152)})});
  // The rest of the PC keyboard, which no terminal sends apart.
  ExpectScreenAfter({Chord({"ctrl", "ret"}, {Plain(10)}), Chord({"ctrl", "backspace"}, {Plain(127)}),
                     Chord({"ctrl", "tab"}, {Extended(148)}), Chord({"alt", "ret"}, {Extended(28)}),
                     Chord({"alt", "backspace"}, {Extended(14)}), Chord({"alt", "kp_enter"}, {Extended(166)}),
                     Chord({"ctrl", "kp_5"}, {Extended(143)}), Chord({"alt", "kp_multiply"}, {Extended(55)}),
                     Chord({"ctrl", "kp_divide"}, {Extended(149)}), Chord({"shift", "f11"}, {Extended(135)}),
                     Chord({"alt", "f12"}, {Extended(140)}), Chord({"ctrl", "insert"}, {Extended(146)}),
                     Chord({"alt", "delete"}, {Extended(163)}), Chord({"alt", "minus"}, {Extended(130)}),
                     Chord({"ctrl", "backslash"}, {Plain(28)}), Chord({"ctrl", "bracket_right"}, {Plain(29)})});
  // Typed by number: Alt held, 2 5 4 on the keypad.
  ExpectScreenAfter({Chord({"alt", "kp_2", "kp_5", "kp_4"}, {Plain(254)})});
  // Caps Lock, which the program keeps itself while it reads key codes.
  ExpectScreenAfter({Chord({"caps_lock"}, {}), Chord({"q"}, {Plain('Q')}), Chord({"1"}, {Plain('1')}),
                     Chord({"caps_lock"}, {}), Chord({"q"}, {Plain('q')})});
  // Ctrl+Home changes the colour.
  ExpectScreenAfter({Chord({"ctrl", "home"}, {Extended(119)})});
  ExpectScreenAfter({Chord({"esc"}, {Plain(27)})});
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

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
  // Ended in 80x50, the console is as it was all the same.
  ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
  ASSERT_TRUE(SendChord(*machine, {"alt", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

// While the second VT is shown, tty1 has its keyboard, palette, font and
// map as they were; back on tty1 the screen is the program's again.
TEST_F(LinuxConsole, AnotherVtShownHasTheConsoleAsItWas) {
  StartProgram();
  ExpectScreenAfter(TypeText("away"));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f2"}));
  std::string away;
  for (int tries = 0; tries < 50 && StateField(away, "active") != "2"; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendOrder(*machine, "state");
    away = AwaitLine(*machine, {"state"}, kExitTimeoutMs);
  }
  ASSERT_EQ(StateField(away, "active"), "2") << machine->log;
  for (const char* field : {"kbmode", "palette", "font", "unimap", "keymap"}) {
    EXPECT_EQ(StateField(away, field), StateField(stateBefore, field)) << field;
  }
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "alt", "f1"}));
  ExpectScreenAfter(TypeText("back"));
  ASSERT_TRUE(SendChord(*machine, {"ctrl", "x"}));
  ExpectEnding("exit 0");
  ExpectConsoleAsBefore();
}

// Ctrl+Break, the ending signals, a crash: each way out leaves the console
// as it was.
TEST_F(LinuxConsole, EveryWayOutGivesTheConsoleBack) {
  struct WayOut {
    std::vector<std::string> chord;  // or, when empty, the signal
    int signalNumber;
    const char* report;
  };
  const WayOut ways[] = {
      {{"alt_r", "x"}, 0, "exit 0"},  // the right Alt is an Alt where AltGr types nothing
      {{"ctrl", "c"}, 0, "exit 255"},      {{"ctrl", "pause"}, 0, "exit 255"}, {{}, SIGTERM, "exit 143"},
      {{}, SIGHUP, "exit 129"},            {{}, SIGSEGV, "signal 11"},         {{}, SIGABRT, "signal 6"},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.report);
    StartProgram();
    ExpectScreenAfter({Chord({"alt", "m"}, {Extended(50)})});
    if (way.chord.empty()) {
      SendOrder(*machine, "kill " + std::to_string(way.signalNumber));
    } else {
      ASSERT_TRUE(SendChord(*machine, way.chord));
    }
    ExpectEnding(way.report);
    ExpectConsoleAsBefore();
  }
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
