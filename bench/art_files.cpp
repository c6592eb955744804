// Loading and saving a full page in each of the art formats, from bytes in
// memory to cells and back: what a save or an open costs beyond the disk.
// Two pages: every cell in a colour of its own (the most SGR codes there
// are) and runs of colour as drawings have them. The ANS figures carry the
// file's size beside that of the same page written with a full SGR before
// every cell, padded lines and LF endings, as another editor writes it.
#include <benchmark/benchmark.h>

#include "art_fixtures.h"

namespace {

const ArtPage& PageFor(int kind) {
  static const ArtPage everyAttribute = EveryAttributePage();
  static const ArtPage runsOfColour = RunsOfColourPage();
  return kind == 0 ? everyAttribute : runsOfColour;
}

void LabelPage(benchmark::State& state) { state.SetLabel(state.range(1) == 0 ? "every attribute" : "runs of colour"); }

void SaveArtPage(benchmark::State& state) {
  ArtFormat format = static_cast<ArtFormat>(state.range(0));
  const ArtPage& page = PageFor(static_cast<int>(state.range(1)));
  SaveFacts facts = TestSaveFacts();
  size_t bytes = 0;
  for (auto _ : state) {
    ArtFileBytes file = WriteArtFile(page, format, facts);
    bytes = file.bytes.size();
    benchmark::DoNotOptimize(file.bytes.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  if (format == ArtFormat::kAnsi) state.counters["full_sgr_bytes"] = static_cast<double>(WriteFullSgrAnsi(page).size());
  LabelPage(state);
}

void LoadArtPage(benchmark::State& state) {
  ArtFormat format = static_cast<ArtFormat>(state.range(0));
  ArtFileBytes file = WriteArtFile(PageFor(static_cast<int>(state.range(1))), format, TestSaveFacts());
  for (auto _ : state) {
    LoadResult result = ReadArtFile(file.bytes, format);
    benchmark::DoNotOptimize(result.page.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes.size()));
  LabelPage(state);
}

// The other editor's ANSI, read: an SGR of up to 14 bytes before every cell.
void LoadFullSgrAnsi(benchmark::State& state) {
  std::vector<uint8_t> file = WriteFullSgrAnsi(PageFor(static_cast<int>(state.range(1))));
  for (auto _ : state) {
    LoadResult result = ReadArtFile(file, ArtFormat::kAnsi);
    benchmark::DoNotOptimize(result.page.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  LabelPage(state);
}

// Format (ArtFormat's order: ANS, ASC, PCB, chars BIN, BIN, XBin), page.
void AllFormats(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"format", "page"});
  for (int format = 0; format <= 5; ++format) {
    for (int page = 0; page <= 1; ++page) benchmark->Args({format, page});
  }
}

BENCHMARK(SaveArtPage)->Apply(AllFormats);
BENCHMARK(LoadArtPage)->Apply(AllFormats);
BENCHMARK(LoadFullSgrAnsi)->ArgNames({"format", "page"})->Args({0, 0})->Args({0, 1});

}  // namespace

BENCHMARK_MAIN();
