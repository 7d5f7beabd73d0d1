/*
 * Turns taps on a click track into signed millisecond offsets and judges them as a calibration
 * session. Tap appends to offsets_ until the session is full, and Median and Result work from the
 * entries after the warm-up. Judge takes a plain list, so the same rules apply to taps that were
 * not collected here.
 */
#include "player/OffsetCalibration.h"

#include <algorithm>
#include <cmath>

#include "player/PlaySettings.h"

int OffsetCalibration::OffsetFromNearestClick(double trackMs) {
  if (!std::isfinite(trackMs)) return 0;
  const double period = kClickPeriodMs;
  // fmod keeps the sign of its input, so a negative position is lifted by one period. With a
  // period of 500, 980 gives phase 480 and offset -20; -30 gives 470 and again -30.
  double phase = std::fmod(trackMs, period);
  if (phase < 0.0) phase += period;
  // Past half the period the tap belongs to the next click (it came early).
  const double offset = phase <= period / 2.0 ? phase : phase - period;
  return static_cast<int>(std::lround(offset));
}

std::optional<int> OffsetCalibration::Tap(double trackMs) {
  if (Done()) return std::nullopt;
  const int offset = OffsetFromNearestClick(trackMs);
  offsets_.push_back(offset);
  return offset;
}

void OffsetCalibration::Reset() { offsets_.clear(); }

namespace {
std::optional<int> MedianOf(std::vector<int> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Dividing by 2.0 keeps the half: middle values 10 and 13 give 11.5, which rounds to 12.
  const double middle = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
  return PlaySettings::ClampOffset(static_cast<int>(std::lround(middle)));
}

// Needs a sorted list with at least one value, since size() - 1 would wrap on an empty one. For
// 10, 20, 30, 40 and p 0.75, h is 2.25 and the result 32.5; p 0.25 gives 17.5, so the range is 15.
double Quantile(const std::vector<int>& sorted, double p) {
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const size_t low = static_cast<size_t>(std::floor(h));
  const size_t high = std::min(low + 1, sorted.size() - 1);
  return sorted[low] + (h - static_cast<double>(low)) * (sorted[high] - sorted[low]);
}
}  // namespace

std::optional<int> OffsetCalibration::Median() const {
  if (TapCount() <= kWarmupTaps) return std::nullopt;
  return MedianOf(std::vector<int>(offsets_.begin() + kWarmupTaps, offsets_.end()));
}

int OffsetCalibration::InterquartileRange(std::vector<int> values) {
  if (values.size() < 2) return 0;
  std::sort(values.begin(), values.end());
  return static_cast<int>(std::lround(Quantile(values, 0.75) - Quantile(values, 0.25)));
}

OffsetCalibration::Verdict OffsetCalibration::Judge(const std::vector<int>& counted) {
  Verdict v;
  v.offsetMs = MedianOf(counted);
  if (!counted.empty()) v.spreadMs = InterquartileRange(counted);
  // Checked before the spread: past this test the list is not empty, so spreadMs holds a value to
  // compare.
  if (static_cast<int>(counted.size()) < kMinCountedTaps) {
    v.status = Status::Refused;
    v.reason = "too_few_taps";
  } else if (*v.spreadMs > kMaxSpreadMs) {
    v.status = Status::Refused;
    v.reason = "spread";
  } else {
    v.status = Status::Set;
  }
  return v;
}

OffsetCalibration::Verdict OffsetCalibration::Result() const {
  const std::vector<int> counted =
      TapCount() > kWarmupTaps ? std::vector<int>(offsets_.begin() + kWarmupTaps, offsets_.end()) : std::vector<int>();
  // Judged in mid-session too, so the offset and spread so far are available; only the status and
  // reason are replaced until the last tap.
  Verdict v = Judge(counted);
  if (!Done()) {
    v.status = Status::Measuring;
    v.reason.clear();
  }
  return v;
}

const char* OffsetCalibration::StatusName(Status status) {
  switch (status) {
    case Status::Measuring: return "measuring";
    case Status::Set: return "set";
    case Status::Refused: return "refused";
  }
  return "measuring";
}
