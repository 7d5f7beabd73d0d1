// Cost of the content build's steps for one song of the catalogue (Windfall, 160 s): composing,
// synthesizing, MP3 encoding, charting both levels, and painting a cover and an avatar.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "builder/Charter.h"
#include "builder/Composer.h"
#include "builder/Mp3Encoder.h"
#include "builder/Painter.h"
#include "builder/Synth.h"

namespace cb = contentbuild;

namespace {

// The songs file is parsed on the first call only, and later calls return the same object, so the
// reference stays valid until the program ends. A missing or malformed file makes the parse throw.
const cb::SongStyle& Windfall() {
  static const cb::SongStyle style = [] {
    std::ifstream in(TEMPOSIGHT_CONTENT_SOURCE_DIR "/songs.json");
    const auto songs = nlohmann::json::parse(in);
    for (const auto& song : songs.at("songs"))
      if (song.at("name") == "Windfall") return cb::SongStyle::FromJson(song);
    throw std::runtime_error("no Windfall in songs.json");
  }();
  return style;
}

void BM_ComposeSong(benchmark::State& state) {
  // DoNotOptimize counts the result as used, so the compiler cannot drop the work being timed.
  for (auto _ : state) benchmark::DoNotOptimize(cb::Composer::Compose(Windfall()));
}
BENCHMARK(BM_ComposeSong)->Unit(benchmark::kMillisecond);

void BM_SynthesizeSong(benchmark::State& state) {
  // The score is composed before the loop, which keeps composing out of the measured time.
  const auto score = cb::Composer::Compose(Windfall());
  for (auto _ : state) benchmark::DoNotOptimize(cb::Synth::Render(score));
}
BENCHMARK(BM_SynthesizeSong)->Unit(benchmark::kMillisecond);

void BM_EncodeSongMp3(benchmark::State& state) {
  // Composing and rendering both happen ahead of the loop, so just the encoder is timed.
  const auto pcm = cb::Synth::Render(cb::Composer::Compose(Windfall()));
  for (auto _ : state) benchmark::DoNotOptimize(cb::Mp3Encoder::Encode(pcm, 128));
}
BENCHMARK(BM_EncodeSongMp3)->Unit(benchmark::kMillisecond);

void BM_ChartNormalAndHard(benchmark::State& state) {
  const auto score = cb::Composer::Compose(Windfall());
  // One iteration charts both levels, so the reported time is their sum.
  for (auto _ : state) {
    benchmark::DoNotOptimize(cb::Charter::Chart(score, cb::ChartLevel::Normal));
    benchmark::DoNotOptimize(cb::Charter::Chart(score, cb::ChartLevel::Hard));
  }
}
BENCHMARK(BM_ChartNormalAndHard)->Unit(benchmark::kMillisecond);

void BM_PaintCover(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cb::Painter::CoverPng(1, Windfall().palette));
}
BENCHMARK(BM_PaintCover)->Unit(benchmark::kMillisecond);

void BM_PaintAvatar(benchmark::State& state) {
  int n = 100;
  // The number changes on each pass so that successive iterations ask for different avatars. It
  // stays within 100 to 998: n = 100 gives 200, n = 898 gives 998, and n = 899 wraps to 100.
  for (auto _ : state) benchmark::DoNotOptimize(cb::Painter::AvatarJpg(n++ % 899 + 100));
}
BENCHMARK(BM_PaintAvatar)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
