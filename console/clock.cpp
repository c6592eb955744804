#include "console/clock.h"

#include <time.h>

int64_t MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

void WaitForNextFrame(FrameClock clock, int64_t epochNs, int64_t (*nowNs)(), void (*wait)(int timeoutMs)) {
  int64_t now = nowNs();
  int64_t nextFrame = epochNs + NextFrameNs(clock, now - epochNs);
  while (now < nextFrame) {
    wait(static_cast<int>((nextFrame - now + 999999) / 1000000));
    now = nowNs();
  }
}
