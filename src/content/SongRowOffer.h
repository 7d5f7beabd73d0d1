#pragma once
#include <string>
#include <vector>

#include "content/SongData.h"

// What one song's row of the menu offers to play. The normal level always; the hard level when
// the song has one, so that a cleared song can be played again for a better score; the endless
// level once the normal one has three stars. The row plays the endless level from then on unless
// the player picked another, and the normal level before; the online level is the battle's.
class SongRowOffer {
 public:
  // `levels`: the song's levels in catalogue order, the first being its normal level.
  explicit SongRowOffer(const std::vector<SongDataPtr>& levels);

  // Normal, Hard, Endless, as far as offered; empty for a song without levels.
  const std::vector<SongDataPtr>& Offered() const { return offered_; }
  // The level the row plays when the player has picked none.
  const SongDataPtr& Default() const { return default_; }
  // The offered level of that difficulty text ("normal", "hard", "endless"), or null.
  SongDataPtr Find(const std::string& difficulty) const;
  // The picked level when it is offered, else the default: a pick of a level the song no longer
  // offers (a new song list, say) falls back to the rule.
  SongDataPtr Chosen(const std::string& picked) const;
  // The difficulty texts offered, in order (for scripts and tests).
  std::vector<std::string> OfferedDifficulties() const;

  // Three stars on the normal level open the endless one.
  static constexpr int kStarsForEndless = 3;

 private:
  std::vector<SongDataPtr> offered_;
  SongDataPtr default_;
};
