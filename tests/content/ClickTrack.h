#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Test audio with a known beat, and a WAV writer for it.

// A metronome: a noisy tick with a low thump on every beat, the bar's first beat louder.
inline std::vector<float> ClickTrack(double bpm, double seconds, int rate) {
  std::vector<float> pcm(static_cast<size_t>(seconds * rate), 0.0f);
  std::mt19937 noise(7);
  std::uniform_real_distribution<float> white(-1.0f, 1.0f);
  const double period = 60.0 / bpm;
  int beat = 0;
  for (double t = 0.5; t < seconds - 0.2; t = 0.5 + (++beat) * period) {
    const float gain = beat % 4 == 0 ? 0.9f : 0.6f;
    const size_t start = static_cast<size_t>(std::lround(t * rate));
    for (size_t i = 0; i < static_cast<size_t>(0.08 * rate) && start + i < pcm.size(); ++i) {
      const double s = static_cast<double>(i) / rate;
      const double tick = white(noise) * std::exp(-s * 300.0) + std::sin(2 * M_PI * 2000 * s) * std::exp(-s * 200.0);
      const double thump = std::sin(2 * M_PI * 70 * s) * std::exp(-s * 40.0);
      pcm[start + i] += static_cast<float>(gain * 0.5 * (tick + thump));
    }
  }
  return pcm;
}

// `title` and `artist` go into the file's tags when given.
inline void WriteWav(const std::filesystem::path& file, const std::vector<float>& mono, int rate,
                     const std::string& title = "", const std::string& artist = "") {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!title.empty()) sf_set_string(f, SF_STR_TITLE, title.c_str());
  if (!artist.empty()) sf_set_string(f, SF_STR_ARTIST, artist.c_str());
  ASSERT_EQ(sf_writef_float(f, mono.data(), static_cast<sf_count_t>(mono.size())),
            static_cast<sf_count_t>(mono.size()));
  sf_close(f);
}

