#include "gameplay/RunStats.h"

#include <algorithm>
#include <cmath>

void RunStats::CountPerfect(int combo) {
  ++perfect_;
  TakeCombo(combo);
}

void RunStats::TakeCombo(int combo) { maxCombo_ = std::max(maxCombo_, combo); }

std::optional<double> RunStats::Accuracy() const { return AccuracyOf(perfect_, cool_, miss_); }

std::optional<double> RunStats::AccuracyOf(int perfect, int cool, int miss) {
  const int judged = perfect + cool + miss;
  if (judged <= 0) return std::nullopt;
  return (static_cast<double>(perfect) + 0.5 * static_cast<double>(cool)) / static_cast<double>(judged);
}

std::optional<double> RunStats::MeanErrorMs() const {
  if (hitErrorsMs_.empty()) return std::nullopt;
  double sum = 0.0;
  for (int ms : hitErrorsMs_) sum += ms;
  return sum / static_cast<double>(hitErrorsMs_.size());
}

std::optional<double> RunStats::SpreadMs() const {
  const std::optional<double> mean = MeanErrorMs();
  if (!mean) return std::nullopt;
  double squares = 0.0;
  for (int ms : hitErrorsMs_) squares += (ms - *mean) * (ms - *mean);
  return std::sqrt(squares / static_cast<double>(hitErrorsMs_.size()));
}
