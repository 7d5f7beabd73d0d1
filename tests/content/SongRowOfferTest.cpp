#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/SongData.h"
#include "content/SongRowOffer.h"

namespace {

// A song's levels in file order, from letters: N normal, H hard, O online, E endless.
std::vector<SongDataPtr> SongLevels(const std::string& letters, int normalStars) {
  std::vector<SongDataPtr> levels;
  int kind = 1;
  for (char c : letters) {
    auto level = std::make_shared<SongData>();
    level->SongID = 7;
    level->LevelID = kind++ * 1000 + 7;
    level->Difficulty = c == 'N' ? "normal" : c == 'H' ? "hard" : c == 'O' ? "online" : "endless";
    levels.push_back(level);
  }
  if (!levels.empty()) levels.front()->LevelStar = normalStars;
  return levels;
}

std::string DifficultyOf(const SongDataPtr& level) { return level ? level->Difficulty : "none"; }

TEST(SongRowOffer, StarsAndThePickDecideWhatARowOffersAndPlays) {
  struct Case {
    const char* levels;
    int normalStars;
    const char* picked;
    std::vector<std::string> offered;
    const char* byDefault;
    const char* chosen;
  };
  const Case cases[] = {
      // Before three stars: Normal and Hard, Normal by default.
      {"NHOE", 0, "", {"normal", "hard"}, "normal", "normal"},
      {"NHOE", 2, "", {"normal", "hard"}, "normal", "normal"},
      {"NHOE", 2, "hard", {"normal", "hard"}, "normal", "hard"},
      // Three stars open Endless, the default from then on; Normal and Hard stay choosable.
      {"NHOE", 3, "", {"normal", "hard", "endless"}, "endless", "endless"},
      {"NHOE", 3, "normal", {"normal", "hard", "endless"}, "endless", "normal"},
      {"NHOE", 3, "hard", {"normal", "hard", "endless"}, "endless", "hard"},
      // A pick the row does not offer (yet, or any more) falls back to the rule.
      {"NHOE", 2, "endless", {"normal", "hard"}, "normal", "normal"},
      {"NHOE", 3, "online", {"normal", "hard", "endless"}, "endless", "endless"},
      {"NOE", 3, "hard", {"normal", "endless"}, "endless", "endless"},
      {"NH", 3, "endless", {"normal", "hard"}, "normal", "normal"},
      {"N", 3, "", {"normal"}, "normal", "normal"},
      // The switch keeps its order whatever the file's; the battle's level is never offered.
      {"NEOH", 3, "", {"normal", "hard", "endless"}, "endless", "endless"},
      {"NO", 0, "online", {"normal"}, "normal", "normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.levels) + ", " + std::to_string(c.normalStars) + " stars, picked '" + c.picked + "'");
    const std::vector<SongDataPtr> levels = SongLevels(c.levels, c.normalStars);
    const SongRowOffer offer(levels);
    EXPECT_EQ(offer.OfferedDifficulties(), c.offered);
    std::vector<std::string> offeredLevels;
    for (const SongDataPtr& level : offer.Offered()) offeredLevels.push_back(level->Difficulty);
    EXPECT_EQ(offeredLevels, c.offered);
    EXPECT_EQ(DifficultyOf(offer.Default()), c.byDefault);
    EXPECT_EQ(DifficultyOf(offer.Chosen(c.picked)), c.chosen);
    // The levels offered are the song's own records, so their stars and scores are theirs.
    for (const std::string& difficulty : c.offered) {
      const SongDataPtr found = offer.Find(difficulty);
      ASSERT_NE(found, nullptr) << difficulty;
      EXPECT_NE(std::find(levels.begin(), levels.end(), found), levels.end());
    }
  }
}

TEST(SongRowOffer, ASongWithoutLevelsOffersNothing) {
  const SongRowOffer offer({});
  EXPECT_TRUE(offer.Offered().empty());
  EXPECT_EQ(offer.Default(), nullptr);
  EXPECT_EQ(offer.Chosen("hard"), nullptr);
}

TEST(SongRowOffer, TheFirstLevelIsTheNormalOneWhateverItsText) {
  // A list whose song starts with a hard level: that level stands for Normal and is offered once.
  std::vector<SongDataPtr> levels = SongLevels("HE", 3);
  const SongRowOffer offer(levels);
  EXPECT_EQ(offer.OfferedDifficulties(), (std::vector<std::string>{"normal", "endless"}));
  EXPECT_EQ(offer.Find("normal"), levels[0]);
  EXPECT_EQ(offer.Find("hard"), nullptr);
}

}  // namespace
