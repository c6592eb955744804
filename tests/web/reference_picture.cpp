// Writes the reference pictures the page's start-up picture is checked
// against: the editor started on the headless console, its screen drawn by
// DrawPicture here on the host, so that the page and the reference come from
// the same font tables. Four pictures, one after the other, in the canvas's
// byte order (R, G, B, A): blink shown or hidden, each with the cursor shown
// or hidden, because the page may be read back in any of those phases.
//
//   web_reference_picture OUTPUT.rgba
#include <cstdio>
#include <vector>

#include "app/app.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/vga_picture.h"

namespace {

void WriteCanvasBytes(const std::vector<uint32_t>& pixels, std::FILE* out) {
  std::vector<uint8_t> bytes;
  bytes.reserve(pixels.size() * 4);
  for (uint32_t argb : pixels) {
    bytes.push_back(static_cast<uint8_t>(argb >> 16));
    bytes.push_back(static_cast<uint8_t>(argb >> 8));
    bytes.push_back(static_cast<uint8_t>(argb));
    bytes.push_back(0xFF);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.rgba\n", argv[0]);
    return 2;
  }
  HeadlessReset();
  // No keys: the run stops at the first key wait, the start-up screen drawn.
  if (HeadlessRun(RunProgram) != kScriptEnded) {
    std::fprintf(stderr, "the editor ended before it waited for a key\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (bool blinkShown : {true, false}) {
    for (bool cursorShown : {true, false}) {
      std::vector<uint32_t> pixels(kPictureWidth * kPictureHeight);
      std::vector<PictureRect> changed;
      PictureState state;
      DrawPicture(TextScreen, HeadlessDisplayRows(), HeadlessCursorX(), HeadlessCursorY(), blinkShown,
                  cursorShown, state, pixels.data(), changed);
      WriteCanvasBytes(pixels, out);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
