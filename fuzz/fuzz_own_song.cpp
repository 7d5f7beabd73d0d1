// An own song's audio file, from the decoder to what the MP3 encoder is given: refused, or decoded
// within the length asked for, analysed, and fitted to a rate and channel count an MP3 holds with
// its length kept.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzEngine.h"
#include "engine/audio/AudioAnalyzer.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioEncoder.h"

using engine::AudioEncoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine();
  // libsndfile reads files: the input goes through one, as a dropped file would.
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("temposight-fuzz-own-song-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A few seconds keep each run short; the checks are the same for a whole song.
  constexpr double kSeconds = 4.0;
  const auto decoded = engine::AudioDecoder::DecodeFile(file, kSeconds);
  if (!decoded || decoded->Frames() == 0) return 0;
  if (decoded->channels < 1 || decoded->frequency <= 0) __builtin_trap();
  if (decoded->pcm.size() % static_cast<size_t>(decoded->channels) != 0) __builtin_trap();
  if (static_cast<double>(decoded->Frames()) > kSeconds * decoded->frequency + 1) __builtin_trap();

  const std::vector<float> mono = engine::AudioAnalyzer::Downmix(*decoded);
  if (mono.size() != decoded->Frames()) __builtin_trap();
  const auto analysis = engine::AudioAnalyzer::Analyze(mono, decoded->frequency);
  (void)analysis;  // may be refused; it must only end

  std::string error;
  const auto fitted = AudioEncoder::ForMp3(*decoded, error);
  if (!fitted) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (std::find(std::begin(AudioEncoder::kMp3Rates), std::end(AudioEncoder::kMp3Rates), fitted->frequency) ==
      std::end(AudioEncoder::kMp3Rates))
    __builtin_trap();
  if (fitted->channels != std::min(decoded->channels, AudioEncoder::kMp3MaxChannels)) __builtin_trap();
  if (fitted->pcm.size() % static_cast<size_t>(fitted->channels) != 0) __builtin_trap();
  const double expected = static_cast<double>(decoded->Frames()) * fitted->frequency / decoded->frequency;
  if (std::abs(static_cast<double>(fitted->Frames()) - expected) > 2.0 + expected * 0.01) __builtin_trap();
  for (float v : fitted->pcm) {
    if (!std::isfinite(v)) __builtin_trap();
  }
  return 0;
}
