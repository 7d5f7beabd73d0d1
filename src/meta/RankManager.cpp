/*
 * Makes the leaderboard of one level at a time and keeps the player's entry in its place on it.
 * MakeBoard draws and sorts the generated rows and saves them in generated_; RebuildCurrent then
 * shows either those or their merge with a stored server board. shownReal_ records which of the
 * two is shown and decides how AddMyRank and UpdateMyRank treat the player's entry. A server
 * answer enters through ApplyRealBoard, which rebuilds the board if it is the current one and
 * tells the watchers. A merge starts from generated_, so the player's entry has to be placed again
 * after it.
 */
#include "meta/RankManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/random/Random.h"
#include "gameplay/LevelFiles.h"
#include "gameplay/NoteData.h"
#include "gameplay/NoteManager.h"
#include "meta/RealBoards.h"

namespace {
constexpr const char* kTag = "Rank";
// Stands in for every name when the names file is missing or holds no usable line.
constexpr const char* kFallbackName = "Player";

engine::Ref<RankManager>& CurrentInstance() {
  static engine::Ref<RankManager> instance;
  return instance;
}
}  // namespace

RankManager* RankManager::Instance() {
  if (RankManager* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("RankManager", world.persistentScene());
  return object->AddComponent<RankManager>();
}

bool RankManager::HasInstance() { return CurrentInstance().Get() != nullptr; }

void RankManager::Awake() {
  CurrentInstance() = engine::Ref<RankManager>(this);
  ReadNameFromFile();
}

void RankManager::OnDestroy() {
  // Cleared only by the registered manager, so destroying another one does not unregister it.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

// Lengths are counted in bytes between newlines: a line of 4 is kept, one of 3 is skipped. A last
// line without a newline counts too, and start then passes the end of the text, which ends the
// loop.
std::vector<std::string> RankManager::ParseNames(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start >= kShortestName) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

void RankManager::ReadNameFromFile() {
  NameList.clear();
  if (std::optional<std::string> text = engine::Resources::LoadText(kNamesResource)) NameList = ParseNames(*text);
  if (NameList.empty()) engine::Log::Errorf(kTag, "no usable names in {}; using \"{}\"", kNamesResource, kFallbackName);
}

std::string RankManager::RandomUserName() const {
  if (NameList.empty()) return kFallbackName;
  // The upper bound is exclusive, so the index stays inside the list. Names are drawn
  // independently and may repeat on a board.
  return NameList[static_cast<size_t>(engine::Random::Get().Range(0, static_cast<int>(NameList.size())))];
}

void RankManager::RandomListData(int minScore, int maxScore, int songId) {
  // The id alone decides: a call for the same song with another range keeps the board as it is.
  if (songId == curSongID && !RankDataList.empty()) return;
  MakeBoard(songId, [minScore, maxScore](engine::Random& random) { return random.Range(minScore, maxScore); });
}

void RankManager::MakeBoard(int boardId, const std::function<int(engine::Random&)>& draw) {
  curSongID = boardId;
  RankDataList.clear();
  engine::Random& random = engine::Random::Get();
  for (int i = 0; i < GameConfig::deRankNum; ++i) {
    auto entry = std::make_shared<RankData>();
    entry->Person.avatar = "1";
    entry->Person.name = RandomUserName();
    entry->Person.userId = "";
    // Integer division drops the last digit: 15237 becomes 15230.
    entry->score = draw(random) / 10 * 10;
    RankDataList.push_back(std::move(entry));
  }
  // Sorted before it is saved, since MergeBoards expects the generated rows best first. The saved
  // list shares its entries with the shown one.
  SortBoard();
  generated_ = RankDataList;
  shownReal_ = false;
  RebuildCurrent();
}

void RankManager::LevelBoard(const SongData& level, int knownTotal) {
  // Asked even when the board below is kept, so that a server board that has grown old can be
  // fetched again.
  if (RealBoards::HasInstance()) RealBoards::Instance()->Want(level.LevelID);
  if (level.LevelID == curSongID && !RankDataList.empty()) {
    // Signed in or out since the board was shown.
    if (shownReal_ != (RealBoards::SignedIn() && RealBoardOf(curSongID))) RebuildCurrent();
    return;
  }
  const int total = knownTotal > 0 ? knownTotal : LevelTotalScore(level);
  int minScore = 0;
  int maxScore = 0;
  LevelScoreRange(level, total, minScore, maxScore);
  if (total <= 0) {
    engine::Log::Infof(kTag, "level {}: no readable level file, fixed board range", level.LevelID);
    RandomListData(minScore, maxScore, level.LevelID);
    return;
  }
  const double span = static_cast<double>(maxScore - minScore);
  // Squaring the draw bunches scores near the top. For a range of 5000 to 10000, u = 0.5 falls
  // short by 1250 and gives 8750. u = 0 would give 10000; the clamp makes it 9999, which MakeBoard
  // rounds to 9990, so a perfect run stays ahead.
  MakeBoard(level.LevelID, [minScore, maxScore, span](engine::Random& random) {
    const double u = random.RangeDouble(0.0, 1.0);
    const int score = maxScore - static_cast<int>(std::ceil(span * u * u));
    return std::clamp(score, minScore, maxScore - 1);
  });
}

int RankManager::LevelTotalScore(const SongData& level) {
  const std::string file = level.LevelFileName();
  if (file.empty()) return 0;
  int64_t total = 0;
  try {
    const bool ok = LevelFiles::Load(file, [&total](const nlohmann::ordered_json& entry) {
      // Capped at each step, so the sum always fits the int that is returned.
      total = std::min<int64_t>(INT_MAX, total + NoteManager::PerfectScoreOf(NoteData(entry)));
    });
    // A total gathered before a failed load is discarded, and 0 sends LevelBoard to the fixed
    // range.
    return ok ? static_cast<int>(total) : 0;
  } catch (const std::exception& e) {
    // A board is no reason to stop the menu: the level's own run reports the damage.
    engine::Log::Errorf(kTag, "level file {} unreadable for its board: {}", file, e.what());
    return 0;
  }
}

void RankManager::LevelScoreRange(const SongData& level, int total, int& minScore, int& maxScore) {
  if (total <= 0) {
    // A difficulty without a range of its own takes the endless one.
    if (!FixedScoreRange(level.Difficulty, minScore, maxScore)) FixedScoreRange(SongDifficulty::Endless, minScore, maxScore);
    return;
  }
  // A perfect total of 10000 gives a range of 5000 to 10000, or 15000 to 30000 on an endless
  // level.
  const int64_t passes = level.Difficulty == SongDifficulty::Endless ? kEndlessPasses : 1;
  const int64_t perfect = std::min<int64_t>(INT_MAX, total * passes);
  maxScore = static_cast<int>(perfect);
  minScore = static_cast<int>(std::floor(static_cast<double>(perfect) * kLowestShare));
  // A level too small to spread: every entry below the perfect run all the same.
  if (minScore >= maxScore) minScore = maxScore - 1;
}

bool RankManager::FixedScoreRange(const std::string& difficulty, int& minScore, int& maxScore) {
  if (difficulty == SongDifficulty::Normal || difficulty == SongDifficulty::Hard || difficulty == SongDifficulty::Expert) {
    minScore = 15000;
    maxScore = 30000;
    return true;
  }
  if (difficulty == SongDifficulty::Endless) {
    minScore = 35000;
    maxScore = 65000;
    return true;
  }
  // Both outputs are left untouched here.
  return false;
}

void RankManager::UpdateMyRank(const RankDataPtr& myData) {
  if (shownReal_) {
    PlaceOnRealBoard(myData);
    return;
  }
  // An entry already on the board stays on it even when its new score is the lowest. A null entry
  // is not held and is turned away by AddMyRank.
  if (Holds(myData)) {
    SortBoard();
  } else {
    AddMyRank(myData);
  }
}

void RankManager::AddMyRank(const RankDataPtr& myData) {
  if (!myData) return;
  if (shownReal_) {
    PlaceOnRealBoard(myData);
    return;
  }
  // The same entry may have been marked real on an earlier server board.
  myData->real = false;
  // The last row is the lowest because the board is sorted. A tie does not get in: against a
  // lowest score of 15020, 15020 stays off and 15030 joins. No row leaves in exchange, so the
  // board grows by one.
  if (!RankDataList.empty() && RankDataList.back()->score >= myData->score) return;
  RankDataList.push_back(myData);
  SortBoard();
}

bool RankManager::Holds(const RankDataPtr& entry) const {
  return entry && std::find(RankDataList.begin(), RankDataList.end(), entry) != RankDataList.end();
}

int RankManager::MyPlace() const {
  // The place is the row's position in the list, so equal scores still get different places.
  for (size_t i = 0; i < RankDataList.size(); ++i) {
    if (RankDataList[i]->UserId() == GameConfig::myLocalId) return static_cast<int>(i) + 1;
  }
  return 0;
}

namespace {
// By score; a real row before a generated one of the same score. Stable, so a replayed session
// orders equal scores the same way and real rows keep the server's order.
void SortRows(std::vector<RankDataPtr>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const RankDataPtr& a, const RankDataPtr& b) {
    if (a->score != b->score) return a->score > b->score;
    return a->real && !b->real;
  });
}
}  // namespace

void RankManager::SortBoard() { SortRows(RankDataList); }

std::vector<RankDataPtr> RankManager::MergeBoards(const std::vector<RankDataPtr>& generated,
                                                  const std::vector<RankDataPtr>& real, int realTotal) {
  std::vector<RankDataPtr> board;
  for (const RankDataPtr& row : real) {
    if (!row) continue;
    row->real = true;
    board.push_back(row);
  }
  // Evenly spaced ranks of the generated board, its best always among them.
  const size_t n = generated.size();
  // Counts all real players on the server, not just the rows fetched: with a board size of 100, a
  // total of 5 keeps 95 generated rows. A total of 100 or more keeps none, and the loop with its
  // division by keep does not run.
  const size_t keep = std::min(n, static_cast<size_t>(std::max(0, GameConfig::deRankNum - std::max(0, realTotal))));
  for (size_t i = 0; i < keep; ++i) {
    // With n = 100 and keep = 40 this takes indexes 0, 2, 5 and so on up to 97.
    const RankDataPtr& row = generated[i * n / keep];
    row->real = false;
    board.push_back(row);
  }
  SortRows(board);
  return board;
}

// The pointer leads into realBoards_ and may be invalid after the next ApplyRealBoard.
const RankManager::RealBoard* RankManager::RealBoardOf(int levelId) const {
  for (const RealBoard& board : realBoards_) {
    if (board.levelId == levelId) return &board;
  }
  return nullptr;
}

void RankManager::ApplyRealBoard(RealBoard board) {
  // Copied first because board is moved from below, while the id is still compared afterwards.
  const int levelId = board.levelId;
  bool replaced = false;
  for (RealBoard& known : realBoards_) {
    if (known.levelId != levelId) continue;
    known = std::move(board);
    replaced = true;
  }
  if (!replaced) realBoards_.push_back(std::move(board));
  // A few levels' boards at a time: the oldest answers go first.
  constexpr size_t kKeptBoards = 32;
  if (realBoards_.size() > kKeptBoards) realBoards_.erase(realBoards_.begin());
  // A board for another level is only stored; MakeBoard merges it when that level is shown.
  if (levelId != curSongID || generated_.empty()) return;
  RebuildCurrent();
  TellWatchers();
}

void RankManager::RebuildCurrent() {
  // A stored server board is not shown while the player is signed out.
  const RealBoard* real = RealBoards::SignedIn() ? RealBoardOf(curSongID) : nullptr;
  if (!real) {
    // Restored only when server rows were shown. Otherwise the list is already the generated one
    // and may hold the player's entry, which a copy would remove.
    if (shownReal_) RankDataList = generated_;
    shownReal_ = false;
    return;
  }
  // Merging from generated_ and not from the shown list keeps repeated answers from thinning the
  // generated rows further.
  RankDataList = MergeBoards(generated_, real->rows, real->total);
  shownReal_ = true;
}

void RankManager::PlaceOnRealBoard(const RankDataPtr& myData) {
  if (!myData) return;
  const RealBoard* real = RealBoardOf(curSongID);
  // One own row: another panel's entry of the player leaves (the server's rows are others').
  std::erase_if(RankDataList, [&myData, real](const RankDataPtr& row) {
    if (row == myData || row->UserId() != GameConfig::myLocalId) return false;
    return !real || std::find(real->rows.begin(), real->rows.end(), row) == real->rows.end();
  });
  // The fetched rows plus the player's own: with 20 rows, place 21 is shown and place 35 is not.
  const size_t shownReal = real ? real->rows.size() + 1 : 0;
  // Off the board: not verified yet, refused, or below the rows that were fetched.
  if (!real || !real->myScore || !real->myPlace || static_cast<size_t>(*real->myPlace) > shownReal) {
    myData->real = false;
    std::erase(RankDataList, myData);
    return;
  }
  // The verified best replaces the score the caller set, so an unverified run does not move the
  // entry.
  myData->score = *real->myScore;
  myData->real = true;
  if (!Holds(myData)) RankDataList.push_back(myData);
  SortBoard();
}

void RankManager::WatchBoard(const engine::Ref<engine::Object>& owner, std::function<void()> changed) {
  for (Watcher& w : watchers_) {
    // Entries of dead owners are passed over here; TellWatchers removes them.
    if (w.owner.Alive() && w.owner == owner) {
      w.changed = std::move(changed);
      return;
    }
  }
  watchers_.push_back({owner, std::move(changed)});
}

void RankManager::TellWatchers() {
  std::erase_if(watchers_, [](const Watcher& w) { return !w.owner.Alive(); });
  // A watcher may add another while it is told.
  const std::vector<Watcher> now = watchers_;
  for (const Watcher& w : now) {
    // Checked again for each watcher, since one called earlier may have destroyed this owner.
    if (w.owner.Alive() && w.changed) w.changed();
  }
}
