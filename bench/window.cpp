// What a key costs the window, on SDL's offscreen driver in this process: a
// key event to its cells in the texture (the event translated, the editor's
// turn, the changed cells drawn and uploaded), and the bytes a typed key
// sends against the whole picture. The figures under X are window_xvfb's.
// --check fails when a figure misses its budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "canvas/canvas.h"
#include "console/clock.h"
#include "console/window/keys.h"
#include "console/window/screen.h"
#include "editing/editing.h"
#include "harness.h"
#include "status/status.h"

namespace {

constexpr double kKeyBudgetMs = 1.0;
constexpr size_t kKeyBytesBudget = 4096;

WindowScreen* screen;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ---- A key in this process, on the offscreen driver ----

bool OpenOffscreenScreen() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  screen = new WindowScreen{};
  return OpenWindowScreen(*screen, "Vellumark");
}

void CloseScreen() {
  CloseWindowScreen(*screen);
  delete screen;
  screen = nullptr;
  SDL_Quit();
}

// The editor as the first turn of the loop finds it, its picture in the texture.
void StartEditorInTexture() {
  StartEditor();
  ClampViewport();
  DrawStatusLine();
  SetCursorPos(static_cast<uint8_t>(editor.cursorCol), static_cast<uint8_t>(editor.cursorRow));
  screen->picture.redrawAll = true;
  UpdateWindowPicture(*screen, TextScreen, editor.screenRows, editor.cursorCol, editor.cursorRow, 0);
}

// One typed letter as the window gets it: its key and text events, the
// editor's turn, then the changed cells drawn and uploaded. The bytes sent.
size_t TypeOneKey(WindowKeyState& keys, int& column) {
  editor.cursorCol = static_cast<int16_t>(column);
  column = column % 79 + 1;
  char letter = static_cast<char>('a' + column % 26);
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (letter - 'a'));
  down.key.keysym.sym = letter;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.text[0] = letter;
  KeyResult out[kMostKeystrokesOfEvent];
  TranslateWindowEvent(down, true, keys, out);
  if (TranslateWindowEvent(text, true, keys, out) == 1) {
    editor.lastKey = out[0].key.character;
    HandlePlainKey();
  }
  ClampViewport();
  DrawStatusLine();
  SetCursorPos(static_cast<uint8_t>(editor.cursorCol), static_cast<uint8_t>(editor.cursorRow));
  return UpdateWindowPicture(*screen, TextScreen, editor.screenRows, editor.cursorCol, editor.cursorRow, 0);
}

void KeyEventToTexture(benchmark::State& state) {
  StartEditorInTexture();
  WindowKeyState keys{};
  int column = 1;
  size_t bytes = 0;
  for (auto _ : state) bytes += TypeOneKey(keys, column);
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  EndEditor();
}
BENCHMARK(KeyEventToTexture);

void KeyEventToPresent(benchmark::State& state) {
  StartEditorInTexture();
  WindowKeyState keys{};
  int column = 1;
  for (auto _ : state) {
    TypeOneKey(keys, column);
    PresentWindowScreen(*screen);
  }
  EndEditor();
}
BENCHMARK(KeyEventToPresent);

struct KeyFigures {
  double medianMs;
  size_t maxBytes;
};

KeyFigures MeasureKeys() {
  StartEditorInTexture();
  WindowKeyState keys{};
  int column = 1;
  std::vector<double> times;
  size_t maxBytes = 0;
  for (int i = 0; i < 400; ++i) {
    int64_t start = MonotonicNs();
    size_t bytes = TypeOneKey(keys, column);
    times.push_back(static_cast<double>(MonotonicNs() - start) / 1e6);
    maxBytes = std::max(maxBytes, bytes);
  }
  EndEditor();
  return {Median(times), maxBytes};
}

bool Check(bool check, bool passed, const char* line) {
  std::printf("%-64s %s\n", line, !check ? "" : passed ? "ok" : "OVER BUDGET");
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  if (!OpenOffscreenScreen()) {
    std::fprintf(stderr, "window_bench: no offscreen window: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks();
  KeyFigures keys = MeasureKeys();
  CloseScreen();

  bool passed = true;
  char line[160];
  std::printf("\nA key in the window, against its budgets:\n");
  std::snprintf(line, sizeof line, "key event to its cells in the texture: median %.3f ms (< %.0f ms)", keys.medianMs,
                kKeyBudgetMs);
  passed &= Check(check, keys.medianMs < kKeyBudgetMs, line);
  std::snprintf(line, sizeof line, "texture bytes a typed key sends: at most %zu (< %zu; whole picture %zu)",
                keys.maxBytes, kKeyBytesBudget, kPictureBytes);
  passed &= Check(check, keys.maxBytes < kKeyBytesBudget, line);
  return check && !passed ? 1 : 0;
}
