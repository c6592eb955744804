// Micro-benchmarks of what a keystroke costs inside the program: rendering
// the window, one turn of the edit loop for a typed character, the
// presenter's diff and encode, key decoding and a page switch. They run on
// the headless console, so no terminal's speed is in the figures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "console/terminal/terminal.h"
#include "editing/editing.h"
#include "harness.h"
#include "status/status.h"

namespace {

// The editor as the first turn of the loop finds it: intro page, 25 rows.
void StartHeadlessEditor() {
  StartEditor();
  ClampViewport();
}

// A canvas window full of text in changing colours, the presenter's worst
// ordinary case: a colour run every few cells.
void FillScreenWithColouredText(uint8_t seed) {
  for (int row = 1; row <= kMaxRows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // A new seed is no shift of the rows, so that nothing can be scrolled.
      TextScreen[ScreenIndex(column, row)] = {static_cast<uint8_t>('A' + (row * 7 + column + seed * 13) % 26),
                                              static_cast<uint8_t>(1 + (column / 6 + row * 3 + seed * 5) % 0x7E)};
    }
  }
}

// A presenter that has drawn the current screen once, as the terminal
// backend's has after the first frame.
void PresentWholeScreen(PresenterState& presenter, std::string& out) {
  out.clear();
  PresentFrame(TextScreen, 25, 1, 2, presenter, out);
}

void RenderViewportRows(benchmark::State& state) {
  StartHeadlessEditor();
  editor.screenRows = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    RenderViewport(editor.topLine);
    benchmark::DoNotOptimize(TextScreen);
    benchmark::ClobberMemory();
  }
  EndEditor();
}
BENCHMARK(RenderViewportRows)->Arg(25)->Arg(50);

// A presenter that has drawn the whole screen once, as after start-up.
// editing: the terminal inserts and deletes characters and lines and erases
// in the pen's colour, as an xterm-256color entry says.
void StartPresenter(PresenterState& presenter, std::string& out, bool editing = false) {
  presenter = PresenterState{};
  presenter.editCharacters = presenter.editLines = presenter.eraseInPen = editing;
  PresentWholeScreen(presenter, out);
}

// One frame into out; returns its size.
size_t PresentCounted(int rows, int cursorX, int cursorY, PresenterState& presenter, std::string& out) {
  out.clear();
  PresentFrame(TextScreen, rows, cursorX, cursorY, presenter, out);
  benchmark::DoNotOptimize(out.data());
  return out.size();
}

void CountBytesPer(benchmark::State& state, const char* name, size_t bytes) {
  state.counters[name] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// One typed character in overwrite mode, as the loop runs it: the handler,
// then clamp, status line, cursor and the frame the terminal would get.
void TypedCharacterTurn(benchmark::State& state) {
  StartHeadlessEditor();
  static PresenterState presenter;
  std::string out;
  StartPresenter(presenter, out);
  editor.cursorRow = 20;
  int16_t column = 1;
  size_t bytes = 0;
  for (auto _ : state) {
    editor.cursorCol = column;
    column = static_cast<int16_t>(column % 79 + 1);
    TypeCharacter(static_cast<uint8_t>('a' + column % 26));
    ClampViewport();
    DrawStatusLine();
    SetCursorPos(static_cast<uint8_t>(editor.cursorCol), static_cast<uint8_t>(editor.cursorRow));
    bytes += PresentCounted(editor.screenRows, HeadlessCursorX(), HeadlessCursorY(), presenter, out);
  }
  CountBytesPer(state, "bytes_per_turn", bytes);
  EndEditor();
}
BENCHMARK(TypedCharacterTurn);

void PresentOneCellChange(benchmark::State& state) {
  FillScreenWithColouredText(0);
  static PresenterState presenter;
  std::string out;
  StartPresenter(presenter, out);
  size_t bytes = 0;
  uint8_t character = 'a';
  for (auto _ : state) {
    TextScreen[ScreenIndex(40, 12)].character = character;
    character = character == 'a' ? 'b' : 'a';
    bytes += PresentCounted(25, 41, 12, presenter, out);
  }
  CountBytesPer(state, "bytes_per_frame", bytes);
}
BENCHMARK(PresentOneCellChange);

// Every cell of the 25 rows changes, character and colour, on every frame.
void PresentFullScreenChange(benchmark::State& state) {
  FillScreenWithColouredText(0);
  static PresenterState presenter;
  std::string out;
  StartPresenter(presenter, out, state.range(0) != 0);
  size_t bytes = 0;
  uint8_t seed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    seed = static_cast<uint8_t>(seed == 0 ? 1 : 0);
    FillScreenWithColouredText(seed);
    state.ResumeTiming();
    bytes += PresentCounted(25, 1, 2, presenter, out);
  }
  CountBytesPer(state, "bytes_per_frame", bytes);
}
BENCHMARK(PresentFullScreenChange)->ArgName("editing")->Arg(0)->Arg(1);

// The window scrolled by one line, as Down on the last row does: rows 2 to
// 25 move up and a new row comes in at the bottom.
void PresentOneLineScroll(benchmark::State& state) {
  FillScreenWithColouredText(0);
  static PresenterState presenter;
  std::string out;
  StartPresenter(presenter, out, state.range(0) != 0);
  size_t bytes = 0;
  uint8_t window[24 * kRowBytes];
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(window, ScreenBytesAt(1, 2), sizeof window);
    std::memcpy(ScreenBytesAt(1, 2), window + kRowBytes, sizeof window - kRowBytes);
    std::memcpy(ScreenBytesAt(1, 25), window, kRowBytes);  // the row that scrolled out, back in
    state.ResumeTiming();
    bytes += PresentCounted(25, 1, 25, presenter, out);
  }
  CountBytesPer(state, "bytes_per_frame", bytes);
}
BENCHMARK(PresentOneLineScroll)->ArgName("editing")->Arg(0)->Arg(1);

// A character typed in insert mode and taken out again by Del: the rest of
// the line moves right, then left.
void PresentShiftedLine(benchmark::State& state) {
  FillScreenWithColouredText(0);
  static PresenterState presenter;
  std::string out;
  StartPresenter(presenter, out, state.range(0) != 0);
  size_t bytes = 0;
  uint8_t* row = ScreenBytesAt(1, 12);
  bool inserted = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (inserted) {
      std::memmove(row + 18, row + 20, 160 - 20);
    } else {
      std::memmove(row + 20, row + 18, 160 - 20);
      row[18] = '@';
    }
    inserted = !inserted;
    state.ResumeTiming();
    bytes += PresentCounted(25, 11, 12, presenter, out);
  }
  CountBytesPer(state, "bytes_per_frame", bytes);
}
BENCHMARK(PresentShiftedLine)->ArgName("editing")->Arg(0)->Arg(1);

// What a terminal sends while someone types and moves about: text, UTF-8,
// cursor keys in both forms, function keys with modifiers, Alt keys.
std::vector<uint8_t> TypicalKeyBytes() {
  const std::string pieces[] = {
      "hello world ", "\xc3\xa9\xe2\x94\x8c", "\x1b[A", "\x1b[B", "\x1bOC", "\x1b[1;5H",
      "\x1b[6~", "\x1b[21;3~", "\x1b" "c", "\r", "\x7f", "\t", "\x1b[Z", "\x13",
  };
  std::vector<uint8_t> bytes;
  while (bytes.size() < 64 * 1024) {
    for (const std::string& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return bytes;
}

void DecodeKeyStream(benchmark::State& state) {
  const std::vector<uint8_t> bytes = TypicalKeyBytes();
  size_t keys = 0;
  for (auto _ : state) {
    KeyDecoder decoder;
    std::span<const uint8_t> rest(bytes);
    while (!rest.empty()) {
      DecodeResult result = DecodeNextKey(rest, 0, 0, decoder);
      if (result.kind == DecodeKind::kNeedMore) break;
      keys += result.kind == DecodeKind::kKey;
      benchmark::DoNotOptimize(result);
      rest = rest.subspan(result.length);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(static_cast<int64_t>(keys));
}
BENCHMARK(DecodeKeyStream);

// Alt+1 / Alt+2 back and forth: the canvas and state stored and loaded.
void SwitchPageRoundTrip(benchmark::State& state) {
  StartHeadlessEditor();
  if (pageStore.pageCount < 2) {
    state.SkipWithError("fewer than two pages obtained");
    EndEditor();
    return;
  }
  for (auto _ : state) {
    int16_t next = static_cast<int16_t>(editor.currentPage == 1 ? 2 : 1);
    SwitchPage(next);
    editor.currentPage = next;
    benchmark::DoNotOptimize(canvas.bytes);
    benchmark::ClobberMemory();
  }
  EndEditor();
}
BENCHMARK(SwitchPageRoundTrip);

}  // namespace

BENCHMARK_MAIN();
