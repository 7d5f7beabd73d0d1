// Replays of the built-in level 1001 played by the good autoplay player: what recording costs a
// run, how fast a recording plays back, and how fast a replay file is read.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "content/CatalogueLevel.h"
#include "engine/io/Log.h"
#include "gameplay/HeadlessRun.h"
#include "gameplay/ReplayData.h"

namespace {

// Runs one level headlessly in three ways (plain, recording, and driven by a recording) and also
// parses the recording's text form. The benchmarks share one prepared state: the first to ask for
// it plays the level once with a recorder attached, then serialises the result. That replay feeds
// the playback run and its text feeds the parser, so both work on the same recorded game.
struct Prepared {
  std::optional<CatalogueLevel> level;
  HeadlessRun::Options options;
  ReplayData replay;
  std::string text;
};

Prepared& Level() {
  // Built on the first call and kept until the program ends. Every benchmark calls this before its
  // loop, so the recording run is never timed.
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
    // The recorder is attached to a copy, so the shared options keep no pointer to it and the
    // plain run stays a baseline without recording.
    HeadlessRun::Options recorded = out.options;
    recorded.recordInto = &out.replay;
    HeadlessRun::Play(recorded, error);
    out.text = out.replay.ToText();
    return out;
  }();
  return p;
}

void BM_RunWithoutRecording(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(HeadlessRun::Play(p.options, error));
}
BENCHMARK(BM_RunWithoutRecording)->Unit(benchmark::kMillisecond);

void BM_RunRecorded(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  for (auto _ : state) {
    // A new replay for each run keeps events from adding up across iterations; creating it and
    // copying the options count towards the recorded time.
    ReplayData replay;
    HeadlessRun::Options o = p.options;
    o.recordInto = &replay;
    benchmark::DoNotOptimize(HeadlessRun::Play(o, error));
  }
  // Both sizes describe the shared recording made during preparation, not the replays made in the
  // loop.
  state.counters["inputs"] = static_cast<double>(p.replay.events.size());
  state.counters["file_bytes"] = static_cast<double>(p.text.size());
}
BENCHMARK(BM_RunRecorded)->Unit(benchmark::kMillisecond);

void BM_RunReplayed(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  HeadlessRun::Options o = p.options;
  // The pointer stays valid because the replay lives in the static state.
  o.replay = &p.replay;
  for (auto _ : state) benchmark::DoNotOptimize(HeadlessRun::Play(o, error));
}
BENCHMARK(BM_RunReplayed)->Unit(benchmark::kMillisecond);

void BM_ReadReplayFile(benchmark::State& state) {
  Prepared& p = Level();
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(ReplayData::FromText(p.text, error));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.text.size()));
}
BENCHMARK(BM_ReadReplayFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
