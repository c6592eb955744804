// The clocks the backends pace the screen by, given the time: a blink that
// starts shown and changes every half period, and frames that follow each
// other from time 0.
#include <gtest/gtest.h>

#include "console/clock.h"

namespace {

struct BlinkRow {
  int64_t nowMs;
  bool shown;
  int64_t nextChangeMs;
};

TEST(BlinkClock, ShowsFirstAndChangesEveryHalfPeriodFromItsEpoch) {
  constexpr BlinkClock kClock = {1000, 267};
  const BlinkRow rows[] = {
      {1000, true, 1267}, {1266, true, 1267}, {1267, false, 1534}, {1533, false, 1534},
      {1534, true, 1801}, {1800, true, 1801}, {1801, false, 2068}, {1000 + 267 * 10, true, 1000 + 267 * 11},
  };
  for (const BlinkRow& row : rows) {
    EXPECT_EQ(BlinkShown(kClock, row.nowMs), row.shown) << "at " << row.nowMs << " ms";
    EXPECT_EQ(NextBlinkChangeMs(kClock, row.nowMs), row.nextChangeMs) << "at " << row.nowMs << " ms";
  }
}

struct FrameRow {
  FrameClock clock;
  int64_t nowNs;
  int64_t nextFrameNs;
};

// The next frame is always after now, even when now is a frame's start.
TEST(FrameClock, NextFrameIsTheFirstStartAfterNow) {
  const int64_t vga = kVgaFrames.periodNs, terminal = kTerminalFrames.periodNs;
  EXPECT_EQ(vga, 14285714);
  EXPECT_EQ(terminal, 16666666);
  const FrameRow rows[] = {
      {kVgaFrames, 0, vga},
      {kVgaFrames, vga - 1, vga},
      {kVgaFrames, vga, 2 * vga},
      {kVgaFrames, 70 * vga + 5, 71 * vga},
      {kTerminalFrames, 0, terminal},
      {kTerminalFrames, terminal, 2 * terminal},
  };
  for (const FrameRow& row : rows) {
    EXPECT_EQ(NextFrameNs(row.clock, row.nowNs), row.nextFrameNs) << "at " << row.nowNs << " ns";
  }
}

}  // namespace
