// The program as a person at a terminal meets it: started on a
// pseudo-terminal, read through a terminal emulator, ended every way there is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_fixture.h"

namespace {

// Starts the program on a pseudo-terminal, drives it with keys, signals and resizes, and checks
// both the raw bytes it sent and the screen an emulator makes of them. A typical test calls Start,
// acts through SendToPty, SignalProgram or ResizePty, lets the output settle with WaitForQuiet,
// then reads RowText, ScreenText or ScreenCell and ends with ExpectEndedWith. The fixture's one
// session is shared by these steps, so a test that runs the program several times ends the session
// and assigns a fresh one between rounds. Tests of a refused or failed start call StartOnPty
// directly, since no editor screen comes up.
class TerminalEndToEnd : public ProgramOnPty {
 protected:
  // Call it after ExpectEndedWith and before the session is replaced: it reads the final modes and
  // the last screen out of that session.
  void ExpectModesRestoredAndScreenKept() {
    ExpectModesRestored();
    EXPECT_NE(ScreenText(session).find("Vellumark"), std::string::npos) << "the last screen stays visible";
  }
};

TEST_F(TerminalEndToEnd, StartUpShowsTheIntroInPcColoursWithTheCursorInTheWindow) {
  Start();
  EXPECT_NE(RowText(session, 3).find("Vellumark"), std::string::npos) << ScreenText(session);
  EXPECT_NE(RowText(session, 1), std::string(80, ' ')) << "the status line";
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      VTermScreenCell cell = ScreenCell(session, row, column);
      // ASSERT rather than EXPECT, so that one wrong colour reports its first cell instead of up
      // to 2000.
      ASSERT_FALSE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << row << "," << column;
      ASSERT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << row << "," << column;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx >= 16)
          << "256-colour entries outside the theme's 16, at " << row << "," << column;
    }
  }
  VTermPos cursor = CursorPosition(session);
  // libvterm counts rows from 0, hence the + 1; row 1 belongs to the status line, which leaves
  // rows 2 to 25 for the cursor.
  EXPECT_GE(cursor.row + 1, 2);
  EXPECT_LE(cursor.row + 1, 25);
  // The unsigned type matters: where char is signed, a UTF-8 byte from 0x80 up would compare as
  // negative and fail. Even a carriage return or newline counts as a failure here.
  for (unsigned char byte : session.output) {
    ASSERT_TRUE(byte >= 0x20 || byte == 0x1b) << "control byte " << int(byte) << " sent";
  }
  // While it runs, keys arrive raw: no echo, no line editing, no signal or
  // flow-control characters.
  termios running = TerminalModes(session);
  // With ISIG off, Ctrl+C arrives as byte 3 and raises no signal, so the program has to act on
  // that byte itself.
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  // IXON off lets Ctrl+S through as a key, and ICRNL off keeps Enter (13) distinct from Ctrl+J
  // (10).
  EXPECT_EQ(running.c_iflag & (IXON | ICRNL), 0u);
  // Leaving the alternate screen would bring back the earlier contents and take away the last
  // drawing, which must stay visible after the exit.
  EXPECT_EQ(session.output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
}

TEST_F(TerminalEndToEnd, QuitKeysEndWithZeroAndLeaveTheTerminalAsItWas) {
  // Ctrl-X is one control byte, and Alt+X is ESC before the letter. In the CSI u form 120 is the
  // code of x and 3 is 1 plus 2, the modifier value of Alt.
  const struct {
    const char* name;
    const char* bytes;
  } keys[] = {{"Ctrl-X", "\x18"}, {"Alt+X", "\x1bx"}, {"Alt+X as CSI u", "\x1b[120;3u"}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    Start();
    SendToPty(session, key.bytes);
    ExpectEndedWith(0);
    ExpectModesRestoredAndScreenKept();
    EndPtySession(session);
    // A fresh session keeps the output and screen of one round from satisfying the checks of the
    // next.
    session = PtySession{};
  }
}

TEST_F(TerminalEndToEnd, CtrlCAndSigintEndWith255AndCaretCOnTheScreen) {
  // Two separate ways into the same ending: the typed byte goes through the key input, while the
  // signal reaches the process directly.
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "kill -INT" : "Ctrl+C");
    Start();
    if (bySignal) SignalProgram(session, SIGINT);
    else SendToPty(session, "\x03");
    // Interrupts have a status of their own: 128 + SIGINT would be 130.
    ExpectEndedWith(255);
    EXPECT_NE(ScreenText(session).find("^C"), std::string::npos) << ScreenText(session);
    ExpectModesRestoredAndScreenKept();
    EndPtySession(session);
    session = PtySession{};
  }
}

TEST_F(TerminalEndToEnd, SigtermAndSighupEndCleanlyWithTheSignalInTheStatus) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    Start();
    SignalProgram(session, signalNumber);
    // The shell convention for death by signal: 143 for SIGTERM, 129 for SIGHUP, 131 for SIGQUIT.
    ExpectEndedWith(128 + signalNumber);
    ExpectModesRestoredAndScreenKept();
    EndPtySession(session);
    session = PtySession{};
  }
}

TEST_F(TerminalEndToEnd, ClosingTheTerminalEndsTheProgram) {
  Start();
  HangUpPty(session);
  // The same 129 as for a SIGHUP sent by hand; with the terminal gone, neither its modes nor its
  // screen are checked.
  ExpectEndedWith(128 + SIGHUP);
}

TEST_F(TerminalEndToEnd, EscFollowedLateByALetterIsNotAlt) {
  Start();
  SendToPty(session, "\x1b");
  // This pause is the whole difference: the same two bytes sent together are Alt+X and end the
  // program.
  WaitForQuiet(session, 200, 2000);
  SendToPty(session, "x");
  WaitForQuiet(session, 200, 2000);
  EXPECT_FALSE(WaitForExit(session, 100)) << "Esc then x is not Alt+X";
  // Ctrl-X then shows that the program still takes keys after the lone Esc.
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

TEST_F(TerminalEndToEnd, ATooSmallTerminalGetsANoticeAndTheWholeScreenWhenLargeAgain) {
  Start();
  ResizePty(session, 20, 60);
  ASSERT_TRUE(WaitForScreenText(session, "needs a terminal of 80x25", 3000)) << ScreenText(session);
  // Row 20 is the last row of the shrunken terminal.
  EXPECT_NE(RowText(session, 20).find("needs a terminal of 80x25"), std::string::npos);
  ResizePty(session, 25, 80);
  WaitForQuiet(session, 150, 3000);
  // No key has been sent since the resize, so growing back must by itself remove the notice and
  // redraw the intro.
  EXPECT_EQ(ScreenText(session).find("needs a terminal"), std::string::npos) << ScreenText(session);
  EXPECT_NE(RowText(session, 3).find("Vellumark"), std::string::npos) << ScreenText(session);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

TEST_F(TerminalEndToEnd, TheLinuxConsoleGetsItsAnsiColoursAndNoQuestions) {
  PtyOptions options;
  options.term = "linux";
  Start(options);
  EXPECT_EQ(session.output.find("\x1bP"), std::string::npos) << "the console would print a query";
  // These two characters end a request for the state of a terminal mode.
  EXPECT_EQ(session.output.find("$p"), std::string::npos);
  EXPECT_EQ(session.output.find("\x1b[3 q"), std::string::npos);
  VTermScreenCell cell = ScreenCell(session, 3, 1);
  // The reverse of the start-up test: here the colours must be among the 16 basic entries, not
  // above them.
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx < 16);
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

TEST_F(TerminalEndToEnd, WithoutTermTheXtermFormsStillWork) {
  PtyOptions options;
  options.term = nullptr;
  Start(options);
  // Quitting by Alt+X instead of Ctrl-X also shows that ESC-prefixed keys are decoded without
  // TERM.
  SendToPty(session, "\x1bx");
  ExpectEndedWith(0);
  ExpectModesRestoredAndScreenKept();
}

// Every cell as the emulator shows it: glyph, foreground, background.
std::vector<std::string> CellsShown(PtySession& session) {
  std::vector<std::string> cells;
  for (int row = 1; row <= session.rows; ++row) {
    for (int column = 1; column <= session.columns; ++column) {
      VTermScreenCell cell = ScreenCell(session, row, column);
      VTermColor fg = cell.fg, bg = cell.bg;
      // Converted in place, hence the copies. Afterwards the rgb fields are valid for indexed
      // colours too, and equal colours compare equal however they were set.
      vterm_screen_convert_color_to_rgb(session.screen, &fg);
      vterm_screen_convert_color_to_rgb(session.screen, &bg);
      char text[64];
      // A light grey A on black at row 2, column 5 gives "2,5 U+41 aaaaaa/000000". An empty cell
      // counts as a space, so erasing and writing a blank look the same; the position makes a
      // mismatch easy to find.
      std::snprintf(text, sizeof text, "%d,%d U+%X %02x%02x%02x/%02x%02x%02x", row, column,
                    cell.chars[0] == 0 ? ' ' : cell.chars[0], fg.rgb.red, fg.rgb.green, fg.rgb.blue, bg.rgb.red,
                    bg.rgb.green, bg.rgb.blue);
      cells.push_back(text);
    }
  }
  return cells;
}

// Typing, Backspace, Del and Tab in insert mode shift the rest of the line,
// which the terminal is asked to do itself: what it then shows is what a
// full redraw of the same screen shows.
TEST_F(TerminalEndToEnd, InsertModeEditsShowWhatAFullRedrawShows) {
  Start();
  SendToPty(session, "\x1b[2~\x1b[B\x1b[C\x1b[C\x1b[C");  // Ins, then into the intro text
  const char* edits[] = {"ab", "\x7f", "\x1b[3~\x1b[3~", "\t", "XYZ", "\x1b[C\x1b[C\x1b[3~", "\x7f\x7f"};
  for (const char* edit : edits) {
    // Sent one at a time with a pause after each, so that every edit is drawn on its own over the
    // result of the one before.
    SendToPty(session, edit);
    WaitForQuiet(session, 60, 2000);
  }
  std::vector<std::string> incremental = CellsShown(session);
  // One row more, since one fewer would bring up the size notice. The wait before shrinking back
  // keeps the two resizes from merging into no change at all.
  ResizePty(session, 26, 80);
  WaitForQuiet(session, 100, 2000);
  ResizePty(session, 25, 80);
  WaitForQuiet(session, 150, 3000);
  EXPECT_EQ(CellsShown(session), incremental);
  bool shifted = false;
  // The final @ inserts cells and P deletes them, with the count before it. Without this check, a
  // program that merely rewrote the line would pass the comparison above.
  for (const char* form : {"\x1b[@", "\x1b[2@", "\x1b[3@", "\x1b[P", "\x1b[2P"}) {
    shifted = shifted || session.output.find(form) != std::string::npos;
  }
  EXPECT_TRUE(shifted) << "the terminal shifted the line";
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

// COLORTERM names direct colour in any case; the exact VGA values are sent.
TEST_F(TerminalEndToEnd, ColortermInAnyCaseGivesTheExactVgaColours) {
  const struct {
    const char* value;
    // The value "yes" is the counterexample: setting COLORTERM is not enough, it must name direct
    // colour.
    bool direct;
  } values[] = {{"truecolor", true}, {"TRUECOLOR", true}, {"TrueColor", true}, {"24BIT", true}, {"yes", false}};
  for (const auto& value : values) {
    SCOPED_TRACE(value.value);
    PtyOptions options;
    options.environment.push_back(std::string("COLORTERM=") + value.value);
    Start(options);
    VTermScreenCell cell = ScreenCell(session, 3, 1);
    EXPECT_EQ(VTERM_COLOR_IS_RGB(&cell.fg), value.direct);
    if (value.direct) {
      EXPECT_EQ(cell.fg.rgb.red, 0xAA);  // light grey
      EXPECT_EQ(cell.fg.rgb.green, 0xAA);
      EXPECT_EQ(cell.fg.rgb.blue, 0xAA);
    }
    SendToPty(session, "\x18");
    ExpectEndedWith(0);
    EndPtySession(session);
    session = PtySession{};
  }
}

// TERM=xterm promises 8 colours; the terminal's answer about a direct
// colour it was given upgrades the screen, and no answer is ever typed.
TEST_F(TerminalEndToEnd, AnAnswerOfDirectColourRedrawsTheScreenInTheExactColours) {
  PtyOptions options;
  options.term = "xterm";
  Start(options);
  // Capability names travel as hex digits: 63 6f 6c 6f 72 73 spells colors.
  EXPECT_NE(session.output.find("\x1bP+q636f6c6f7273\x1b\\"), std::string::npos) << "asked for colors";
  EXPECT_NE(session.output.find("\x1bP+q524742\x1b\\"), std::string::npos) << "asked for RGB, alone";
  // libvterm says nothing of RGB but keeps a direct colour and answers for it.
  EXPECT_NE(session.output.find("\x1b[48;2;1;2;3m\x1bP$qm\x1b\\"), std::string::npos) << "asked for the pen";
  VTermScreenCell cell = ScreenCell(session, 3, 1);
  // Must hold before the rgb fields are read, as they share storage with the palette index.
  ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.fg));
  EXPECT_EQ(cell.fg.rgb.red, 0xAA);
  EXPECT_EQ(cell.fg.rgb.green, 0xAA);
  EXPECT_EQ(cell.fg.rgb.blue, 0xAA);
  EXPECT_TRUE(VTERM_COLOR_IS_RGB(&cell.bg));
  std::string screenBefore = ScreenText(session);
  // The value 32 35 36 is the text 256, fewer than the direct colour already in use.
  SendToPty(session, "\x1bP1+r636f6c6f7273=323536\x1b\\");  // a late answer of fewer colours
  WaitForQuiet(session, 150, 3000);
  cell = ScreenCell(session, 3, 1);
  EXPECT_TRUE(VTERM_COLOR_IS_RGB(&cell.fg)) << "the best colours stay";
  EXPECT_EQ(ScreenText(session), screenBefore) << "the answer typed nothing";
  SendToPty(session, "\x18");
  ExpectEndedWith(0);
}

// The unreadable ANSI.TAB ends the start-up before anything is drawn: the
// terminal gets the one error line and nothing of the editor.
TEST_F(TerminalEndToEnd, AFatalErrorAtStartUpShowsOnlyItsLine) {
  // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char directory[] = "/tmp/vellumark-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string table = std::string(directory) + "/ANSI.TAB";
  // A directory under the table's name cannot be read as a file, even by root, whom file
  // permissions would not stop.
  ASSERT_EQ(mkdir(table.c_str(), 0755), 0);
  PtyOptions options;
  options.workingDirectory = directory;
  ASSERT_TRUE(StartOnPty(session, options));
  ExpectEndedWith(21);
  EXPECT_EQ(session.output.find('\x1b'), std::string::npos) << session.output;
  EXPECT_NE(session.output.find("21"), std::string::npos) << session.output;
  EXPECT_EQ(CompareModes(session.modesAtStart, TerminalModes(session)), "");
  // The inner directory goes first, as rmdir removes only empty ones.
  rmdir(table.c_str());
  rmdir(directory);
}

TEST(TerminalRefusal, StandardInputThatIsNotATerminalIsRefusedWithOneLine) {
  std::string out, error;
  int code = RunWithoutTerminal(out, error);
  EXPECT_NE(code, 0);
  EXPECT_EQ(out, "") << "nothing drawn";
  // Guards the next check: on empty text find gives npos and size() - 1 wraps to the same value,
  // so they would compare equal.
  ASSERT_FALSE(error.empty());
  // The first newline being the last byte means exactly one complete line.
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  EXPECT_NE(error.find("not a terminal"), std::string::npos) << error;
}

// A terminal that cannot place its cursor cannot show the screen: refused
// with one line and exit code 1, before a single escape sequence or mode
// change. TERM=dumb, and a description of our own that lacks cup.
TEST_F(TerminalEndToEnd, ATerminalThatCannotMoveItsCursorIsRefused) {
  char directory[] = "/tmp/vellumark-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string source = std::string(directory) + "/nocup.src";
  // The temporary stream is closed at the end of this statement, so the text is on disk before tic
  // reads it.
  std::ofstream(source) << "vellumark-nocup|a terminal without cursor addressing,\n"
                           "\tam, cols#80, lines#25, colors#256, bel=^G, clear=\\E[H\\E[2J, cr=\\r,\n";
  std::string compile = "tic -o " + std::string(directory) + " " + source + " 2>/dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0) << "tic";
  const struct {
    const char* term;
    std::string terminfo;
  } terminals[] = {{"dumb", ""}, {"vellumark-nocup", directory}};
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.term);
    PtyOptions options;
    options.term = terminal.term;
    // Points the terminfo lookup at the entry just compiled; dumb has an empty path here and uses
    // the system's description.
    if (!terminal.terminfo.empty()) options.environment.push_back("TERMINFO=" + terminal.terminfo);
    ASSERT_TRUE(StartOnPty(session, options));
    ExpectEndedWith(1);
    EXPECT_EQ(session.output.find('\x1b'), std::string::npos) << session.output;
    ASSERT_FALSE(session.output.empty());
    EXPECT_EQ(session.output.find('\n'), session.output.size() - 1) << "one line: " << session.output;
    EXPECT_NE(session.output.find("cursor"), std::string::npos) << session.output;
    // Only the modes are checked, because a refused start leaves no editor screen to keep.
    ExpectModesRestored();
    EndPtySession(session);
    session = PtySession{};
  }
  // Removes the whole tree, since tic puts its compiled entry in a subdirectory.
  std::filesystem::remove_all(directory);
}

}  // namespace
