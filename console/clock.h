// The clocks every backend paces the screen by: a monotonic time, a frame
// clock that WaitVerticalRetrace follows (a display's refresh), and the
// VGA's blink, counted in its frames, whose phases say whether blinking
// characters and the cursor show. Pure arithmetic over times passed in, so
// tests give the time. Private to console/.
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

// The frame of `clock` under way at nowNs, counting frames from epochNs,
// and the time a frame begins.
constexpr int64_t FrameAt(FrameClock clock, int64_t epochNs, int64_t nowNs) {
  return (nowNs - epochNs) / clock.periodNs;
}
constexpr int64_t FrameStartNs(FrameClock clock, int64_t epochNs, int64_t frame) {
  return epochNs + frame * clock.periodNs;
}

// The VGA's blinks count frames of its 70 Hz clock (kVgaFrames): the
// cursor shows for 8 frames and hides for 8 (114 ms each), blinking
// characters show for 16 and hide for 16 (228.6 ms), both from frame 0.
// Every backend blinks by them: the window and the page their picture's
// cursor and characters, the terminal its characters (a terminal's cursor
// blinks by itself).
constexpr int64_t kCursorBlinkFrames = 8;
constexpr int64_t kCharacterBlinkFrames = 16;

struct BlinkPhases {
  bool charactersShown;  // bit-7 cells show their character, not only their background
  bool cursorShown;
};

constexpr BlinkPhases BlinkPhasesAt(int64_t frame) {
  return {frame / kCharacterBlinkFrames % 2 == 0, frame / kCursorBlinkFrames % 2 == 0};
}

// The next frame at which the picture changes by itself: the cursor's next
// phase, which every change of the characters' blink falls on too.
constexpr int64_t NextBlinkChangeFrame(int64_t frame) {
  return (frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames;
}

// The next frame at which the characters' blink changes.
constexpr int64_t NextCharacterBlinkChangeFrame(int64_t frame) {
  return (frame / kCharacterBlinkFrames + 1) * kCharacterBlinkFrames;
}
