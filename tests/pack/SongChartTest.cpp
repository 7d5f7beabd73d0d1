#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "builder/Composer.h"
#include "builder/SongStyle.h"
#include "content/SongCharter.h"
#include "engine/audio/AudioAnalyzer.h"
#include "engine/audio/AudioDecoder.h"

namespace cb = contentbuild;
namespace fs = std::filesystem;

namespace {

cb::SongStyle BuiltinStyle(const std::string& name) {
  std::ifstream in(fs::path(TEMPOSIGHT_SOURCE_DIR) / "assets/content/songs.json");
  const auto songs = nlohmann::json::parse(in);
  for (const auto& s : songs.at("songs"))
    if (s.at("name") == name) return cb::SongStyle::FromJson(s);
  throw std::runtime_error("no song " + name);
}

std::vector<int> ComposerEventMs(const cb::SongScore& score) {
  std::vector<int> ms;
  for (const auto& e : score.events) ms.push_back(score.BeatToMs(e.beat));
  std::sort(ms.begin(), ms.end());
  return ms;
}

int NearestDistance(const std::vector<int>& sorted, int t) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
  int best = 1 << 30;
  if (it != sorted.end()) best = std::min(best, std::abs(*it - t));
  if (it != sorted.begin()) best = std::min(best, std::abs(*(it - 1) - t));
  return best;
}

double ShareNear(const std::vector<ChartedNote>& notes, const std::vector<int>& events, int toleranceMs) {
  int near = 0, counted = 0;
  for (const auto& n : notes) {
    if (n.kind == ChartedNote::Kind::Boom || n.kind == ChartedNote::Kind::Coin) continue;
    ++counted;
    near += NearestDistance(events, n.time) <= toleranceMs;
  }
  return counted ? static_cast<double>(near) / counted : 0;
}

}  // namespace

class BuiltinSongChartTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BuiltinSongChartTest, DevStats) {
  const auto style = BuiltinStyle(GetParam());
  const auto score = cb::Composer::Compose(style);
  const auto audio = engine::AudioDecoder::DecodeFile(fs::path(TEMPOSIGHT_BINARY_DIR) / "generated-assets/Musics" /
                                                      (GetParam() + ".mp3"));
  ASSERT_TRUE(audio);
  const auto analysis = engine::AudioAnalyzer::Analyze(engine::AudioAnalyzer::Downmix(*audio), audio->frequency);
  ASSERT_TRUE(analysis);
  SongCharter::Options options;
  options.name = GetParam();
  const auto chart = SongCharter::Make(*analysis, options);
  const auto events = ComposerEventMs(score);
  double gridErr = 0;
  int n = 0;
  for (int b = 0; b < score.totalBars * 4; ++b) {
    const double t = score.BeatToSeconds(b);
    const double beat = chart.grid.BeatOf(t);
    gridErr = std::max(gridErr, std::abs(beat - std::round(beat)) * chart.grid.period);
    ++n;
  }
  std::printf("%s: true %.1f aubio %.2f fit %.3f origin %.3f (true lead-in %.3f) bar %d max grid err %.1f ms; "
              "beats %zu onsets %zu; normal %zu (%.0f%%) hard %zu (%.0f%%)\n",
              GetParam().c_str(), style.bpm, analysis->tempoBpm, chart.grid.Bpm(), chart.grid.origin,
              score.leadInSeconds, chart.grid.barPhase, gridErr * 1000, analysis->beats.size(), analysis->onsets.size(),
              chart.normal.size(), 100 * ShareNear(chart.normal, events, 30), chart.hard.size(),
              100 * ShareNear(chart.hard, events, 30));
  int onsetNear = 0;
  for (const auto& o : analysis->onsets) onsetNear += NearestDistance(events, static_cast<int>(o.seconds * 1000)) <= 30;
  for (double bpm : {style.bpm - 0.2, style.bpm - 0.1, style.bpm, style.bpm + 0.1, chart.grid.Bpm()}) {
    double re = 0, im = 0, tot = 0;
    for (const auto& o : analysis->onsets) {
      const double a = 2 * M_PI * o.seconds * bpm / 60;
      re += o.strength * std::cos(a);
      im += o.strength * std::sin(a);
      tot += o.strength;
    }
    std::printf("  coherence at %.3f: %.4f\n", bpm, std::hypot(re, im) / tot);
  }
  std::vector<int> diffs;
  for (const auto& o : analysis->onsets) {
    const int t = static_cast<int>(o.seconds * 1000);
    auto it = std::lower_bound(events.begin(), events.end(), t);
    int best = 99999;
    if (it != events.end() && std::abs(*it - t) < std::abs(best)) best = t - *it;
    if (it != events.begin() && std::abs(*(it - 1) - t) < std::abs(best)) best = t - *(it - 1);
    diffs.push_back(best);
  }
  std::sort(diffs.begin(), diffs.end());
  std::printf("  onset-event diff p10 %d p50 %d p90 %d\n", diffs[diffs.size() / 10], diffs[diffs.size() / 2],
              diffs[diffs.size() * 9 / 10]);
  {
    std::vector<double> fr;
    for (double b : analysis->beats) {
      double f = std::fmod((b - score.leadInSeconds) / score.SecondsPerBeat(), 1.0);
      if (f < 0) f += 1;
      fr.push_back(f);
    }
    std::sort(fr.begin(), fr.end());
    std::printf("  aubio beat phase p25 %.2f p50 %.2f p75 %.2f\n", fr[fr.size() / 4], fr[fr.size() / 2], fr[fr.size() * 3 / 4]);
  }
  std::printf("  onsets near events %.0f%%\n", 100.0 * onsetNear / analysis->onsets.size());
}

INSTANTIATE_TEST_SUITE_P(Songs, BuiltinSongChartTest,
                         ::testing::Values("Windfall", "Emberline", "Glasswing", "Tidecaller", "Starlit",
                                           "Ironbloom"));
