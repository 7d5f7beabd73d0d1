/*
 * Works out once, in the constructor, which levels of a song can be played and which of them is
 * the default; the lookups then only read that result. A change of stars needs a new object to
 * show.
 */
#include "content/SongRowOffer.h"

#include "content/SongDifficulty.h"

namespace {
SongDataPtr FirstOf(const std::vector<SongDataPtr>& levels, const std::string& difficulty) {
  for (const SongDataPtr& level : levels) {
    if (level && level->Difficulty == difficulty) return level;
  }
  return nullptr;
}
}  // namespace

SongRowOffer::SongRowOffer(const std::vector<SongDataPtr>& levels) {
  // No levels, or a null first one, leaves the offer empty and the default null, which Chosen then
  // returns.
  if (levels.empty() || !levels.front()) return;
  const SongDataPtr& normal = levels.front();
  offered_.push_back(normal);
  // The pointer check keeps a first level that is itself marked hard from being listed twice.
  if (SongDataPtr hard = FirstOf(levels, SongDifficulty::Hard); hard && hard != normal) offered_.push_back(hard);
  default_ = normal;
  // With 2 stars the default stays normal; with 3 it becomes endless, if the song has such a
  // level.
  if (normal->LevelStar >= kStarsForEndless) {
    if (SongDataPtr endless = FirstOf(levels, SongDifficulty::Endless); endless && endless != normal) {
      offered_.push_back(endless);
      default_ = endless;
    }
  }
}

SongDataPtr SongRowOffer::Find(const std::string& difficulty) const {
  for (const SongDataPtr& level : offered_) {
    // The first level stands for "normal" whatever its text says.
    const std::string& text = level == offered_.front() ? SongDifficulty::Normal : level->Difficulty;
    if (text == difficulty) return level;
  }
  return nullptr;
}

SongDataPtr SongRowOffer::Chosen(const std::string& picked) const {
  if (picked.empty()) return default_;
  SongDataPtr level = Find(picked);
  return level ? level : default_;
}

std::vector<std::string> SongRowOffer::OfferedDifficulties() const {
  std::vector<std::string> texts;
  for (const SongDataPtr& level : offered_)
    texts.push_back(level == offered_.front() ? SongDifficulty::Normal : level->Difficulty);
  return texts;
}
