#pragma once
#include <optional>
#include <vector>

// Taps along a click track: each tap's offset from the nearest click, and the median of the taps
// after the first few (while the player finds the beat) as the player's audio offset.
class OffsetCalibration {
 public:
  static constexpr int kClickPeriodMs = 500;
  static constexpr int kWarmupTaps = 4;
  static constexpr int kCountedTaps = 16;

  // A tap heard at this position of the click track (clicks at every multiple of the period);
  // returns its offset from the nearest click, positive when late. Taps after the last counted
  // one are ignored (nothing is returned).
  std::optional<int> Tap(double trackMs);
  void Reset();

  bool Done() const { return static_cast<int>(offsets_.size()) >= kWarmupTaps + kCountedTaps; }
  int TapCount() const { return static_cast<int>(offsets_.size()); }
  // Every tap's offset, in order.
  const std::vector<int>& Offsets() const { return offsets_; }
  // The median of the counted taps so far (the mean of the middle two for an even count),
  // within the offset range; nothing before the first counted tap.
  std::optional<int> Median() const;

  // The offset of a tap at this track position from the nearest click.
  static int OffsetFromNearestClick(double trackMs);

 private:
  std::vector<int> offsets_;
};
