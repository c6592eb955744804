// The clocks the backends pace the screen by, given the time: the VGA's
// blink in frames of its 70 Hz clock, and frames that follow each other
// from an epoch.
#include <gtest/gtest.h>

#include <vector>

#include "console/clock.h"

namespace {

// The blink phases from the frame number, at the VGA's 70 Hz: the cursor
// 8 frames on and 8 off (114 ms), blinking characters 16 and 16 (228 ms),
// both shown first.
struct BlinkRow {
  int64_t frame;
  bool charactersShown;
  bool cursorShown;
  int64_t nextChange;
  int64_t nextCharacterChange;
};

TEST(VgaBlink, PhasesFollowTheVgaFrameCount) {
  const BlinkRow rows[] = {
      {0, true, true, 8, 16},      {7, true, true, 8, 16},      {8, true, false, 16, 16},
      {15, true, false, 16, 16},   {16, false, true, 24, 32},   {23, false, true, 24, 32},
      {24, false, false, 32, 32},  {31, false, false, 32, 32},  {32, true, true, 40, 48},
      {70, true, true, 72, 80},    {1000, true, false, 1008, 1008},
  };
  for (const BlinkRow& row : rows) {
    BlinkPhases phases = BlinkPhasesAt(row.frame);
    EXPECT_EQ(phases.charactersShown, row.charactersShown) << "frame " << row.frame;
    EXPECT_EQ(phases.cursorShown, row.cursorShown) << "frame " << row.frame;
    EXPECT_EQ(NextBlinkChangeFrame(row.frame), row.nextChange) << "frame " << row.frame;
    EXPECT_EQ(NextCharacterBlinkChangeFrame(row.frame), row.nextCharacterChange) << "frame " << row.frame;
  }
}

// Frames counted from a backend's epoch: the terminal's characters show
// for 16 frames of 70 Hz (228.6 ms) from its first frame, then hide as long.
TEST(VgaBlink, TimesCountFramesFromTheEpoch) {
  struct Row {
    int64_t sinceEpochNs;
    int64_t frame;
    bool charactersShown;
  };
  const int64_t ms = 1000000, epoch = 5000 * ms;
  const Row rows[] = {
      {0, 0, true},           {228 * ms, 15, true},  {229 * ms, 16, false},
      {457 * ms, 31, false},  {458 * ms, 32, true},  {1000 * ms, 70, true},
  };
  for (const Row& row : rows) {
    int64_t frame = FrameAt(kVgaFrames, epoch, epoch + row.sinceEpochNs);
    EXPECT_EQ(frame, row.frame) << row.sinceEpochNs / ms << " ms";
    EXPECT_EQ(BlinkPhasesAt(frame).charactersShown, row.charactersShown) << row.sinceEpochNs / ms << " ms";
    EXPECT_LE(FrameStartNs(kVgaFrames, epoch, frame), epoch + row.sinceEpochNs);
    EXPECT_GT(FrameStartNs(kVgaFrames, epoch, frame + 1), epoch + row.sinceEpochNs);
  }
  EXPECT_EQ(FrameStartNs(kVgaFrames, epoch, kCharacterBlinkFrames) - epoch, 228571424) << "the first hidden phase";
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
