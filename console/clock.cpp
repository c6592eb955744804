/*
 * Reads the monotonic clock as nanoseconds; milliseconds are that value, fraction dropped.
 */
#include "console/clock.h"

#include <time.h>

int64_t MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

int64_t MonotonicMs() { return MonotonicNs() / 1000000; }
