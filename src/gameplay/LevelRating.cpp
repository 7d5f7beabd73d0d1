/*
 * Plays a level with autoplay runs and turns the outcome into one difficulty number. Rate sends
 * each player through PlayOnce for seeds 1 and up and keeps the runs; it fills in their progress
 * only after the last one, because a won run can still raise the end time that progress is divided
 * by. Score then averages the runs per player and adds up pace and trouble. PerfectWins uses
 * PlayOnce for a single run and skips the scoring.
 */
#include "gameplay/LevelRating.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "content/JsonText.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/RunInputs.h"

namespace {

// Forty notes a minute add one point: a calm level sits near 4, a busy hard one near 8 to 10.
constexpr double kNotesPerMinPerPoint = 40.0;
// Past four misses a minute a player is lost anyway; more misses say nothing new.
constexpr double kMissPerMinCap = 4.0;

struct PlayerMeans {
  double loss = 0;         // share of the level not reached
  double missPerMin = 0;   // misses per minute of play
  double notesPerMin = 0;  // notes judged per minute of play
  int runs = 0;
};

// Sums first and divides once at the end, so a short run weighs as much as a long one. A player
// without runs keeps all zeros and adds nothing to the score.
PlayerMeans MeansOf(const std::vector<LevelRating::Run>& runs, const std::string& player) {
  PlayerMeans m;
  for (const auto& r : runs) {
    if (r.player != player) continue;
    // The floor of one millisecond keeps the divisions below finite for a run with no track time.
    // A run of 90000 ms is 1.5 minutes, so 6 misses count as 4 a minute.
    const double minutes = std::max(1.0, static_cast<double>(r.trackMs)) / 60000.0;
    m.loss += 1.0 - r.progress;
    m.missPerMin += r.miss / minutes;
    m.notesPerMin += r.judged / minutes;
    ++m.runs;
  }
  if (m.runs > 0) {
    m.loss /= m.runs;
    m.missPerMin /= m.runs;
    m.notesPerMin /= m.runs;
  }
  return m;
}

// The record's end time: where a run that is never lost stops.
int RecordEndMs(const std::filesystem::path& songRecord) {
  // Zero means the end is unknown: an unreadable record, an absent value and text that is no
  // number all come out as zero, and Rate then has just its won runs to go by. The message stays
  // local, so the caller's error is untouched.
  std::string error;
  const auto record = RunInputs::ReadSongRecord(songRecord, error);
  if (!record) return 0;
  constexpr size_t kEndTimePosition = 12;
  const auto* value = VorniskTools::JsonText::AtPosition(*record, kEndTimePosition);
  const auto text = value ? VorniskTools::JsonText::ValueText(*value) : std::nullopt;
  try {
    return text ? VorniskTools::JsonText::ToInt(*text) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::optional<LevelRating::Run> LevelRating::PlayOnce(const std::filesystem::path& levelFile,
                                                      const std::filesystem::path& songRecord,
                                                      const std::filesystem::path& pathWeights,
                                                      const std::string& player, uint64_t seed, std::string& error) {
  LevelDriver::Options options;
  options.levelFile = levelFile;
  options.songRecord = songRecord;
  options.pathWeights = pathWeights;
  options.player = player;
  options.seed = seed;
  options.maxLoops = 0;
  const auto out = LevelDriver::PlayHeadless(options, error);
  if (!out) return std::nullopt;
  Run run;
  run.player = player;
  run.seed = seed;
  // A key absent from the driver's answer reads as lost or zero. Progress is left at 0 here, since
  // it needs the end time that Rate works out.
  run.won = out->value("won", false);
  run.miss = out->value("miss", 0);
  run.judged = out->value("perfect", 0) + out->value("cool", 0) + run.miss;
  run.trackMs = out->value("track_ms", 0);
  return run;
}

std::optional<LevelRating::Result> LevelRating::Rate(const std::filesystem::path& levelFile,
                                                     const std::filesystem::path& songRecord,
                                                     const std::filesystem::path& pathWeights, std::string& error,
                                                     int seeds) {
  Result result;
  int endMs = RecordEndMs(songRecord);
  for (const char* player : kPlayers) {
    for (int s = 1; s <= std::max(1, seeds); ++s) {
      auto run = PlayOnce(levelFile, songRecord, pathWeights, player, static_cast<uint64_t>(s), error);
      // One run that cannot start discards the runs before it, so no rating rests on part of the
      // seeds.
      if (!run) return std::nullopt;
      // A won run reached the end; its track time is the level's length.
      if (run->won) endMs = std::max(endMs, run->trackMs);
      result.runs.push_back(*run);
    }
  }
  // With an end of 120000 ms, a run lost at 30000 ms gets 0.25. When the end is unknown, a lost
  // run gets 0, the full loss.
  for (auto& r : result.runs)
    r.progress = r.won ? 1.0 : (endMs > 0 ? std::clamp(static_cast<double>(r.trackMs) / endMs, 0.0, 1.0) : 0.0);
  result.perfectWinsAll = std::all_of(result.runs.begin(), result.runs.end(),
                                      [](const Run& r) { return r.player != "perfect" || r.won; });
  result.rating = Score(result.runs);
  return result;
}

std::optional<bool> LevelRating::PerfectWins(const std::filesystem::path& levelFile,
                                             const std::filesystem::path& songRecord,
                                             const std::filesystem::path& pathWeights, std::string& error) {
  const auto run = PlayOnce(levelFile, songRecord, pathWeights, "perfect", 1, error);
  if (!run) return std::nullopt;
  return run->won;
}

// Needs progress filled in beforehand, because MeansOf reads it as the share not lost. Runs under
// a name other than these three are ignored.
double LevelRating::Score(const std::vector<Run>& runs) {
  const PlayerMeans perfect = MeansOf(runs, "perfect");
  const PlayerMeans good = MeansOf(runs, "good");
  const PlayerMeans sloppy = MeansOf(runs, "sloppy");
  // Trouble counts more the better the player who runs into it.
  const auto trouble = [](const PlayerMeans& m, double lossWeight, double missWeight) {
    return lossWeight * m.loss + missWeight * std::min(m.missPerMin, kMissPerMinCap);
  };
  // Pace comes from the perfect player alone. At 160 notes a minute without trouble it gives 1 + 4
  // = 5; a good player with 1 miss a minute adds 1; a sloppy one with loss 0.25 and 6 misses a
  // minute, capped to 4, adds 1 + 2, for 9.0 in all.
  const double rating = 1.0 + perfect.notesPerMin / kNotesPerMinPerPoint + trouble(perfect, 8.0, 1.5) +
                        trouble(good, 6.0, 1.0) + trouble(sloppy, 4.0, 0.5);
  return std::round(rating * 100.0) / 100.0;
}
