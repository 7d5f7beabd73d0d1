#include "content/BeatGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {
// Tempos a chart is made at; a tracker's answer outside is an octave off.
constexpr double kSlowestBpm = 70.0;
constexpr double kFastestBpm = 190.0;
// The tracker's tempo is taken as right to within this share before the onsets pin it down.
constexpr double kTempoSearchShare = 0.03;
// aubio's tracker settles over its first few seconds.
constexpr double kSettleSeconds = 5.0;
}  // namespace

double BeatGrid::MedianBeatPeriod(const std::vector<double>& beats) {
  std::vector<double> gaps;
  for (size_t i = 1; i < beats.size(); ++i)
    if (beats[i - 1] >= kSettleSeconds && beats[i] > beats[i - 1]) gaps.push_back(beats[i] - beats[i - 1]);
  if (gaps.size() < 4) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return gaps[gaps.size() / 2];
}

double BeatGrid::Coherence(const std::vector<engine::AudioOnset>& onsets, double period, double* phase) {
  double re = 0, im = 0, total = 0;
  const double w = 2.0 * std::numbers::pi / period;
  for (const auto& o : onsets) {
    const double a = w * o.seconds;
    re += o.strength * std::cos(a);
    im += o.strength * std::sin(a);
    total += o.strength;
  }
  if (total <= 0) return 0;
  if (phase) {
    double p = std::atan2(im, re) / w;
    if (p < 0) p += period;
    *phase = p;
  }
  return std::hypot(re, im) / total;
}

// Onsets fall on beats, half beats and sixteenths alike; at the beat's own frequency the half beats
// cancel the beats, so the fit weighs the beat, the eighth and the sixteenth grid together. The
// sixteenth grid also pins the tempo four times as finely.
double BeatGrid::GridFit(const std::vector<engine::AudioOnset>& onsets, double period) {
  return Coherence(onsets, period, nullptr) + Coherence(onsets, period / 2, nullptr) +
         Coherence(onsets, period / 4, nullptr);
}

// The period whose grid the onsets fit best, searched finely around the estimate: a tempo wrong by
// 0.05 bpm already drifts by a tenth of a beat over three minutes.
double BeatGrid::RefinePeriod(const std::vector<engine::AudioOnset>& onsets, double period, double span) {
  const double bpm = 60.0 / period;
  double bestBpm = bpm, best = -1;
  for (double b = bpm - span; b <= bpm + span; b += 0.02) {
    const double c = GridFit(onsets, 60.0 / b);
    if (c > best) best = c, bestBpm = b;
  }
  const double coarse = bestBpm;
  for (double b = coarse - 0.02; b <= coarse + 0.02; b += 0.001) {
    const double c = GridFit(onsets, 60.0 / b);
    if (c > best) best = c, bestBpm = b;
  }
  return 60.0 / bestBpm;
}

// How sharply the low band rises at a moment: a kick drum starting.
double BeatGrid::LowRise(const engine::AudioAnalysis& analysis, double seconds) {
  const auto& low = analysis.lowEnergy;
  const long centre = std::lround(seconds / analysis.hopSeconds);
  double rise = 0;
  for (long h = centre - 1; h <= centre + 2; ++h)
    if (h >= 2 && h < static_cast<long>(low.size()))
      rise = std::max(rise, static_cast<double>(low[static_cast<size_t>(h)] - low[static_cast<size_t>(h - 2)]));
  return rise;
}

// The bar's first beat is the most accented sixteenth of the bar in nearly all popular music: the
// kick, the chord change, the crash all land there. So the sixteenth grid's phase is found first,
// then which of the bar's sixteen places carries the most onset strength and low-band rise (each
// share counted alike); that place fixes both the beat's phase and the bar's.
void BeatGrid::PlaceDownbeat(const engine::AudioAnalysis& analysis, BeatGrid& grid) {
  const double step = grid.period / 4;
  double sixteenth = 0;
  Coherence(analysis.onsets, step, &sixteenth);
  std::array<double, 16> onsetSum{}, kickSum{};
  for (const auto& o : analysis.onsets) {
    const double f = (o.seconds - sixteenth) / step;
    const long line = std::lround(f);
    if (std::abs(f - line) < 0.25) onsetSum[static_cast<size_t>((line % 16 + 16) % 16)] += o.strength;
  }
  for (long line = 0; sixteenth + line * step < analysis.seconds; ++line)
    kickSum[static_cast<size_t>(line % 16)] += LowRise(analysis, sixteenth + line * step);
  const double onsetTotal = std::max(1e-9, std::accumulate(onsetSum.begin(), onsetSum.end(), 0.0));
  const double kickTotal = std::max(1e-9, std::accumulate(kickSum.begin(), kickSum.end(), 0.0));
  size_t best = 0;
  double bestScore = -1;
  for (size_t j = 0; j < 16; ++j) {
    const double score = onsetSum[j] / onsetTotal + kickSum[j] / kickTotal;
    if (score > bestScore) bestScore = score, best = j;
  }
  const double downbeat = sixteenth + static_cast<double>(best) * step;
  grid.origin = std::fmod(downbeat, grid.period);
  grid.barPhase = static_cast<int>(std::lround((downbeat - grid.origin) / grid.period) % 4);
}

BeatGrid BeatGrid::Fit(const engine::AudioAnalysis& analysis, double bpmHint) {
  BeatGrid grid;
  const auto& onsets = analysis.onsets;
  if (onsets.size() < 8) return grid;
  double period = 0;
  if (bpmHint > 0) {
    period = RefinePeriod(onsets, 60.0 / bpmHint, 0.3);
  } else {
    // The tracker's beats, and its own tempo estimate, are where the search starts. It can lock
    // onto half, double, or two or three thirds of the tempo: each is tried, and the grid the onsets
    // fit best wins.
    std::vector<double> bases;
    if (const double median = MedianBeatPeriod(analysis.beats); median > 0) bases.push_back(60.0 / median);
    if (analysis.tempoBpm > 0) bases.push_back(analysis.tempoBpm);
    double best = -1;
    for (double base : bases)
      for (double factor : {1.0, 2.0, 0.5, 1.5, 2.0 / 3.0, 4.0 / 3.0, 0.75}) {
        const double bpm = base * factor;
        if (bpm < kSlowestBpm || bpm > kFastestBpm) continue;
        const double candidate = RefinePeriod(onsets, 60.0 / bpm, bpm * kTempoSearchShare);
        const double fit = GridFit(onsets, candidate);
        if (fit > best) best = fit, period = candidate;
      }
    if (period <= 0) return grid;
  }
  grid.period = period;
  PlaceDownbeat(analysis, grid);
  return grid;
}
