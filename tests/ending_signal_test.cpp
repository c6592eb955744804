// Which ending signal decides the exit status, in every backend that runs
// under a shell: the first, however soon another follows.
#include <gtest/gtest.h>

#include <vector>

#include "console/signals.h"

namespace {

TEST(EndingSignal, TheFirstDecidesTheStatus) {
  struct Row {
    std::vector<int> signals;  // in the order they came
    int status;
  };
  const Row rows[] = {
      {{SIGTERM, SIGHUP}, 143},
      {{SIGHUP, SIGTERM}, 129},
      {{SIGQUIT, SIGTERM}, 131},
      {{SIGINT, SIGTERM}, 255},  // the interrupt is Ctrl+Break
      {{SIGTERM, SIGINT}, 143},
      {{SIGHUP}, 129},
  };
  for (const Row& row : rows) {
    volatile sig_atomic_t first = 0;
    for (int signalNumber : row.signals) NoteEndingSignal(first, signalNumber);
    EXPECT_EQ(StatusOfEndingSignal(first), row.status) << "first signal " << row.signals.front();
  }
}

}  // namespace
