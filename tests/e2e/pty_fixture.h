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

  void ExpectEndedWith(int code) {
    ASSERT_TRUE(WaitForExit(session, 5000)) << "still running";
    EXPECT_EQ(KillingSignal(session), 0);
    EXPECT_EQ(ExitCode(session), code);
  }

  void ExpectModesRestored() { EXPECT_EQ(CompareModes(session.modesAtStart, TerminalModes(session)), ""); }

  PtySession session;
};
