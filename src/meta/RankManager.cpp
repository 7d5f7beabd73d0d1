/*
 * Makes up a song's leaderboard from random names and scores and lets the player's entry join it.
 * Awake registers the instance and loads the names; RandomListData fills the board, AddMyRank may
 * add to it, and Holds and MyPlace look entries up. Both ways of adding end in SortBoard, since
 * AddMyRank takes the last entry for the lowest.
 */
#include "meta/RankManager.h"

#include <algorithm>

#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/random/Random.h"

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

void RankManager::Awake() {
  CurrentInstance() = engine::Ref<RankManager>(this);
  ReadNameFromFile();
}

void RankManager::OnDestroy() {
  // Only the registered instance clears the reference, so destroying another one leaves the
  // current manager reachable.
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

std::vector<std::string> RankManager::ParseNames(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  // The bound includes text.size(): text that ends in a newline gets one last empty pass, which
  // the length test drops. A last line without a newline is still read.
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
  return NameList[static_cast<size_t>(engine::Random::Get().Range(0, static_cast<int>(NameList.size())))];
}

void RankManager::RandomListData(int minScore, int maxScore, int songId) {
  // The test for an empty board matters at the start, when curSongID is 0 but no board has been
  // made.
  if (songId == curSongID && !RankDataList.empty()) return;
  curSongID = songId;
  RankDataList.clear();
  engine::Random& random = engine::Random::Get();
  for (int i = 0; i < GameConfig::deRankNum; ++i) {
    auto entry = std::make_shared<RankData>();
    entry->Person.avatar = "1";
    entry->Person.name = RandomUserName();
    entry->Person.userId = "";
    // Integer division drops the last digit: 35017 becomes 35010.
    entry->score = random.Range(minScore, maxScore) / 10 * 10;
    RankDataList.push_back(std::move(entry));
  }
  SortBoard();
}

void RankManager::AddMyRank(const RankDataPtr& myData) {
  if (!myData) return;
  // A tie with the lowest entry does not join: if the board ends at 35010, a score of 35010 stays
  // out and 35020 gets in. The board is not searched for the entry, so call Holds first to avoid
  // adding it twice.
  if (!RankDataList.empty() && RankDataList.back()->score >= myData->score) return;
  RankDataList.push_back(myData);
  SortBoard();
}

bool RankManager::Holds(const RankDataPtr& entry) const {
  // Compares pointers, so another entry with the same user and score does not count.
  return entry && std::find(RankDataList.begin(), RankDataList.end(), entry) != RankDataList.end();
}

int RankManager::MyPlace() const {
  for (size_t i = 0; i < RankDataList.size(); ++i) {
    if (RankDataList[i]->UserId() == GameConfig::myLocalId) return static_cast<int>(i) + 1;
  }
  return 0;
}

void RankManager::SortBoard() {
  // Stable, so a replayed session orders equal scores the same way.
  std::stable_sort(RankDataList.begin(), RankDataList.end(),
                   [](const RankDataPtr& a, const RankDataPtr& b) { return a->score > b->score; });
}
