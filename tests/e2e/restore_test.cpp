// What docs/terminal.md promises at every way out, and around every stop: the
// terminal's modes, its cursor shape and xterm's Alt setting put back, keys
// typed after the end left for nobody, the program stopped and continued by
// job control as a shell expects, and an end within a bounded time when the
// terminal has stopped reading.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "pty_fixture.h"

namespace {

// The cursor's shape as the test terminal (libvterm) answered it: a
// blinking block.
constexpr char kCursorShapeBack[] = "\x1b[1 q";
constexpr char kAltSettingBack[] = "\x1b[?1036r";

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---- Every way out ----

struct WayOut {
  const char* name;
  const char* keys;   // sent, or nullptr
  int signalNumber;   // sent when there are no keys
  int exitCode;       // -1: ends by the signal itself
};

const WayOut kWaysOut[] = {
    {"CtrlX", "\x18", 0, 0},
    {"AltX", "\x1bx", 0, 0},
    {"CtrlC", "\x03", 0, 255},
    {"Sigint", nullptr, SIGINT, 255},
    {"Sigterm", nullptr, SIGTERM, 143},
    {"Sighup", nullptr, SIGHUP, 129},
    {"Sigquit", nullptr, SIGQUIT, 131},
    // Signals whose default ends the program: it still ends by them.
    {"Sigpipe", nullptr, SIGPIPE, -1},
    {"Sigusr1", nullptr, SIGUSR1, -1},
    {"Sigusr2", nullptr, SIGUSR2, -1},
    {"Sigalrm", nullptr, SIGALRM, -1},
    {"Sigvtalrm", nullptr, SIGVTALRM, -1},
    {"Sigprof", nullptr, SIGPROF, -1},
    {"Sigxcpu", nullptr, SIGXCPU, -1},
    {"Sigxfsz", nullptr, SIGXFSZ, -1},
    {"Sigpwr", nullptr, SIGPWR, -1},
    {"Sigio", nullptr, SIGIO, -1},
    {"Sigsys", nullptr, SIGSYS, -1},
    // The crash signals.
    {"Sigsegv", nullptr, SIGSEGV, -1},
    {"Sigabrt", nullptr, SIGABRT, -1},
    {"Sigbus", nullptr, SIGBUS, -1},
    {"Sigfpe", nullptr, SIGFPE, -1},
    {"Sigill", nullptr, SIGILL, -1},
    {"Sigtrap", nullptr, SIGTRAP, -1},
};

struct WayOutCase {
  WayOut way;
  const char* term;
};

void PrintTo(const WayOutCase& test, std::ostream* os) { *os << test.way.name << " on " << test.term; }

class EveryWayOut : public ProgramOnPty, public ::testing::WithParamInterface<WayOutCase> {};

// After the quit key or the signal: the modes as they were, and the bytes
// that put the cursor shape and the Alt setting back, where they apply.
TEST_P(EveryWayOut, PutsTheTerminalBack) {
  const WayOut& way = GetParam().way;
  bool linux = std::string(GetParam().term) == "linux";
  PtyOptions options;
  options.term = GetParam().term;
  Start(options);
  size_t sentBefore = session.output.size();
  if (way.keys != nullptr) SendToPty(session, way.keys);
  else SignalProgram(session, way.signalNumber);
  ASSERT_TRUE(WaitForExit(session, 5000)) << "still running";
  if (way.exitCode >= 0) {
    EXPECT_EQ(KillingSignal(session), 0);
    EXPECT_EQ(ExitCode(session), way.exitCode);
  } else {
    EXPECT_EQ(KillingSignal(session), way.signalNumber) << "ended by the same signal, for the shell to see";
  }
  ExpectModesRestored();
  std::string after = session.output.substr(sentBefore);
  EXPECT_EQ(after.find(kCursorShapeBack) != std::string::npos, !linux) << "cursor shape";
  EXPECT_EQ(after.find(kAltSettingBack) != std::string::npos, !linux) << "Alt setting";
  EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
  EXPECT_NE(ScreenText(session).find("Vellumark"), std::string::npos) << "the last screen stays visible";
}

std::vector<WayOutCase> WaysOutOnTerminals() {
  std::vector<WayOutCase> cases;
  for (const char* term : {"xterm-256color", "linux"}) {
    for (const WayOut& way : kWaysOut) cases.push_back({way, term});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryWayOut, ::testing::ValuesIn(WaysOutOnTerminals()),
                         [](const auto& info) {
                           std::string term = info.param.term;
                           return std::string(info.param.way.name) + (term == "linux" ? "_Linux" : "_Xterm");
                         });

using TerminalRestore = ProgramOnPty;

// Typed while the program was on its way out (here: while the terminal had
// stopped taking its last bytes): those keys are dropped, not left for the
// shell to run.
TEST_F(TerminalRestore, KeysTypedAfterTheQuitKeyAreNotLeftForTheShell) {
  Start();
  StopTerminalOutput(session, true);
  SendToPty(session, "\x18");
  usleep(50 * 1000);  // read by now, and the program waits to write its last bytes
  SendToPty(session, "rm -rf typed-ahead\r");
  usleep(100 * 1000);
  StopTerminalOutput(session, false);
  ExpectEndedWith(0);
  ExpectModesRestored();
  EXPECT_EQ(UnreadInput(session), "");
}

// kitty reports Caps Lock (64) and Num Lock (128) among its modifiers; they
// change no key.
TEST_F(TerminalRestore, KittysLockBitsAreNoModifiers) {
  Start();
  SendToPty(session, "\x1b[97;65u\x1b[98;129u\x1b[99;193u");
  WaitForQuiet(session, 150, 3000);
  EXPECT_EQ(RowText(session, 2).substr(0, 3), "abc") << ScreenText(session);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

// ---- kitty's keyboard flags ----

constexpr char kKittyQuestion[] = "\x1b[?u";
constexpr char kKittyPush[] = "\x1b[>1u";
constexpr char kKittyPop[] = "\x1b[<u";

// Asked at start (not on the Linux console); without an answer nothing is
// pushed, so nothing is popped.
TEST_F(TerminalRestore, KittysKeyboardFlagsAreAskedForAndLeftAloneWithoutAnAnswer) {
  for (const char* term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    PtyOptions options;
    options.term = term;
    Restart(options);
    EXPECT_EQ(session.output.find(kKittyQuestion) != std::string::npos, std::string(term) != "linux");
    SendToPty(session, "\x18");
    ExpectEndedWith(0);
    EXPECT_EQ(session.output.find(kKittyPush), std::string::npos);
    EXPECT_EQ(session.output.find(kKittyPop), std::string::npos);
  }
}

// The terminal answers: flag 1 is pushed, popped around a suspend and
// pushed again, and popped on the way out.
TEST_F(TerminalRestore, KittysKeyboardFlagsArePushedOnItsAnswerAndPoppedOnEveryWayOut) {
  StartAsJob();
  SendToPty(session, "\x1b[?0u");
  WaitForQuiet(session, 150, 3000);
  size_t pushed = session.output.find(kKittyPush);
  ASSERT_NE(pushed, std::string::npos) << "pushed on the answer";
  EXPECT_EQ(session.output.find(kKittyPop), std::string::npos);
  SendToPty(session, "\x1b[27u");  // Esc, as kitty sends it now: a key of its own
  WaitForQuiet(session, 100, 2000);
  EXPECT_FALSE(WaitForExit(session, 50)) << "still running";

  size_t beforeStop = session.output.size();
  SignalProgram(session, SIGTSTP);
  ASSERT_TRUE(WaitForStop(session, 3000));
  EXPECT_NE(session.output.find(kKittyPop, beforeStop), std::string::npos) << "popped for the shell";
  size_t beforeContinue = session.output.size();
  ContinueAfterTheShell();
  WaitForQuiet(session, 150, 3000);
  EXPECT_NE(session.output.find(kKittyPush, beforeContinue), std::string::npos) << "pushed again";

  size_t beforeQuit = session.output.size();
  SendToPty(session, "\x1b[120;5u");  // Ctrl+X in kitty's form
  ExpectEndedWith(0);
  EXPECT_NE(session.output.find(kKittyPop, beforeQuit), std::string::npos) << "popped at the end";
  ExpectModesRestored();
}

// ---- Job control ----

struct StopCase {
  const char* name;
  int signalNumber;
  bool jobControl;  // false: the program leads its own session, where these signals do not stop it by themselves
};

const StopCase kStopCases[] = {
    {"Sigtstp", SIGTSTP, true},
    {"Sigttin", SIGTTIN, true},
    {"Sigttou", SIGTTOU, true},
    {"SigtstpAsSessionLeader", SIGTSTP, false},
};

void PrintTo(const StopCase& test, std::ostream* os) { *os << test.name; }

class StoppedFromOutside : public ProgramOnPty, public ::testing::WithParamInterface<StopCase> {};

// Stopped: the terminal as at exit, for the shell. Continued in the
// foreground: our modes again and the whole screen drawn again over
// whatever the shell left on it.
TEST_P(StoppedFromOutside, HandsTheTerminalBackAndRedrawsWhenContinued) {
  PtyOptions options;
  options.jobControl = GetParam().jobControl;
  Start(options);
  std::string screen = ScreenText(session);
  size_t sentBefore = session.output.size();
  SignalProgram(session, GetParam().signalNumber);
  ASSERT_TRUE(WaitForStop(session, 3000)) << "state " << ProgramState(session);
  std::string whileStopped = session.output.substr(sentBefore);
  EXPECT_NE(whileStopped.find(kCursorShapeBack), std::string::npos);
  EXPECT_NE(whileStopped.find(kAltSettingBack), std::string::npos);
  EXPECT_NE(whileStopped.find("\x1b[?25h"), std::string::npos);
  ExpectModesRestored();

  sentBefore = session.output.size();
  if (GetParam().jobControl) {
    ContinueAfterTheShell();
  } else {
    const char shellLines[] = "\x1b[H\x1b[2J$ ";
    vterm_input_write(session.vt, shellLines, sizeof shellLines - 1);
    SignalProgram(session, SIGCONT);
  }
  ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 3000)) << ScreenText(session);
  WaitForQuiet(session, 150, 3000);
  EXPECT_EQ(ScreenText(session), screen);
  EXPECT_NE(session.output.find("\x1b[?1036h", sentBefore), std::string::npos) << "Alt as ESC again";
  termios running = TerminalModes(session);
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG), 0u);

  // And it still works: typed text shows, Ctrl-X ends it.
  SendToPty(session, "Q");
  WaitForQuiet(session, 100, 2000);
  EXPECT_EQ(RowText(session, 2)[0], 'Q') << ScreenText(session);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
  ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedFromOutside, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

using JobControl = ProgramOnPty;

// Ctrl+Z is the PC's Ctrl+Z: a key, never a stop.
TEST_F(JobControl, CtrlZIsAKey) {
  StartAsJob();
  SendToPty(session, "\x1a");
  WaitForQuiet(session, 200, 2000);
  EXPECT_NE(ProgramState(session), 'T');
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

// Stopped in the middle of the chooser's slide: continued, the slide goes
// on over a screen drawn anew, and the chooser closes on what was there.
TEST_F(JobControl, StoppedWhileTheChooserSlidesItCarriesOnWhole) {
  StartAsJob();
  std::string before = ScreenText(session);
  SendToPty(session, "\x1b" "a");
  PumpPty(session, 100);
  SignalProgram(session, SIGTSTP);
  ASSERT_TRUE(WaitForStop(session, 3000));
  ExpectModesRestored();
  ContinueAfterTheShell();
  CloseTheChooserWithEnter();
  WaitForQuiet(session, 300, 5000);
  EXPECT_EQ(ScreenText(session), before);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
  ExpectModesRestored();
}

// Started in the background, the program waits, stopped (not spinning),
// until the shell gives it the terminal; only then does it draw.
TEST_F(JobControl, StartedInTheBackgroundItWaitsForTheForegroundWithoutDrawing) {
  PtyOptions options;
  options.jobControl = true;
  options.startInBackground = true;
  ASSERT_TRUE(StartOnPty(session, options));
  ASSERT_TRUE(WaitForStop(session, 3000)) << "state " << ProgramState(session);
  PumpPty(session, 200);
  EXPECT_EQ(session.output, "") << "nothing drawn from the background";
  EXPECT_EQ(ProgramState(session), 'T');
  BringJobToForeground(session);
  ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 3000)) << ScreenText(session);
  termios running = TerminalModes(session);
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON), 0u);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
  ExpectModesRestored();
}

// ---- A terminal that stopped reading ----

struct BlockedEnd {
  const char* name;
  int first;
  int second;
  int exitCode;  // that of the first
};

// Which signal decides is the unit table's (EndingSignal); here the
// program itself, each order of the ending signals and the interrupt.
const BlockedEnd kBlockedEnds[] = {
    {"SigtermThenSighup", SIGTERM, SIGHUP, 143},
    {"SighupThenSigterm", SIGHUP, SIGTERM, 129},
    {"SigquitThenSigterm", SIGQUIT, SIGTERM, 131},
    {"SigintThenSigterm", SIGINT, SIGTERM, 255},
};

void PrintTo(const BlockedEnd& test, std::ostream* os) { *os << test.name; }

class BlockedTerminal : public ProgramOnPty, public ::testing::WithParamInterface<BlockedEnd> {};

// The chooser slides in while the terminal takes nothing: the program
// waits in the middle of a write. Two ending signals: it ends within a
// bounded time, with the status of the first, its modes put back.
TEST_P(BlockedTerminal, EndsInBoundedTimeWithTheFirstSignalsStatus) {
  Start();
  StopTerminalOutput(session, true);
  SendToPty(session, "\x1b" "a");
  usleep(200 * 1000);
  SignalProgram(session, GetParam().first);
  usleep(50 * 1000);
  SignalProgram(session, GetParam().second);
  int64_t signalledMs = NowMs();
  ASSERT_TRUE(WaitForExit(session, 3000, false)) << "still running, state " << ProgramState(session);
  EXPECT_LT(NowMs() - signalledMs, 2000);
  EXPECT_EQ(KillingSignal(session), 0);
  EXPECT_EQ(ExitCode(session), GetParam().exitCode);
  StopTerminalOutput(session, false);
  ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedTerminal, ::testing::ValuesIn(kBlockedEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Continues and stops the program did not see coming ----

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

constexpr char kAltSettingSaved[] = "\x1b[?1036s";

// Continues without a stop (kill -CONT) and stops that are no suspend
// (kill -STOP, then -CONT) save xterm's Alt setting and push kitty's flags
// no more: whatever the signals, each save and push has its one put back,
// and a real suspend in between still has its own pair.
TEST_F(TerminalRestore, ContinuesWithoutAStopSeenLeaveTheTerminalAsFound) {
  StartAsJob();
  SendToPty(session, "\x1b[?0u");  // the terminal has kitty's keyboard protocol
  WaitForQuiet(session, 150, 3000);
  ASSERT_EQ(CountOf(session.output, kKittyPush), 1);
  std::string screen = ScreenText(session);
  for (int i = 0; i < 3; ++i) {
    SignalProgram(session, SIGCONT);
    WaitForQuiet(session, 100, 2000);
  }
  for (int i = 0; i < 2; ++i) {
    SignalProgram(session, SIGSTOP);
    ASSERT_TRUE(WaitForStop(session, 3000));
    SignalProgram(session, SIGCONT);
    WaitForQuiet(session, 100, 2000);
  }
  EXPECT_EQ(ScreenText(session), screen);
  EXPECT_EQ(CountOf(session.output, kKittyPush), 1) << "pushed again";
  EXPECT_EQ(CountOf(session.output, kAltSettingSaved), 1) << "saved again";
  EXPECT_EQ(CountOf(session.output, kKittyPop), 0);

  SignalProgram(session, SIGTSTP);
  ASSERT_TRUE(WaitForStop(session, 3000));
  ContinueAfterTheShell();
  ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 3000));
  SignalProgram(session, SIGCONT);
  WaitForQuiet(session, 150, 3000);
  SendToPty(session, "\x1b[113;1u");  // q, in kitty's form
  WaitForQuiet(session, 100, 2000);
  EXPECT_EQ(RowText(session, 2)[0], 'q') << ScreenText(session);
  SendToPty(session, "\x1b[120;5u");
  ExpectEndedWith(0);
  EXPECT_EQ(CountOf(session.output, kKittyPush), 2);
  EXPECT_EQ(CountOf(session.output, kKittyPop), 2);
  EXPECT_EQ(CountOf(session.output, kAltSettingSaved), 2);
  EXPECT_EQ(CountOf(session.output, kAltSettingBack), 2);
  ExpectModesRestored();
}

// Stopped from outside (SIGSTOP cannot be caught): the shell takes the
// terminal and sets its own modes. Brought back, the program sets its
// modes again and draws everything again, and at the end the modes are
// those the program found at its start.
TEST_F(TerminalRestore, AfterAStopFromOutsideTheShellsModesAreReplacedAndTheScreenRedrawn) {
  StartAsJob();
  std::string screen = ScreenText(session);
  SignalProgram(session, SIGSTOP);
  ASSERT_TRUE(WaitForStop(session, 3000));
  SetTerminalModes(session, session.modesAtStart);  // the shell's line mode, with echo
  size_t sentBefore = session.output.size();
  ContinueAfterTheShell();
  ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 3000)) << ScreenText(session);
  WaitForQuiet(session, 150, 3000);
  EXPECT_EQ(ScreenText(session), screen);
  EXPECT_EQ(TerminalModes(session).c_lflag & (ECHO | ICANON | ISIG), 0u) << "our modes again";
  EXPECT_EQ(session.output.find(kAltSettingSaved, sentBefore), std::string::npos);
  SendToPty(session, "Q");
  WaitForQuiet(session, 100, 2000);
  EXPECT_EQ(RowText(session, 2)[0], 'Q') << ScreenText(session);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
  EXPECT_EQ(CountOf(session.output, kAltSettingSaved), CountOf(session.output, kAltSettingBack));
  ExpectModesRestored();
}

// While the program is suspended the shell is the terminal's owner and
// may change its modes (stty): the program's end puts back those, not the
// ones it found at its start.
TEST_F(TerminalRestore, ModesTheShellSetDuringASuspendAreTheOnesPutBack) {
  StartAsJob();
  SignalProgram(session, SIGTSTP);
  ASSERT_TRUE(WaitForStop(session, 3000));
  termios changed = TerminalModes(session);
  changed.c_cc[VERASE] = 0x08;   // stty erase ^H
  changed.c_lflag ^= ECHOCTL;    // stty -echoctl
  SetTerminalModes(session, changed);
  ContinueAfterTheShell();
  ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 3000)) << ScreenText(session);
  WaitForQuiet(session, 150, 3000);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
  EXPECT_EQ(CompareModes(changed, TerminalModes(session)), "");
}

// ---- Signals the program inherits ignored ----

// A signal ignored when the program starts (nohup, a shell's trap) stays
// ignored: it neither ends the program nor disturbs the screen.
TEST_F(TerminalRestore, SignalsInheritedIgnoredStayIgnored) {
  const int kIgnored[] = {SIGUSR1, SIGPIPE, SIGALRM, SIGXFSZ};
  PtyOptions options;
  options.ignoredSignals.assign(std::begin(kIgnored), std::end(kIgnored));
  Start(options);
  std::string screen = ScreenText(session);
  for (int signalNumber : kIgnored) {
    SignalProgram(session, signalNumber);
    WaitForQuiet(session, 100, 2000);
    ASSERT_FALSE(WaitForExit(session, 50)) << "ended by signal " << signalNumber;
  }
  EXPECT_EQ(ScreenText(session), screen);
  EXPECT_EQ(TerminalModes(session).c_lflag & (ECHO | ICANON), 0u) << "the terminal is still ours";
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
  ExpectModesRestored();
}

// ---- The erase character ----

// A terminal whose modes name BS as the erase character, though its
// description names DEL for Backspace: both bytes are Backspace, with Alt
// too, as they are for the shell.
TEST_F(TerminalRestore, TheModesEraseCharacterIsBackspace) {
  auto screenAfter = [this](int erase, const char* keys) {
    PtyOptions options;
    options.eraseCharacter = erase;
    Restart(options);
    SendToPty(session, keys);
    WaitForQuiet(session, 150, 3000);
    std::string screen = ScreenText(session);
    SendToPty(session, "\x18");
    ExpectEndedWith(0);
    return screen;
  };
  std::string byDel = screenAfter(0x7F, "abc\x7f\x1b\x7f");
  EXPECT_EQ(screenAfter(0x08, "abc\x08\x1b\x08"), byDel);
  EXPECT_NE(screenAfter(0x7F, "abc\x08\x1b\x08"), byDel) << "BS is Ctrl+H where it is not the erase character";
}

// ---- The last screen and the blink ----

constexpr char kCtrlPgUp[] = "\x1b[5;5~";

struct BlinkEnd {
  const char* name;
  bool endInVisiblePhase;
  int signalNumber;  // 0: Ctrl-X
};

const BlinkEnd kBlinkEnds[] = {
    {"CtrlXWhileShown", true, 0},
    {"CtrlXWhileHidden", false, 0},
    {"SigtermWhileShown", true, SIGTERM},
    {"SigtermWhileHidden", false, SIGTERM},
};

void PrintTo(const BlinkEnd& test, std::ostream* os) { *os << test.name; }

class BlinkAtTheEnd : public ProgramOnPty, public ::testing::WithParamInterface<BlinkEnd> {};

// Characters typed in a blinking colour are drawn, then only their
// background, in turn; the screen that stays after the end shows them,
// whichever phase the end came in.
TEST_P(BlinkAtTheEnd, TheLastScreenShowsBlinkingCharacters) {
  Start();
  for (int i = 0; i < 8; ++i) SendToPty(session, kCtrlPgUp);  // background 8: bit 7 set
  WaitForQuiet(session, 100, 2000);
  VTermPos typedAt = CursorPosition(session);
  SendToPty(session, "\xce\xa9\xce\xa9\xce\xa9");  // three Ω
  auto shown = [&] { return ScreenCell(session, typedAt.row + 1, typedAt.col + 2).chars[0] == U'Ω'; };
  bool wanted = GetParam().endInVisiblePhase;
  bool sawOther = false;
  for (int i = 0; i < 200 && !(sawOther && shown() == wanted); ++i) {
    PumpPty(session, 5);
    sawOther = sawOther || shown() != wanted;
  }
  ASSERT_TRUE(sawOther && shown() == wanted) << "the characters do not blink: " << RowText(session, typedAt.row + 1);
  if (GetParam().signalNumber != 0) SignalProgram(session, GetParam().signalNumber);
  else SendToPty(session, "\x18");
  ASSERT_TRUE(WaitForExit(session, 5000));
  // The line below the last screen, for the shell, scrolled it up by one.
  typedAt.row -= 1;
  EXPECT_TRUE(shown()) << RowText(session, typedAt.row + 1);
  ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(Phases, BlinkAtTheEnd, ::testing::ValuesIn(kBlinkEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The cursor ----

constexpr char kCursorGrey[] = "\x1b]12;#aaaaaa\x1b\\";
constexpr char kCursorColourQuestion[] = "\x1b]12;?\x1b\\";
constexpr char kCursorShapeQuestion[] = "\x1bP$q q\x1b\\";
constexpr char kUnderlineCursor[] = "\x1b[3 q";
// libvterm, the terminal of these tests, answers for the cursor's shape
// itself; of its colour it says nothing.
constexpr char kCursorOfTheTestTerminal[] = "\x1b[1 q\x1b]112\a";

struct CursorCase {
  const char* term;
  bool underline;           // the PC's underline shape is asked for
  const char* answers;      // what the terminal answers to the questions besides, or nullptr
  const char* givenBack;    // what puts its cursor back; nullptr: nothing (the Linux console)
};

void PrintTo(const CursorCase& test, std::ostream* os) { *os << test.term; }

// The user's own cursor comes back as the terminal answered for it (a red
// bar, say), its default colour where it did not answer. urxvt draws its
// cursor in its foreground, black, which nobody sees on black cells; st
// answers with BEL; mlterm shows no underline cursor, only its block.
const CursorCase kCursorCases[] = {
    {"xterm-256color", true, "\x1b]12;rgb:ffff/0000/0000\x1b\\\x1bP1$r6 q\x1b\\",
     "\x1b[6 q\x1b]12;rgb:ffff/0000/0000\x1b\\"},  // a red bar, as the user had it
    {"xterm", true, nullptr, kCursorOfTheTestTerminal},
    {"rxvt-unicode-256color", true, "\x1b]12;rgb:0000/0000/0000\x1b\\", "\x1b[1 q\x1b]12;rgb:0000/0000/0000\x1b\\"},
    {"st-256color", true, "\x1b]12;rgb:cccc/cccc/cccc\a", "\x1b[1 q\x1b]12;rgb:cccc/cccc/cccc\x1b\\"},
    {"rxvt-unicode", true, nullptr, kCursorOfTheTestTerminal},
    {"mlterm", false, "\x90" "1$r4 q\x9c", "\x1b[4 q\x1b]112\a"},
    {"linux", false, nullptr, nullptr},
};

class CursorSetUp : public ProgramOnPty, public ::testing::WithParamInterface<CursorCase> {};

// While the program runs the cursor is the PC's light grey (its shape
// where the terminal shows it); at a suspend and at the end it is the
// terminal's own again.
TEST_P(CursorSetUp, TheCursorIsLightGreyWhileTheProgramRunsAndTheTerminalsOwnAfter) {
  const CursorCase& test = GetParam();
  PtyOptions options;
  options.term = test.term;
  options.jobControl = true;
  Start(options);
  bool linux = test.givenBack == nullptr;
  EXPECT_EQ(session.output.find(kCursorGrey) != std::string::npos, !linux);
  EXPECT_EQ(session.output.find(kUnderlineCursor) != std::string::npos, test.underline);
  for (const char* question : {kCursorColourQuestion, kCursorShapeQuestion}) {
    size_t asked = session.output.find(question);
    EXPECT_EQ(asked != std::string::npos, !linux) << question + 1;
    if (asked == std::string::npos) continue;
    EXPECT_LT(asked, session.output.find(kCursorGrey)) << "asked before it is set";
    if (test.underline) {
      EXPECT_LT(asked, session.output.find(kUnderlineCursor)) << "asked before it is set";
    }
  }
  if (test.answers != nullptr) SendToPty(session, test.answers);
  WaitForQuiet(session, 100, 2000);
  EXPECT_EQ(ScreenText(session).find("rgb"), std::string::npos) << "the answer typed nothing";

  for (bool suspend : {true, false}) {
    size_t sentBefore = session.output.size();
    if (suspend) SignalProgram(session, SIGTSTP);
    else SendToPty(session, "\x18");
    if (suspend) ASSERT_TRUE(WaitForStop(session, 3000));
    else ExpectEndedWith(0);
    std::string putBack = session.output.substr(sentBefore);
    if (linux) {
      EXPECT_EQ(putBack.find("\x1b]"), std::string::npos);
      EXPECT_EQ(putBack.find(" q"), std::string::npos);
    } else {
      EXPECT_NE(putBack.find(test.givenBack), std::string::npos) << (suspend ? "at the suspend" : "at the end");
      EXPECT_EQ(putBack.find(kCursorGrey), std::string::npos);
    }
    if (suspend) {
      sentBefore = session.output.size();
      ContinueAfterTheShell();
      ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 3000));
      WaitForQuiet(session, 100, 2000);
      EXPECT_EQ(session.output.find(kCursorGrey, sentBefore) != std::string::npos, !linux) << "grey again";
    }
  }
  ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorSetUp, ::testing::ValuesIn(kCursorCases), [](const auto& info) {
  std::string name = info.param.term;
  for (char& c : name) if (c == '-') c = '_';
  return name;
});

}  // namespace
