// The whole editor under a random stream of PC key codes: the real start-up
// and edit loop on the headless console. At every key read the cursor,
// window, colour, page and character set must be in their ranges; the
// sanitizers catch any access outside the canvas, the screen or the blocks.
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "app/app.h"
#include "canvas/canvas.h"
#include "console/headless/headless.h"

namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// Between two key reads of the edit loop, and at the reads of the colour
// chooser and the format screen, every field is back in its range.
void CheckState() {
  int lastRow = editor.screenRows;
  int highestPage = pageStore.pageCount > 0 ? pageStore.pageCount : 1;
  bool ok = (editor.screenRows == 25 || editor.screenRows == 50) &&
            InRange(editor.cursorCol, 1, 80) && InRange(editor.cursorRow, 2, lastRow) &&
            InRange(editor.topLine, 1, 177) && InRange(editor.color, 0, 255) &&
            InRange(editor.currentPage, 1, highestPage) && InRange(editor.charSet, 0, 14) &&
            editor.insertMode <= 1 && InRange(pageStore.pageCount, 0, kMaxPages);
  if (!ok) {
    std::fprintf(stderr, "state out of range: col %d row %d top %d color %d page %d/%d set %d rows %d\n",
                 editor.cursorCol, editor.cursorRow, editor.topLine, editor.color,
                 editor.currentPage, pageStore.pageCount, editor.charSet, editor.screenRows);
    std::abort();
  }
}

// Byte 0 starts an extended key whose scan code is the next byte; every
// other byte is a plain key. The quit keys are left out so that every input
// runs to its end.
void QueueKeysFrom(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      uint8_t scanCode = data[++i];
      if (scanCode != kScanAltX) HeadlessQueueExtended(scanCode);
    } else if (data[i] != kKeyCtrlX) {
      HeadlessQueuePlain(data[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReleasePages();
  HeadlessReset();
  QueueKeysFrom(data, size);
  HeadlessOnKeyTaken(CheckState);
  int code = HeadlessRun(RunProgram);
  if (code != kScriptEnded && code != 0) {
    std::fprintf(stderr, "the editor ended with %d\n", code);
    std::abort();
  }
  ReleasePages();
  return 0;
}
