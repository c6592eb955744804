// The fixture the end-to-end tests share: one program on one
// pseudo-terminal, started and settled, ended and freed after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"

class ProgramOnPty : public ::testing::Test {
 protected:
  void TearDown() override { EndPtySession(session); }

  // Started and settled: the intro is up and nothing more is coming.
  void Start(const PtyOptions& options = PtyOptions{}) {
    ASSERT_TRUE(StartOnPty(session, options));
    ASSERT_TRUE(WaitForScreenText(session, "Vellumark", 5000)) << ScreenText(session);
    WaitForQuiet(session, 150, 3000);
  }

  void Restart(const PtyOptions& options = PtyOptions{}) {
    EndPtySession(session);
    session = PtySession{};
    Start(options);
  }

  // Started as a job of a shell, in the foreground.
  void StartAsJob() {
    PtyOptions options;
    options.jobControl = true;
    Start(options);
  }

  // A stopped job brought back as a shell does it: the shell's own lines
  // over the drawing, the terminal taken back from the job, then `fg`.
  void ContinueAfterTheShell() {
    const char shellLines[] = "\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped  vellumark\r\n$ ";
    vterm_input_write(session.vt, shellLines, sizeof shellLines - 1);
    TakeTerminalFromJob(session);
    BringJobToForeground(session);
  }

  // The colour chooser on the screen (or sliding in): Enter, Enter keeps
  // both colours and slides it out.
  void CloseTheChooserWithEnter() {
    ASSERT_TRUE(WaitForScreenText(session, "choose foreground color", 3000)) << ScreenText(session);
    SendToPty(session, "\r");
    ASSERT_TRUE(WaitForScreenText(session, "choose background color", 3000)) << ScreenText(session);
    SendToPty(session, "\r");
  }

  void ExpectEndedWith(int code) {
    ASSERT_TRUE(WaitForExit(session, 5000)) << "still running";
    EXPECT_EQ(KillingSignal(session), 0);
    EXPECT_EQ(ExitCode(session), code);
  }

  void ExpectModesRestored() { EXPECT_EQ(CompareModes(session.modesAtStart, TerminalModes(session)), ""); }

  PtySession session;
};
