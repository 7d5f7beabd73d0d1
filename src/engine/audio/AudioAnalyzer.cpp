#include "engine/audio/AudioAnalyzer.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/io/Log.h"

namespace engine {

namespace {

// Above this rate the track is halved first: onsets and beats live well below 11 kHz, and half the
// samples is half the FFT work.
constexpr int kHalvingRate = 32000;
// About 11.6 ms per step at 22.05 kHz; beat and onset times are this fine.
constexpr unsigned kHop = 256;
constexpr unsigned kWindow = 1024;
// Where the low band ends: the kick's body and the bass, not the snare or the hats.
constexpr double kLowBandHz = 150.0;
// aubio takes 4.3 steps off each onset time for its peak picking's lag, a little more than the lag is
// at this window and step: onsets came out 12 to 14 ms early on click tracks and 5 to 8 ms early on
// the built-in music. Ten milliseconds are given back.
constexpr double kOnsetLagSteps = 4.3;
constexpr double kOnsetGiveBackSeconds = 0.010;
// Onsets closer than this are one onset (a flam, a doubled attack).
constexpr float kMinInterOnsetMs = 40.0f;

struct AubioDeleter {
  void operator()(aubio_tempo_t* p) const { del_aubio_tempo(p); }
  void operator()(aubio_onset_t* p) const { del_aubio_onset(p); }
  void operator()(fvec_t* p) const { del_fvec(p); }
};
template <typename T>
using AubioPtr = std::unique_ptr<T, AubioDeleter>;

// Pairs of samples averaged: a gentle low-pass and a decimation by two at once.
std::vector<float> Halve(const std::vector<float>& mono) {
  std::vector<float> out(mono.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * (mono[2 * i] + mono[2 * i + 1]);
  return out;
}

float PeakAround(const std::vector<float>& curve, double seconds, double hopSeconds) {
  const long centre = std::lround(seconds / hopSeconds);
  float peak = 0;
  for (long i = centre - 3; i <= centre + 3; ++i)
    if (i >= 0 && i < static_cast<long>(curve.size())) peak = std::max(peak, curve[static_cast<size_t>(i)]);
  return peak;
}

}  // namespace

std::vector<float> AudioAnalyzer::Downmix(const DecodedAudio& audio) {
  if (audio.channels <= 0) return {};
  const size_t frames = audio.pcm.size() / static_cast<size_t>(audio.channels);
  std::vector<float> mono(frames);
  const float scale = 1.0f / static_cast<float>(audio.channels);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (int c = 0; c < audio.channels; ++c) sum += audio.pcm[f * audio.channels + c];
    mono[f] = sum * scale;
  }
  return mono;
}

std::optional<AudioAnalysis> AudioAnalyzer::Analyze(const std::vector<float>& input, int sampleRate,
                                                    const Progress& progress) {
  if (input.empty() || sampleRate < 8000) return std::nullopt;
  std::vector<float> halved;
  const std::vector<float>* signal = &input;
  int rate = sampleRate;
  if (sampleRate > kHalvingRate) {
    halved = Halve(input);
    signal = &halved;
    rate = sampleRate / 2;
  }
  AubioPtr<aubio_tempo_t> tempo(new_aubio_tempo("default", kWindow, kHop, static_cast<unsigned>(rate)));
  AubioPtr<aubio_onset_t> onset(new_aubio_onset("specflux", kWindow, kHop, static_cast<unsigned>(rate)));
  AubioPtr<fvec_t> in(new_fvec(kHop)), beatOut(new_fvec(2)), onsetOut(new_fvec(1));
  if (!tempo || !onset || !in || !beatOut || !onsetOut) {
    Log::Warnf("Audio", "aubio refused a {} Hz analysis", rate);
    return std::nullopt;
  }
  aubio_onset_set_minioi_ms(onset.get(), kMinInterOnsetMs);
  aubio_onset_set_delay(onset.get(),
                        static_cast<unsigned>(std::lround(kOnsetLagSteps * kHop - kOnsetGiveBackSeconds * rate)));

  AudioAnalysis out;
  out.seconds = static_cast<double>(input.size()) / sampleRate;
  out.hopSeconds = static_cast<double>(kHop) / rate;
  const size_t hops = signal->size() / kHop;
  out.energy.reserve(hops);
  out.lowEnergy.reserve(hops);
  // Two one-pole low-passes in a row: steep enough to keep the hats out of the low band.
  const float lowCoeff = static_cast<float>(1.0 - std::exp(-2.0 * 3.14159265358979 * kLowBandHz / rate));
  float low1 = 0, low2 = 0;
  std::vector<float> descriptor;
  descriptor.reserve(hops);
  std::vector<double> onsetTimes;
  const size_t progressEvery = std::max<size_t>(1, hops / 50);
  for (size_t h = 0; h < hops; ++h) {
    const float* block = signal->data() + h * kHop;
    double square = 0, lowSquare = 0;
    for (unsigned i = 0; i < kHop; ++i) {
      in->data[i] = block[i];
      square += static_cast<double>(block[i]) * block[i];
      low1 += lowCoeff * (block[i] - low1);
      low2 += lowCoeff * (low1 - low2);
      lowSquare += static_cast<double>(low2) * low2;
    }
    out.energy.push_back(static_cast<float>(std::sqrt(square / kHop)));
    out.lowEnergy.push_back(static_cast<float>(std::sqrt(lowSquare / kHop)));
    aubio_tempo_do(tempo.get(), in.get(), beatOut.get());
    if (beatOut->data[0] != 0) out.beats.push_back(aubio_tempo_get_last_s(tempo.get()));
    aubio_onset_do(onset.get(), in.get(), onsetOut.get());
    descriptor.push_back(aubio_onset_get_descriptor(onset.get()));
    if (onsetOut->data[0] != 0) onsetTimes.push_back(aubio_onset_get_last_s(onset.get()));
    if (progress && h % progressEvery == 0 && !progress(static_cast<float>(h) / hops)) return std::nullopt;
  }
  out.tempoBpm = aubio_tempo_get_bpm(tempo.get());
  for (double t : onsetTimes) out.onsets.push_back({t, PeakAround(descriptor, t, out.hopSeconds)});
  if (progress) progress(1.0f);
  return out;
}

}  // namespace engine
