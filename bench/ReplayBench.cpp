// Replays of the built-in level 1001 played by the good autoplay player: what recording costs a
// run, how fast a recording plays back, and how fast a replay file is read.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "content/CatalogueLevel.h"
#include "engine/io/Log.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"

namespace {

// Sets up one input for the four benchmarks here and times them on it. The first call to Level()
// plays the level once with recording on and keeps the options, the recording and its text. The
// plain run uses those options as they are, while the recorded and replayed runs each set one
// pointer in a copy, so the three timings differ only in that.
struct Prepared {
  std::optional<CatalogueLevel> level;
  LevelDriver::Options options;
  ReplayData replay;
  std::string text;
};

// Built on the first call, which comes before the caller's timed loop, so the lookup and the
// recording run are not measured. recordInto is set on a copy because it points into the local
// `out`; the returned options hold no such pointer.
Prepared& Level() {
  static Prepared p = [] {
    engine::Log::SetSilent(true);
    Prepared out;
    std::string error;
    out.level = CatalogueLevel::Find(1001, {}, error);
    if (!out.level) return out;
    out.options.levelFile = out.level->levelFile;
    out.options.songRecord = out.level->songRecordFile;
    out.options.player = "good";
    out.options.version = "bench";
    LevelDriver::Options recorded = out.options;
    recorded.recordInto = &out.replay;
    LevelDriver::PlayHeadless(recorded, error);
    out.text = out.replay.ToText();
    return out;
  }();
  return p;
}

void BM_RunWithoutRecording(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(LevelDriver::PlayHeadless(p.options, error));
}
BENCHMARK(BM_RunWithoutRecording)->Unit(benchmark::kMillisecond);

void BM_RunRecorded(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  for (auto _ : state) {
    ReplayData replay;
    LevelDriver::Options o = p.options;
    o.recordInto = &replay;
    benchmark::DoNotOptimize(LevelDriver::PlayHeadless(o, error));
  }
  // Both counters describe the recording made in Level(), as each pass's own ends with the pass.
  state.counters["inputs"] = static_cast<double>(p.replay.events.size());
  state.counters["file_bytes"] = static_cast<double>(p.text.size());
}
BENCHMARK(BM_RunRecorded)->Unit(benchmark::kMillisecond);

void BM_RunReplayed(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  LevelDriver::Options o = p.options;
  o.replay = &p.replay;
  for (auto _ : state) benchmark::DoNotOptimize(LevelDriver::PlayHeadless(o, error));
}
BENCHMARK(BM_RunReplayed)->Unit(benchmark::kMillisecond);

void BM_ReadReplayFile(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(ReplayData::FromText(p.text, error));
  // Total bytes over all passes: 1000 passes over a 2000-byte text count as 2,000,000.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.text.size()));
}
BENCHMARK(BM_ReadReplayFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
