// The clocks every backend paces the screen by: a monotonic time, a frame
// clock that WaitVerticalRetrace follows (a display's refresh), and a blink
// clock whose phase says whether blinking characters show. Pure arithmetic
// over times passed in, so tests give the time. Private to console/.
#pragma once

#include <cstdint>

int64_t MonotonicNs();
int64_t MonotonicMs();

// A display's refresh: frames follow each other every periodNs from time 0.
struct FrameClock {
  int64_t periodNs;
};

constexpr int64_t kNsPerSecond = 1000000000;
// A terminal shows frames of a 60 Hz display; the VGA's text mode runs at 70 Hz.
constexpr FrameClock kTerminalFrames = {kNsPerSecond / 60};
constexpr FrameClock kVgaFrames = {kNsPerSecond / 70};

// The start of the first frame after nowNs.
constexpr int64_t NextFrameNs(FrameClock clock, int64_t nowNs) {
  return (nowNs / clock.periodNs + 1) * clock.periodNs;
}

// A blink that is on for halfPeriod, then off for halfPeriod, from epoch on.
struct BlinkClock {
  int64_t epochMs;
  int64_t halfPeriodMs;
};

constexpr bool BlinkShown(BlinkClock clock, int64_t nowMs) {
  return (nowMs - clock.epochMs) / clock.halfPeriodMs % 2 == 0;
}

// When the phase next changes after nowMs.
constexpr int64_t NextBlinkChangeMs(BlinkClock clock, int64_t nowMs) {
  return clock.epochMs + ((nowMs - clock.epochMs) / clock.halfPeriodMs + 1) * clock.halfPeriodMs;
}
