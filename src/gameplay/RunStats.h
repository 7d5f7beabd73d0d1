#pragma once
#include <optional>
#include <vector>

// What a run judged, counted as it goes: Perfect, Cool and Miss, the longest combo, and each
// contact's hit error (the judged track time at the contact less its note's time: negative is
// early, positive late). Plain numbers, no scene: the results read them from the run.
class RunStats {
 public:
  void Reset() { *this = RunStats(); }

  // A Perfect, with the combo it brought the run to.
  void CountPerfect(int combo);
  void CountCool() { ++cool_; }
  void CountMiss() { ++miss_; }
  // The combo reached another way (the controller's own additions).
  void TakeCombo(int combo);
  void AddHitError(int ms) { hitErrorsMs_.push_back(ms); }

  int perfect() const { return perfect_; }
  int cool() const { return cool_; }
  int miss() const { return miss_; }
  int maxCombo() const { return maxCombo_; }
  const std::vector<int>& hitErrorsMs() const { return hitErrorsMs_; }

  // (Perfect + 0.5 Cool) / (Perfect + Cool + Miss), 0 to 1; none when no note was judged.
  std::optional<double> Accuracy() const;
  static std::optional<double> AccuracyOf(int perfect, int cool, int miss);
  // The mean of the hit errors in ms; none without a contact.
  std::optional<double> MeanErrorMs() const;
  // Their spread: the standard deviation around the mean in ms (of the errors themselves, not an
  // estimate for a larger sample); none without a contact.
  std::optional<double> SpreadMs() const;

 private:
  int perfect_ = 0;
  int cool_ = 0;
  int miss_ = 0;
  int maxCombo_ = 0;
  std::vector<int> hitErrorsMs_;
};
