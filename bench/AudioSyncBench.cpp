// The three-minute sync measurement: a song played in real time through OpenAL's wave output,
// ten pauses, the last minute at pitch 1.3, once with the track clock steered toward the heard
// music and once with the bare stopwatch. Counters: difference between GetTrackTime() and the
// heard position (ms) at every frame, and the jump at each resume in the written mix.
// Takes about seven minutes of wall time (the wave writer runs in real time).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "../tests/helpers/GameSyncPlayer.h"

namespace {

void RunSync(benchmark::State& state, bool steer) {
  syncscenario::Options o;
  // OpenAL reads its configuration once per process: both runs share it (and the mix file).
  o.workDir = std::filesystem::temp_directory_path() / "temposight_sync_bench";
  syncscenario::WriteConfig(o);
  for (auto _ : state) {
    engine::Engine eng;
    eng.scenes().CreateEmptyScene("Sync");
    const auto r = syncscenario::Run(o, eng, syncscenario::MakeGamePlayer(steer));
    if (!r.opened) {
      state.SkipWithError("OpenAL's wave output did not open");
      return;
    }
    state.counters["frames"] = r.frames;
    state.counters["p99_ms"] = syncscenario::Percentile(r.diffsMs, 0.99);
    state.counters["max_ms"] = syncscenario::MaxAbs(r.diffsMs);
    state.counters["steady_p99_ms"] = syncscenario::Percentile(r.steadyDiffsMs, 0.99);
    state.counters["steady_max_ms"] = syncscenario::MaxAbs(r.steadyDiffsMs);
    state.counters["offset_p99_ms"] = syncscenario::Percentile(r.rawDiffsMs, 0.99);
    state.counters["resume_max_ms"] = syncscenario::MaxAbs(r.resumeJumpsMs);
    state.counters["resumes"] = r.resumesFound;
  }
}

void BM_SyncSteered(benchmark::State& state) { RunSync(state, true); }
void BM_SyncBareStopwatch(benchmark::State& state) { RunSync(state, false); }

}  // namespace

BENCHMARK(BM_SyncSteered)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SyncBareStopwatch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
