// Headless play of a dense two-minute level by the perfect autoplay player: how many seconds of
// game run per second of CPU.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/io/Log.h"
#include "gameplay/LevelDriver.h"

namespace {

// Generates a level as JSON text, plays it through LevelDriver and turns the results into
// benchmark counters. The level, song record and path weights are written once to a temporary
// folder, and one shared set of options points at them. The timed loop then replays the same files
// in each iteration, and a run that fails, misses or is not won ends the benchmark with an error.
constexpr int kLevelMs = 120000;
constexpr int kSpacingMs = 125;

// Eight notes a second over two minutes: lanes sweep 1-2-3-4-3-2, with light notes, stars,
// multi-hits, coins and bombs on the far side from the note they come with.
std::string DenseLevel() {
  const int lanes[] = {1, 2, 3, 4, 3, 2};
  std::string level = "[";
  int count = 0;
  // 936 steps, from 2000 ms to 118875 ms, which leaves the first two seconds and the last one
  // empty.
  for (int t = 2000, i = 0; t < kLevelMs - 1000; t += kSpacingMs, ++i) {
    const int lane = lanes[i % 6];
    std::string entry;
    // The remainders of these branches never meet for the same i, so their order does not matter:
    // i = 150 leaves 30 by 40 and 0 by 50, and reaches the third.
    if (i % 40 == 20) {
      entry = "[" + std::to_string(t) + "," + std::to_string(lane) + ",4,2,\"\",50]";
    } else if (i % 50 == 7) {
      entry = "[" + std::to_string(t) + "," + std::to_string(lane) + ",6]";
    } else if (i % 300 == 150) {
      entry = "[" + std::to_string(t) + "," + std::to_string(lane) + ",2]";
    } else {
      entry = "[" + std::to_string(t) + "," + std::to_string(lane) + "," + (i % 10 == 3 ? "3" : "1") + "]";
    }
    level += (count++ ? "," : "") + entry;
    if (i % 30 == 0) level += ",[" + std::to_string(t) + ",4,5]";  // lane 1 note, bomb far right
  }
  return level + "]";
}

struct Files {
  std::filesystem::path dir;
  LevelDriver::Options options;
};

// The static is built on the first call only, so repeated calls of the benchmark function reuse
// the files.
Files& Prepared() {
  static Files files = [] {
    Files f;
    f.dir = std::filesystem::temp_directory_path() / ("temposight-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(f.dir);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is played.
    std::ofstream(f.dir / "level.json") << DenseLevel();
    std::ofstream(f.dir / "song.json")
        << "[1001,\"Dense\",\"Bench\",\"normal\",\"\",\"\",\"\",3,\"\",\"Dense\",128,0," << kLevelMs
        << ",\"\",\"\",\"\",\"\"]";
    std::ofstream(f.dir / "weights.json") << R"([["Dense",3,2,1,0,"0;0.1;-0.1"]])";
    f.options.levelFile = f.dir / "level.json";
    f.options.songRecord = f.dir / "song.json";
    f.options.pathWeights = f.dir / "weights.json";
    f.options.dataDir = f.dir / "profile";
    f.options.fps = 120;
    return f;
  }();
  return files;
}

void BM_DenseTwoMinuteLevelAt120Fps(benchmark::State& state) {
  engine::Log::SetQuiet(true);
  Files& files = Prepared();
  double simulated = 0.0;
  int64_t notes = 0;
  for (auto _ : state) {
    std::string error;
    auto result = LevelDriver::PlayHeadless(files.options, error);
    if (!result || (*result)["miss"] != 0 || (*result)["won"] != true) {
      state.SkipWithError(result ? ("perfect player did not clear: " + result->dump()).c_str()
                                 : error.c_str());
      return;
    }
    // Frames over fps gives game time: 14400 frames at 120 are 120 seconds.
    simulated += (*result)["frames"].get<double>() / files.options.fps;
    notes += (*result)["perfect"].get<int64_t>() + (*result)["cool"].get<int64_t>();
  }
  state.counters["simulated_s_per_cpu_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["judged_notes"] =
      benchmark::Counter(static_cast<double>(notes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DenseTwoMinuteLevelAt120Fps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
