#pragma once
#include <optional>
#include <string>
#include <vector>

// Taps along a click track: each tap's offset from the nearest click, and the median of the taps
// after the first few (while the player finds the beat) as the player's audio offset. A session
// whose taps scatter too widely, or that has too few of them, is refused: its median would be a
// guess.
class OffsetCalibration {
 public:
  static constexpr int kClickPeriodMs = 500;
  static constexpr int kWarmupTaps = 4;
  static constexpr int kCountedTaps = 16;
  // The spread is the interquartile range of the counted taps: the middle half of them lies within
  // it, so a few stray taps do not count, but a player who is off the beat half the time does.
  // Steady tapping keeps it within about 40 ms.
  static constexpr int kMaxSpreadMs = 60;
  // Fewer counted taps than this give no verdict but a refusal.
  static constexpr int kMinCountedTaps = 8;

  enum class Status { Measuring, Set, Refused };
  struct Verdict {
    Status status = Status::Measuring;
    // The median (within the offset range) once there are counted taps.
    std::optional<int> offsetMs;
    // The interquartile range once there are counted taps.
    std::optional<int> spreadMs;
    // Why a verdict was refused: "spread" or "too_few_taps"; empty otherwise.
    std::string reason;
  };
  // The verdict on these counted taps (the warm-up left out already).
  static Verdict Judge(const std::vector<int>& counted);
  // The interquartile range (linear interpolation between ranks); 0 for fewer than two taps.
  static int InterquartileRange(std::vector<int> values);
  static const char* StatusName(Status status);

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
  // Measuring until the session is done, then set or refused (Judge on the counted taps).
  Verdict Result() const;

  // The offset of a tap at this track position from the nearest click.
  static int OffsetFromNearestClick(double trackMs);

 private:
  std::vector<int> offsets_;
};
