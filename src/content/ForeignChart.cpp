#include "content/ForeignChart.h"

#include <algorithm>
#include <cmath>

#include "content/ContentLimits.h"

namespace {

using Kind = ForeignChart::Note::Kind;

// Far beyond every limit, yet an int: a time past it is refused as it stands.
constexpr double kFarMs = 1e9;

int Ms(double ms) { return static_cast<int>(std::lround(std::clamp(ms, -kFarMs, kFarMs))); }

ChartedNote Played(const ForeignChart::Note& note) {
  ChartedNote out;
  out.time = Ms(note.ms);
  out.lane = note.column + 1;
  if (note.kind == Kind::Hold) {
    const double held = std::isfinite(note.endMs) ? std::clamp(note.endMs - note.ms, 0.0, kFarMs) : 0.0;
    out.kind = ChartedNote::Kind::MoreHit;
    out.length = std::clamp(static_cast<int>(std::lround(held / ForeignChart::kHoldStepMs)), 2, ContentLimits::kMaxHits);
    out.hitInterval =
        std::clamp(static_cast<int>(std::lround(held / out.length)), 1, ContentLimits::kMaxHitInterval);
    out.fixedOffset = true;
  }
  return out;
}

// A chart has no stars of its own; without them a level could never be graded.
void PlaceStars(std::vector<ChartedNote>& level) {
  std::vector<size_t> plain;
  for (size_t i = 0; i < level.size(); ++i)
    if (level[i].kind == ChartedNote::Kind::Normal) plain.push_back(i);
  const size_t n = plain.size();
  for (size_t k = 0; k < 3 && n > 0; ++k) level[plain[std::min(n - 1, (2 * k + 1) * n / 6)]].kind = ChartedNote::Kind::Star;
}

}  // namespace

std::vector<ChartedNote> ForeignChart::ToLevel(const std::vector<Note>& notes) {
  std::vector<Note> sorted;
  for (const Note& n : notes)
    if (std::isfinite(n.ms) && n.ms >= 0 && n.column >= 0 && n.column < ContentLimits::kLanes) sorted.push_back(n);
  // At one moment the held note first, then left to right: the first of a moment is the one kept.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Note& a, const Note& b) {
    if (Ms(a.ms) != Ms(b.ms)) return Ms(a.ms) < Ms(b.ms);
    if ((a.kind == Kind::Hold) != (b.kind == Kind::Hold)) return a.kind == Kind::Hold;
    return a.column < b.column;
  });
  std::vector<ChartedNote> level;
  int busyUntil = -1;  // the last played note's end, or a held note's end and the way off it
  int lastPlayed = -1;
  for (const Note& n : sorted) {
    if (n.kind == Kind::Mine) continue;
    const int time = Ms(n.ms);
    if (time == lastPlayed || time < busyUntil) continue;
    const ChartedNote played = Played(n);
    level.push_back(played);
    lastPlayed = time;
    busyUntil = played.kind == ChartedNote::Kind::MoreHit ? played.EndMs() + kAfterHoldMs : time;
  }
  for (const Note& n : sorted) {
    if (n.kind != Kind::Mine) continue;
    ChartedNote bomb;
    bomb.time = Ms(n.ms);
    bomb.lane = n.column + 1;
    bomb.kind = ChartedNote::Kind::Boom;
    bomb.fixedOffset = true;
    level.push_back(bomb);
  }
  std::stable_sort(level.begin(), level.end(),
                   [](const ChartedNote& a, const ChartedNote& b) { return a.time < b.time; });
  PlaceStars(level);
  return level;
}

void ForeignChart::SortDifficulties() {
  std::stable_sort(difficulties.begin(), difficulties.end(), [](const Difficulty& a, const Difficulty& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.meter != b.meter) return a.meter < b.meter;
    return a.notes.size() < b.notes.size();
  });
}
