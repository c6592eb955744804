// A terminal that misbehaves around the running program: resized over and
// over (also while the colour chooser slides), too small and large again,
// signalled to end in the middle of things, described by a TERM that names
// nothing, an output that is not a terminal, and an ANSI.TAB of escape
// bytes. Each time the program must go on or end as it should, leave the
// terminal's modes as it found them, and send the terminal nothing but text
// and the sequences it means.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pty_fixture.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// The first byte of the output that is neither text, nor inside an escape
// sequence, nor the CR, LF or BS that move the cursor; -1 when there is none.
// A C1 control written as UTF-8 counts too: some terminals act on it.
long FirstStrayControl(const std::string& out) {
  size_t i = 0;
  while (i < out.size()) {
    uint8_t byte = static_cast<uint8_t>(out[i]);
    if (byte == kEsc && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x3F) ++j;
      if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) return static_cast<long>(i);
      i = j + 1;
    } else if (byte == kEsc && i + 1 < out.size() && out[i + 1] == ']') {
      // An operating system command ends in BEL or ESC backslash.
      size_t end = out.find_first_of("\a\x1b", i + 2);
      if (end == std::string::npos) return static_cast<long>(i);
      if (out[end] == '\a') {
        i = end + 1;
      } else if (end + 1 < out.size() && out[end + 1] == '\\') {
        i = end + 2;
      } else {
        return static_cast<long>(i);
      }
    } else if (byte == kEsc && i + 1 < out.size() && out[i + 1] == 'P') {
      size_t end = out.find("\x1b\\", i + 2);
      if (end == std::string::npos) return static_cast<long>(i);
      i = end + 2;
    } else if (byte == kEsc && i + 1 < out.size() && out[i + 1] >= 0x20 && out[i + 1] <= 0x7E && out[i + 1] != ']') {
      i += 2;
    } else if (byte == '\r' || byte == '\n' || byte == '\b') {
      i += 1;
    } else if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && i + 1 < out.size() &&
                                               static_cast<uint8_t>(out[i + 1]) <= 0x9F)) {
      return static_cast<long>(i);
    } else {
      i += 1;
    }
  }
  return -1;
}

std::string Around(const std::string& out, long at) {
  std::string text;
  for (size_t i = static_cast<size_t>(std::max(0L, at - 8)); i < out.size() && i < static_cast<size_t>(at + 8); ++i) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<uint8_t>(out[i]));
    text += hex;
  }
  return text;
}

class TerminalFaults : public ProgramOnPty {
 protected:
  void ExpectEndedCleanlyWith(int code) {
    ExpectEndedWith(code);
    ExpectModesRestored();
  }

  void ExpectOnlyTextAndSequences() {
    long stray = FirstStrayControl(session.output);
    EXPECT_EQ(stray, -1) << "stray control byte in the output: " << Around(session.output, stray);
  }

  // Sizes below, at and above 80x25 in turn, with a bare SIGWINCH (no size
  // change) between some of them, reading the output meanwhile.
  void ResizeStorm(int times, int pauseMs) {
    const int sizes[][2] = {{24, 79}, {50, 132}, {10, 20}, {25, 80}, {1, 1}, {60, 200}, {25, 79}, {26, 81}};
    for (int i = 0; i < times; ++i) {
      const int* size = sizes[i % (sizeof sizes / sizeof sizes[0])];
      ResizePty(session, size[0], size[1]);
      if (i % 3 == 0) SignalProgram(session, SIGWINCH);
      PumpPty(session, pauseMs);
    }
    ResizePty(session, 25, 80);
  }

};

// Rows from..to of the screen as text.
std::string Rows(PtySession& session, int from, int to) {
  std::string text;
  for (int row = from; row <= to; ++row) text += RowText(session, row) + "\n";
  return text;
}

// Keys typed between the resizes all arrive, in order, and the screen that
// comes back is the whole screen, drawn again for 80x25.
TEST_F(TerminalFaults, ResizeStormLosesNoKeyAndEndsWithTheWholeScreen) {
  Start();
  std::string canvasBefore = Rows(session, 3, 25);
  const std::string typed = "ABCDEFGHIJKLMNOPQRST";
  for (char letter : typed) {
    SendToPty(session, std::string(1, letter));
    ResizeStorm(3, 5);
  }
  WaitForQuiet(session, 200, 5000);
  EXPECT_EQ(RowText(session, 2).substr(0, typed.size()), typed) << ScreenText(session);
  EXPECT_EQ(Rows(session, 3, 25), canvasBefore);
  EXPECT_EQ(ScreenText(session).find("needs a terminal"), std::string::npos) << ScreenText(session);
  SendToPty(session, "\x18");
  ExpectEndedCleanlyWith(0);
  ExpectOnlyTextAndSequences();
}

// The chooser's slide waits on frames; resizes during it must neither stop
// the slide nor leave the panel's ground wrong once it has gone again.
TEST_F(TerminalFaults, ResizeStormWhileTheChooserSlidesLeavesTheScreenAsItWas) {
  Start();
  std::string before = ScreenText(session);
  SendToPty(session, "\x1b" "a");
  ResizeStorm(40, 10);
  CloseTheChooserWithEnter();
  ResizeStorm(40, 10);
  WaitForQuiet(session, 300, 5000);
  EXPECT_EQ(ScreenText(session), before);
  SendToPty(session, "\x18");
  ExpectEndedCleanlyWith(0);
  ExpectOnlyTextAndSequences();
}

// In 50 rows a 25-row terminal is too small: the notice names 80x50, and a
// terminal grown to 50 rows gets all of them.
TEST_F(TerminalFaults, FiftyRowsOnATwentyFiveRowTerminalAndGrowingBack) {
  Start();
  SendToPty(session, "\x1bm");
  ASSERT_TRUE(WaitForScreenText(session, "needs a terminal of 80x50", 3000)) << ScreenText(session);
  ResizePty(session, 50, 80);
  WaitForQuiet(session, 200, 3000);
  std::string screen = ScreenText(session);
  EXPECT_EQ(screen.find("needs a terminal"), std::string::npos) << screen;
  EXPECT_NE(RowText(session, 1), std::string(80, ' ')) << "the status line";
  VTermPos cursor = CursorPosition(session);
  EXPECT_EQ(cursor.row + 1, 2);
  ResizePty(session, 25, 80);
  ASSERT_TRUE(WaitForScreenText(session, "needs a terminal of 80x50", 3000)) << ScreenText(session);
  SendToPty(session, "\x1bm");
  WaitForQuiet(session, 200, 3000);
  EXPECT_EQ(ScreenText(session).find("needs a terminal"), std::string::npos) << ScreenText(session);
  SendToPty(session, "\x18");
  ExpectEndedCleanlyWith(0);
  ExpectOnlyTextAndSequences();
}

// SIGTERM and SIGHUP in the middle of things: the program ends with the
// signal's status, its last screen in view, the cursor shown again and the
// modes restored, wherever it was waiting.
TEST_F(TerminalFaults, EndingSignalsMidSessionRestoreTheTerminal) {
  struct Moment {
    const char* what;
    const char* keys;
    int settleMs;
  };
  const Moment moments[] = {
      {"while the chooser slides in", "\x1b" "a", 150},
      {"in the chooser's background phase", "\x1b" "a\r", 1500},
      {"with half an escape sequence read", "\x1b[1;", 5},
      {"in 50 rows on a 25-row terminal", "\x1bm", 300},
      {"after typing in insert mode", "\x1b[2~abc", 200},
  };
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    for (const Moment& moment : moments) {
      SCOPED_TRACE(std::string(moment.what) + ", signal " + std::to_string(signalNumber));
      Restart();
      SendToPty(session, moment.keys);
      PumpPty(session, moment.settleMs);
      size_t sentBefore = session.output.size();
      SignalProgram(session, signalNumber);
      ExpectEndedCleanlyWith(128 + signalNumber);
      EXPECT_NE(session.output.find("\x1b[?25h", sentBefore), std::string::npos) << "the cursor shown again";
      ExpectOnlyTextAndSequences();
    }
  }
}

// A TERM with no description behind it: the xterm forms of keys and output
// still work (CSI and SS3 arrows, Alt as ESC and the letter).
TEST_F(TerminalFaults, TermNamingNoDescriptionFallsBackToTheXtermForms) {
  const std::string names[] = {"vellumark-no-such-terminal", "", std::string(300, 'x'), "../../etc/passwd"};
  for (const std::string& name : names) {
    SCOPED_TRACE("TERM=" + name.substr(0, 40));
    PtyOptions options;
    options.term = name.c_str();
    Restart(options);
    SendToPty(session, "\x1b[B\x1bOCZ");
    WaitForQuiet(session, 150, 3000);
    EXPECT_EQ(RowText(session, 3).substr(0, 2).back(), 'Z') << ScreenText(session);
    VTermScreenCell cell = ScreenCell(session, 3, 3);
    EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << "every cell sets its colours";
    SendToPty(session, "\x1bx");
    ExpectEndedCleanlyWith(0);
    ExpectOnlyTextAndSequences();
  }
}

// Standard input is the terminal but the output goes elsewhere (a file, a
// pipe): the program refuses before it changes any of the terminal's modes.
TEST(TerminalRefusalFaults, OutputThatIsNotATerminalLeavesTheInputTerminalAlone) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    setenv("TERM", "xterm-256color", 1);
    execl(ProgramPath(), ProgramPath(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  std::string standardOutput, standardError;
  char chunk[512];
  for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;) standardOutput.append(chunk, got);
  for (ssize_t got; (got = read(err[0], chunk, sizeof chunk)) > 0;) standardError.append(chunk, got);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  close(out[0]);
  close(err[0]);
  close(master);
  close(slave);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(standardOutput, "");
  EXPECT_NE(standardError.find("not a terminal"), std::string::npos) << standardError;
  EXPECT_EQ(CompareModes(before, after), "");
}

// An ANSI.TAB of control bytes and escape sequences that would clear,
// retitle or query a terminal: every set is shown, and what reaches the
// terminal is glyphs, never the file's bytes.
TEST_F(TerminalFaults, AnsiTabOfEscapeBytesNeverReachesTheTerminal) {
  char directory[] = "/tmp/vellumark-faults-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string line = "\x1b]0;owned\x07\x1b" "c\x1b[6n\x9b" "31m\x1bP+q\x1b\\";
  for (int byte = 0; byte < 256 && line.size() < 160; ++byte) {
    if (byte != 13 && byte != 26 && (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0))) {
      line.push_back(static_cast<char>(byte));
    }
  }
  std::ofstream(std::string(directory) + "/ANSI.TAB", std::ios::binary) << line << "\r\n";
  PtyOptions options;
  options.workingDirectory = directory;
  Start(options);
  // Alt+F1 to Alt+F10, Ctrl+F1 to Ctrl+F5, then back to set 1.
  const char* setKeys[] = {"\x1b[1;3P",  "\x1b[1;3Q",  "\x1b[1;3R",  "\x1b[1;3S",  "\x1b[15;3~",
                           "\x1b[17;3~", "\x1b[18;3~", "\x1b[19;3~", "\x1b[20;3~", "\x1b[21;3~",
                           "\x1b[1;5P",  "\x1b[1;5Q",  "\x1b[1;5R",  "\x1b[1;5S",  "\x1b[15;5~",
                           "\x1b[1;3P"};
  for (const char* key : setKeys) {
    SendToPty(session, key);
    WaitForQuiet(session, 50, 2000);
  }
  EXPECT_EQ(ScreenCell(session, 1, 32).chars[0], U'←') << "ESC, the first byte, shows as its glyph";
  EXPECT_EQ(ScreenCell(session, 1, 36).chars[0], U']');
  SendToPty(session, "\x18");
  ExpectEndedCleanlyWith(0);
  ExpectOnlyTextAndSequences();
  // The only operating system commands are the program's own: the cursor's
  // colour asked, set and put back.
  std::string output = session.output;
  for (std::string own : {"\x1b]12;?\x1b\\", "\x1b]12;#aaaaaa\x1b\\", "\x1b]112\a"}) {
    for (size_t at = output.find(own); at != std::string::npos; at = output.find(own)) output.erase(at, own.size());
  }
  EXPECT_EQ(output.find("\x1b]"), std::string::npos) << "no operating system command from the file";
  EXPECT_EQ(session.output.find("\x1b[6n"), std::string::npos) << "no query from the file";
  EXPECT_EQ(session.output.find("\x1b" "c"), std::string::npos) << "no terminal reset";
  std::filesystem::remove_all(directory);
}

}  // namespace
