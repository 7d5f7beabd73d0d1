/*
 * Combines two save copies and decides whether two copies differ. Merge first reduces both level
 * lists to one entry per id; the level loop and the star difference then work from those maps, and
 * coins are worked out from the united ledger, not compared. SameProgress compares a canonical
 * form of each copy, so a different order of levels or themes is no change. The functions keep no
 * state between calls; what they need to know of the device comes in as an argument.
 */
#include "player/SaveMerge.h"

#include <algorithm>
#include <climits>
#include <map>

namespace {

using Value = VorniskTools::JsonText::Value;

// The result refers to one of the two arguments, so it must not outlive them; Merge copies it at
// once.
template <class T>
const std::optional<T>& Either(const std::optional<T>& preferred, const std::optional<T>& fallback) {
  return preferred ? preferred : fallback;
}

// One entry per level id, duplicates of one copy taken at their best.
std::map<int, SongSaveData> ById(const std::vector<SongSaveData>& list) {
  // Score and stars are raised separately: score 900 with 1 star and score 500 with 3 stars become
  // 900 with 3 stars. The unlock flag stays that of the first entry.
  std::map<int, SongSaveData> byId;
  for (const SongSaveData& entry : list) {
    auto [it, fresh] = byId.emplace(entry.id, entry);
    if (fresh) continue;
    it->second.score = std::max(it->second.score, entry.score);
    it->second.star = std::max(it->second.star, entry.star);
    it->second.fav = it->second.fav || entry.fav;
  }
  return byId;
}

// Compares level by level: 3 stars here against 1 there adds 2, and a level where the server leads
// adds nothing, as its total is the starting point. Without a countsStars function each level
// counts.
int StarsOver(const std::map<int, SongSaveData>& local, const std::map<int, SongSaveData>& server,
              const SaveMerge::Device& device) {
  int64_t extra = 0;
  for (const auto& [id, entry] : local) {
    const auto there = server.find(id);
    const int serverStars = there == server.end() ? 0 : there->second.star;
    if (entry.star > serverStars && (!device.countsStars || device.countsStars(id))) extra += entry.star - serverStars;
  }
  return static_cast<int>(std::min<int64_t>(extra, INT_MAX));
}

// LedgerOrLegacy puts the same ledger into the comparison that Merge would start from.
Value Canonical(const SaveData& data) {
  SaveData copy = data;
  copy.version = 0;
  copy.person.avatar.reset();
  std::sort(copy.themeList.begin(), copy.themeList.end());
  copy.themeList.erase(std::unique(copy.themeList.begin(), copy.themeList.end()), copy.themeList.end());
  copy.songList.clear();
  for (const auto& [id, entry] : ById(data.songList)) copy.songList.push_back(entry);
  copy.ledger = data.LedgerOrLegacy();
  return copy.ToJson();
}

}  // namespace

SaveData SaveMerge::Merge(const SaveData& server, const SaveData& local, const Device& device) {
  SaveData merged;
  merged.version = std::max(server.version, local.version);
  // The server's value only fills in a person field that this device lacks.
  merged.person.name = Either(local.person.name, server.person.name);
  merged.person.avatar = Either(local.person.avatar, server.person.avatar);
  merged.person.userId = Either(local.person.userId, server.person.userId);
  merged.person.openId = Either(local.person.openId, server.person.openId);

  std::set<int> themes(server.themeList.begin(), server.themeList.end());
  themes.insert(local.themeList.begin(), local.themeList.end());
  merged.themeList.assign(themes.begin(), themes.end());

  // This device's order first (its catalogue, then what it keeps), then what only the server has.
  const std::map<int, SongSaveData> serverById = ById(server.songList);
  const std::map<int, SongSaveData> localById = ById(local.songList);
  std::set<int> placed;
  for (const std::vector<SongSaveData>* list : {&local.songList, &server.songList}) {
    for (const SongSaveData& listed : *list) {
      // The first listing of an id fixes its place; its values come from the maps, so a repeated
      // id is still taken at its best.
      if (!placed.insert(listed.id).second) continue;
      const auto mine = localById.find(listed.id);
      const auto theirs = serverById.find(listed.id);
      if (mine == localById.end() || theirs == serverById.end()) {
        merged.songList.push_back(mine != localById.end() ? mine->second : theirs->second);
        continue;
      }
      SongSaveData entry = mine->second;
      entry.score = std::max(mine->second.score, theirs->second.score);
      entry.star = std::max(mine->second.star, theirs->second.star);
      entry.unlock = true;
      // A mark in the last agreed copy that is now off here counts as changed here, so it stays
      // off even if the server still has it. When the mark here equals the agreed one, the
      // server's is taken.
      const bool changedHere = mine->second.fav != (device.syncedFavourites.count(listed.id) > 0);
      entry.fav = changedHere ? mine->second.fav : theirs->second.fav;
      merged.songList.push_back(entry);
    }
  }

  SaveLedger ledger = SaveLedger::Merge(server.LedgerOrLegacy(), local.LedgerOrLegacy());
  // Two devices that spent the same coins: this device covers the shortfall, so that coins
  // earned later are not swallowed by it.
  if (const int64_t coins = ledger.Coins(); coins < 0 && !device.id.empty()) {
    // A balance of -30 raises this device's coin-in count by 30, up to kMaxCount. The entry is
    // created if the device had none.
    int64_t& in = ledger.devices[device.id][SaveLedger::kCoinIn];
    in = std::min(in - coins, SaveLedger::kMaxCount);
  }
  merged.person.coin = static_cast<int>(std::clamp<int64_t>(ledger.Coins(), 0, INT_MAX));
  merged.ledger = std::move(ledger);

  // Added in 64 bits, so the cap at INT_MAX works on the true sum.
  const int64_t stars = int64_t{server.person.star} + StarsOver(localById, serverById, device);
  merged.person.star = static_cast<int>(std::min<int64_t>(stars, INT_MAX));
  return merged;
}

bool SaveMerge::SameProgress(const SaveData& a, const SaveData& b) { return Canonical(a) == Canonical(b); }
