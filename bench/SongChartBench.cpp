// Charting a three-minute song from its audio file, as a multiple of real time on one core: the
// decode, aubio's analysis and the charting of both levels, each alone and all together.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/SongCharter.h"
#include "engine/audio/AudioAnalyzer.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"

namespace {

// Measures how quickly a song goes from MP3 to finished chart, as a whole and stage by stage. The
// inputs form a chain of values built on first use: the MP3 is written, then decoded, then
// analysed, and each is kept for the rest of the program. A stage's benchmark fetches the result
// of the stage before it ahead of its loop, so only its own work is timed. Each result is also
// reported as seconds of music handled per second of computing.
constexpr double kSongSeconds = 180.0;

// A temporary folder removed when the program ends.
struct ScratchFolder {
  std::filesystem::path path = engine::FileSystem::CreateTemporaryDirectory("temposight-chartbench-");
  ~ScratchFolder() { engine::FileSystem::RemoveAll(path); }
};

// Three minutes of built-in music (Windfall, and its start again: one tempo throughout, as the
// charter expects), written once as a 128 kbit/s MP3.
const std::filesystem::path& ThreeMinuteMp3() {
  // Declared before the file because the initialiser below writes into this folder.
  static ScratchFolder scratch;
  static const std::filesystem::path file = [] {
    engine::Log::SetQuiet(true);
    std::vector<float> stereo;
    int rate = 44100;
    for (const char* song : {"Musics/Windfall", "Musics/Windfall"}) {
      const auto path = engine::Resources::Resolve(song, {".mp3"});
      // A song that is missing, cannot be decoded or is not stereo adds no samples; the resize
      // below fills the gap with silence.
      if (!path) continue;
      const auto audio = engine::AudioDecoder::DecodeFile(*path);
      if (!audio || audio->channels != 2) continue;
      rate = audio->frequency;
      stereo.insert(stereo.end(), audio->pcm.begin(), audio->pcm.end());
    }
    // Cuts or pads to exactly three minutes of interleaved stereo. At 44,100 Hz that is 180 *
    // 44,100 = 7,938,000 frames, or 15,876,000 floats.
    stereo.resize(static_cast<size_t>(kSongSeconds * rate) * 2, 0.0f);
    const auto out = scratch.path / "three-minutes.mp3";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
    if (f) {
      double kbps = 0.5;  // libsndfile's compression level: about 128 kbit/s
      // Set before the first write so that the whole file is encoded at this level.
      sf_command(f, SFC_SET_COMPRESSION_LEVEL, &kbps, sizeof kbps);
      // This call counts frames, not single samples, hence half the vector's size.
      sf_writef_float(f, stereo.data(), static_cast<sf_count_t>(stereo.size() / 2));
      sf_close(f);
    }
    return out;
  }();
  return file;
}

const engine::DecodedAudio& Decoded() {
  static const engine::DecodedAudio audio = *engine::AudioDecoder::DecodeFile(ThreeMinuteMp3());
  return audio;
}

const engine::AudioAnalysis& Analysed() {
  static const engine::AudioAnalysis analysis =
      *engine::AudioAnalyzer::Analyze(engine::AudioAnalyzer::Downmix(Decoded()), Decoded().frequency);
  return analysis;
}

void ReportRealTime(benchmark::State& state, double seconds) {
  // The library multiplies the value by the iteration count and divides by the measured time: 10
  // passes over 180 seconds of music in 3 seconds give 600.
  state.counters["x_realtime"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ChartThreeMinuteSong(benchmark::State& state) {
  // Fetched before the loop, since the first call encodes the MP3.
  const auto& file = ThreeMinuteMp3();
  SongCharter::Options options;
  options.name = "Bench";
  for (auto _ : state) {
    const auto audio = engine::AudioDecoder::DecodeFile(file);
    const auto analysis = engine::AudioAnalyzer::Analyze(engine::AudioAnalyzer::Downmix(*audio), audio->frequency);
    const auto chart = SongCharter::Make(*analysis, options);
    benchmark::DoNotOptimize(chart.hard.size());
  }
  // Uses the length of the decoded audio rather than the constant. If this call is the first to
  // decode it, that happens after the loop and is not timed.
  ReportRealTime(state, Decoded().Seconds());
}
BENCHMARK(BM_ChartThreeMinuteSong)->Unit(benchmark::kMillisecond);

void BM_DecodeMp3(benchmark::State& state) {
  const auto& file = ThreeMinuteMp3();
  for (auto _ : state) benchmark::DoNotOptimize(engine::AudioDecoder::DecodeFile(file)->pcm.size());
  ReportRealTime(state, Decoded().Seconds());
}
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond);

void BM_AnalyseWithAubio(benchmark::State& state) {
  const auto& audio = Decoded();
  for (auto _ : state) {
    // The downmix is timed with the analysis, but the MP3 decode is not.
    const auto analysis = engine::AudioAnalyzer::Analyze(engine::AudioAnalyzer::Downmix(audio), audio.frequency);
    benchmark::DoNotOptimize(analysis->onsets.size());
  }
  ReportRealTime(state, audio.Seconds());
}
BENCHMARK(BM_AnalyseWithAubio)->Unit(benchmark::kMillisecond);

void BM_ChartBothLevels(benchmark::State& state) {
  // The first call may decode and analyse the song, so it has to stay outside the loop.
  const auto& analysis = Analysed();
  SongCharter::Options options;
  options.name = "Bench";
  // One call makes the charts for both levels; reading one size is enough to keep the result from
  // being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(SongCharter::Make(analysis, options).hard.size());
  ReportRealTime(state, analysis.seconds);
}
BENCHMARK(BM_ChartBothLevels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
