// The edit loop and the ways the program ends, on the headless console.
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"

namespace {

class LoopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HeadlessOnKeyTaken(nullptr);
    EndEditor();
  }
};

TEST_F(LoopTest, QuitKeysAsTheFirstKeyEndWithZero) {
  EXPECT_EQ(RunProgramWithKeys({Plain(kKeyCtrlX)}), 0);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);
  EXPECT_EQ(RunProgramWithKeys({Extended(kScanAltX), Plain('a')}), 0);
  EXPECT_EQ(HeadlessKeysLeft(), 1u);  // the loop ended after the Alt+X turn
}

TEST_F(LoopTest, ExtendedKeyIsHandledOnceAndLeavesLastKeyZero) {
  // Alt+O's scan code is Ctrl-X's byte: were it dispatched as a plain key too,
  // the program would end here.
  StartEditor();
  EXPECT_EQ(RunKeys({Extended(kScanAltO)}), kScriptEnded);
  EXPECT_EQ(editor.lastKey, 0);
  EXPECT_EQ(RunKeys({Plain(kKeyCtrlX)}), 0);
}

TEST_F(LoopTest, TypedAheadKeysAreHandledOnePerTurnInOrder) {
  StartEditor();
  std::vector<int> cursorColumnsAtEachRead;
  HeadlessOnKeyTaken([&] { cursorColumnsAtEachRead.push_back(HeadlessCursorX()); });
  // Right, Right, Left: each turn places the cursor before the next key.
  EXPECT_EQ(RunKeys({Extended(kScanRight), Extended(kScanRight), Extended(kScanLeft), Plain(kKeyCtrlX)}), 0);
  EXPECT_EQ(cursorColumnsAtEachRead, (std::vector<int>{1, 2, 3, 2}));
}

TEST_F(LoopTest, CtrlBreakEndsWith255AndWritesCaretCAtTheCursor) {
  StartEditor();
  EXPECT_EQ(RunKeys({Break(), Plain('a')}), 255);
  EXPECT_EQ(HeadlessTeletypeLog(), "^C\r\n");
  EXPECT_EQ(ScreenText(1, 2, 2), "^C");  // the cursor stood at column 1 of row 2
  EXPECT_EQ(HeadlessCursorX(), 1);
  EXPECT_EQ(HeadlessCursorY(), 3);
  EXPECT_EQ(HeadlessKeysLeft(), 0u);  // the keyboard buffer was emptied
}

}  // namespace
