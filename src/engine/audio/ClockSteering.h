#pragma once
#include <optional>

namespace engine {

// Keeps a running clock (milliseconds of music position) on what the listener hears.
// A stopwatch and an output device run on different crystals and the device only reports its
// position once per mixer period, so left alone the two drift apart. Each frame the clock's own
// reading is nudged toward the heard position, by at most kSlew of that frame's advance, so it
// never runs backwards and never visibly jumps. After a start it stands at the start point until
// the music is actually heard (output latency plus the first mix), then moves on with it.
class ClockSteering {
 public:
  // Fraction of a frame's advance the correction may add or take away.
  static constexpr double kSlew = 0.1;
  // Readers truncate the reading to whole milliseconds; aiming half a millisecond ahead makes
  // the truncated value the one nearest to what is heard.
  static constexpr double kTruncationLead = 0.5;

  void Reset();
  // The music was (re)started from `startMs`; the clock waits there until it is heard.
  void BeginFollowing(double startMs);
  // No music to follow: the correction is kept as it stands.
  void StopFollowing();
  // The music stopped at `stoppedMs`, past the reading by what was still in the output queue;
  // the reading moves up to it (never down) so a resume carries on exactly where sound ended.
  void SettleAt(double stoppedMs, double clockMs);

  // One frame: `clockMs` is the clock's own reading, `heardMs` the heard music position when
  // there is music to follow. Returns the steered reading.
  double Steer(double clockMs, std::optional<double> heardMs);

  double correction() const { return correction_; }
  bool waitingForSound() const { return waiting_; }

 private:
  double correction_ = 0.0;
  double lastClock_ = 0.0;
  double lastReading_ = 0.0;
  double startMs_ = 0.0;
  bool hasLast_ = false;
  bool waiting_ = false;
};

}  // namespace engine
