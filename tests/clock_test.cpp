// The clocks the backends pace the screen by, given the time: a blink that
// starts shown and changes every half period, and frames that follow each
// other from time 0.
#include <gtest/gtest.h>

#include <vector>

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

// A fake clock for the frame wait: each wait ends after the backend's
// own time, or early where the row says (a key came).
int64_t fakeNowNs;
std::vector<int64_t> earlyEndsNs;  // how long each wait lasts, in order; past its end waits run out
std::vector<int> timeoutsMs;

int64_t FakeNow() { return fakeNowNs; }
void FakeWait(int timeoutMs) {
  size_t index = timeoutsMs.size();
  timeoutsMs.push_back(timeoutMs);
  fakeNowNs += index < earlyEndsNs.size() ? earlyEndsNs[index] : int64_t{timeoutMs} * 1000000;
}

// The wait ends only once the next frame has begun: a sleep cut short is
// slept again for what is left, rounded up to the millisecond.
TEST(FrameClock, WaitForNextFrameSleepsUntilTheFrameHasBegun) {
  struct Row {
    const char* what;
    FrameClock clock;
    int64_t epochNs;
    int64_t startNs;
    std::vector<int64_t> waitsNs;  // how long the backend's waits last
    std::vector<int> timeoutsMs;   // what they were asked for
    int64_t endNs;
  };
  const int64_t ms = 1000000, vga = kVgaFrames.periodNs;
  const Row rows[] = {
      {"one sleep", kVgaFrames, 0, 0, {}, {15}, 15 * ms},
      {"rounded up", kVgaFrames, 0, vga - 1, {}, {1}, vga - 1 + ms},
      {"at a frame's start the next one", kVgaFrames, 0, vga, {}, {15}, vga + 15 * ms},
      {"cut short twice", kVgaFrames, 0, 0, {3 * ms, 5 * ms}, {15, 12, 7}, 15 * ms},
      {"a key at the very end", kTerminalFrames, 0, 0, {16 * ms}, {17, 1}, 17 * ms},
      {"from the clock's epoch", kVgaFrames, 5 * ms, 5 * ms, {}, {15}, 20 * ms},
  };
  for (const Row& row : rows) {
    fakeNowNs = row.startNs;
    earlyEndsNs = row.waitsNs;
    timeoutsMs.clear();
    WaitForNextFrame(row.clock, row.epochNs, FakeNow, FakeWait);
    EXPECT_EQ(timeoutsMs, row.timeoutsMs) << row.what;
    EXPECT_EQ(fakeNowNs, row.endNs) << row.what;
    EXPECT_GE(fakeNowNs, row.epochNs + NextFrameNs(row.clock, row.startNs - row.epochNs)) << row.what;
  }
}

}  // namespace
