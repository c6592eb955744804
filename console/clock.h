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

// Waits until the first frame of `clock` (counting from epochNs) after the
// time nowNs() gives when called has begun: `wait` is the backend's sleep,
// for up to timeoutMs (the time left, rounded up), which may end early (a
// key came, a signal) and is then called again for what is left.
void WaitForNextFrame(FrameClock clock, int64_t epochNs, int64_t (*nowNs)(), void (*wait)(int timeoutMs));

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
