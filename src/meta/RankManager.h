#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "meta/RankData.h"

// The leaderboard of one level at a time (best score first) and the random player names it and the
// online battle draw from the built-in names file. Lives on a persistent object.
//
// The board is generated; for a signed-in player it is merged with the game server's board of
// real players (MergeBoards): every real row at its verified score, and as many generated rows as
// the board lacks real ones to reach deRankNum, taken evenly from the generated board so that
// they keep its spread. Rows stand by score, a real row before a generated one of the same score,
// so no generated row ever stands above a real one with a lower score. The player's own entry
// stands on a real board only at its verified best.
namespace engine {
class Random;
}

class RankManager : public engine::Component {
 public:
  static constexpr const char* kNamesResource = "GameData/11000_general_names";
  // Names of this length or shorter are not used.
  static constexpr size_t kShortestName = 4;

  // Generated scores of a level's board lie from this share of what a perfect run of the level
  // scores up to just below it, bunched toward the top: the shortfall from perfect is
  // (1 - kLowestShare) times the square of a uniform draw. A perfect run takes first place; about
  // 27 entries beat 96.5 % of perfect, 40 beat 92 %, 70 beat 75 %.
  static constexpr double kLowestShare = 0.5;
  // An endless level has no end: its board is measured against this many perfect passes.
  static constexpr int kEndlessPasses = 3;

  std::vector<RankDataPtr> RankDataList;
  std::vector<std::string> NameList;
  // Id of the current board: the level id for boards made by LevelBoard (one board per level).
  int curSongID = 0;

  // A level's board on the game server, as its answers gave it.
  struct RealBoard {
    int levelId = 0;
    int total = 0;  // real players on the board, the player included
    // The other players' rows from the top, best first (each marked real).
    std::vector<RankDataPtr> rows;
    // The player's place and verified best there, when the player is on it.
    std::optional<int> myPlace;
    std::optional<int> myScore;
  };

  // The manager, created on first use.
  static RankManager* Instance();
  // True once the manager exists (asking does not create it).
  static bool HasInstance();

  void Awake() override;
  void OnDestroy() override;

  void ReadNameFromFile();
  // The usable names of a names file's text, in file order.
  static std::vector<std::string> ParseNames(const std::string& text);
  std::string RandomUserName() const;
  // The board of songId: kept when it is already the current one, else made anew with scores
  // in [minScore, maxScore) rounded down to tens.
  void RandomListData(int minScore, int maxScore, int songId);
  // The board of one level, kept while it is the current one, else made for the level's own
  // perfect total: knownTotal when the caller has it (the run just played), else read from the
  // level file. A level whose file cannot be read gets the fixed range of its difficulty.
  void LevelBoard(const SongData& level, int knownTotal = 0);
  // What a perfect run of the level's file scores; 0 when the file cannot be read.
  static int LevelTotalScore(const SongData& level);
  // The score range of a level's board for its perfect total (0: unknown).
  static void LevelScoreRange(const SongData& level, int total, int& minScore, int& maxScore);
  // The fixed range of a difficulty (normal, hard, online 15000 to 30000; endless 35000 to 65000);
  // false for a difficulty that has none.
  static bool FixedScoreRange(const std::string& difficulty, int& minScore, int& maxScore);
  // Joins the board only when beating the lowest entry.
  void AddMyRank(const RankDataPtr& myData);
  // For an entry whose score was just set: on the board it moves to the place of its new score,
  // off it, it joins as AddMyRank does.
  void UpdateMyRank(const RankDataPtr& myData);
  bool Holds(const RankDataPtr& entry) const;
  // 1-based place of the first local player's entry, 0 when there is none.
  int MyPlace() const;

  // Takes a level's board from the game server; the current board, when it is that level's and
  // the player is signed in, is merged with it and the watchers are told.
  void ApplyRealBoard(RealBoard board);
  // The last server board of a level, or null.
  const RealBoard* RealBoardOf(int levelId) const;
  // The current board holds the server's rows.
  bool ShowsRealBoard() const { return shownReal_; }
  // Calls `changed` whenever the current board is rebuilt from a server answer, while `owner` lives
  // (one call per owner: watching again replaces it).
  void WatchBoard(const engine::Ref<engine::Object>& owner, std::function<void()> changed);
  // The merge rule (see above): `generated` best first, `real` the other players' rows.
  static std::vector<RankDataPtr> MergeBoards(const std::vector<RankDataPtr>& generated,
                                              const std::vector<RankDataPtr>& real, int realTotal);

 private:
  void SortBoard();
  // Replaces the current board by the generated one merged with the server's, or by the generated
  // one alone when the player may not see the server's.
  void RebuildCurrent();
  // Puts the player's entry on a real board at its verified best (once: no second own row).
  void PlaceOnRealBoard(const RankDataPtr& myData);
  void TellWatchers();

  // The current level's generated board, kept to merge again.
  std::vector<RankDataPtr> generated_;
  std::vector<RealBoard> realBoards_;
  bool shownReal_ = false;
  struct Watcher {
    engine::Ref<engine::Object> owner;
    std::function<void()> changed;
  };
  std::vector<Watcher> watchers_;
  // A new board of 100 generated entries for boardId, each score from draw, rounded down to tens.
  void MakeBoard(int boardId, const std::function<int(engine::Random&)>& draw);
};
