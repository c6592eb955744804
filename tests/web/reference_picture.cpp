// Writes the reference pictures the page's canvas is checked against: the
// editor run on the headless console, its screen drawn by DrawPicture here
// on the host, so that the page and the reference come from the same font
// tables. Two screens: the start-up screen, and the colour chooser open
// after Alt+A (all sixteen colours, so that a channel swapped on the way to
// the canvas shows), and an X typed after eight Ctrl+PgDn (light grey on
// black, blinking), for the last picture after the end. Each as four pictures, one after the other, in the
// canvas's byte order (R, G, B, A): blink shown or hidden, each with the
// cursor shown or hidden, because the page may be read back in any phase.
//
//   web_reference_picture DIRECTORY   (writes startup.rgba, chooser.rgba and blinking.rgba)
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "canvas/canvas.h"
#include "console/console.h"
#include "console/headless/headless.h"
#include "console/vga/picture.h"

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

// Runs the editor until the keys run out while it waits, and writes the
// screen it left in its four phases.
bool WritePictures(const std::string& path, const std::vector<Keystroke>& keys) {
  HeadlessReset();
  for (Keystroke key : keys) HeadlessQueueKey(key);
  if (HeadlessRun(RunProgram) != kScriptEnded) {
    std::fprintf(stderr, "the editor ended before it waited for a key\n");
    return false;
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    ReleasePages();
    return false;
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
  // The run was stopped while it waited: its page blocks are given back here.
  ReleasePages();
  return std::fclose(out) == 0;
}

// Eight backgrounds down from light grey on black: the same colours with
// bit 7 set, 87h.
std::vector<Keystroke> BlinkingX() {
  std::vector<Keystroke> keys(8, Keystroke{0, kScanCtrlPgDn});
  keys.push_back({'X', 0});
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string directory = argv[1];
  bool written = WritePictures(directory + "/startup.rgba", {}) &&
                 WritePictures(directory + "/chooser.rgba", {{0, kScanAltA}}) &&
                 WritePictures(directory + "/blinking.rgba", BlinkingX());
  return written ? 0 : 1;
}
