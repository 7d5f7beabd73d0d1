/*
 * Turns taps along a click track into one audio offset: each tap is folded onto its nearest click
 * and kept in order, and the median of those after the warm-up is clamped to the range
 * PlaySettings allows.
 */
#include "player/OffsetCalibration.h"

#include <algorithm>
#include <cmath>

#include "player/PlaySettings.h"

int OffsetCalibration::OffsetFromNearestClick(double trackMs) {
  if (!std::isfinite(trackMs)) return 0;
  const double period = kClickPeriodMs;
  double phase = std::fmod(trackMs, period);
  if (phase < 0.0) phase += period;
  // Past half the period the tap belongs to the next click (it came early).
  const double offset = phase <= period / 2.0 ? phase : phase - period;
  // A tap at 1480 ms has phase 480, past 250, and gives -20; one at 20 ms gives 20.
  return static_cast<int>(std::lround(offset));
}

std::optional<int> OffsetCalibration::Tap(double trackMs) {
  if (Done()) return std::nullopt;
  const int offset = OffsetFromNearestClick(trackMs);
  offsets_.push_back(offset);
  return offset;
}

void OffsetCalibration::Reset() { offsets_.clear(); }

std::optional<int> OffsetCalibration::Median() const {
  if (TapCount() <= kWarmupTaps) return std::nullopt;
  std::vector<int> counted(offsets_.begin() + kWarmupTaps, offsets_.end());
  std::sort(counted.begin(), counted.end());
  const size_t n = counted.size();
  // Dividing by 2.0 keeps the half for lround: 10 and 13 give 11.5, then 12.
  const double middle = n % 2 == 1 ? counted[n / 2] : (counted[n / 2 - 1] + counted[n / 2]) / 2.0;
  return PlaySettings::ClampOffset(static_cast<int>(std::lround(middle)));
}
