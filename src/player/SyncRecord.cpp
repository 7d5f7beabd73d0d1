/*
 * Keeps this device's side of the cloud save in the key-value store, mostly as small JSON texts
 * that are read and rewritten whole. Text that does not parse is logged and treated as missing, so
 * callers get an empty result and no exception. Start has to run before DeviceId or Count on an
 * older profile: both create the id, and once that exists Start returns without recording a base.
 * The change counter lives in the engine, not in the store, so it starts at zero with each engine.
 */
#include "player/SyncRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "engine/app/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"

namespace {

constexpr const char* kTag = "SaveManager";
using Value = VorniskTools::JsonText::Value;

engine::KeyValueStore& Store() { return engine::KeyValueStore::Get(); }

struct ChangeCounter : engine::EngineSystem {
  uint64_t changes = 0;
};

// A stored JSON text, or nothing when it is missing or damaged (logged).
std::optional<Value> ReadJson(const char* key) {
  const std::string text = Store().GetString(key);
  if (text.empty()) return std::nullopt;
  try {
    return VorniskTools::JsonText::Parse(text);
  } catch (const std::exception& e) {
    engine::Log::Warnf(kTag, "{} is unreadable ({}); starting it again", key, e.what());
    return std::nullopt;
  }
}

// Elements that are not integers are skipped and the others kept; a text that is no array gives an
// empty set.
std::set<int> ReadIds(const char* key) {
  std::set<int> ids;
  const std::optional<Value> list = ReadJson(key);
  if (!list || !list->is_array()) return ids;
  for (const Value& id : *list) {
    if (id.is_number_integer()) ids.insert(id.get<int>());
  }
  return ids;
}

void WriteIds(const char* key, const std::set<int>& ids) {
  Value list = Value::array();
  for (int id : ids) list.push_back(id);
  Store().SetString(key, list.dump());
}

void WriteCounts(const SaveLedger::Counts& counts) {
  Value out = Value::object();
  for (const auto& [counter, count] : counts) out[counter] = count;
  Store().SetString(SyncRecord::kOwnCountsKey, out.dump());
}

// Four 32-bit words, each padded to eight hex digits, make an id of 32 characters.
std::string NewDeviceId() {
  std::random_device entropy;
  std::uniform_int_distribution<uint32_t> word;
  return fmt::format("{:08x}{:08x}{:08x}{:08x}", word(entropy), word(entropy), word(entropy), word(entropy));
}

}  // namespace

void SyncRecord::Start(bool newProfile) {
  // The stored id doubles as the mark that this step is done, so later starts leave base and
  // counts alone.
  if (Store().HasKey(kDeviceIdKey)) return;
  Store().SetString(kDeviceIdKey, NewDeviceId());
  if (newProfile) return;
  SetBase(SaveLedger::Base{Store().GetInt("PlayerCoin", 0), Store().GetInt("SaveVersion", 0)});
  // Starts from the stored counts so that other counters survive the rewrite; a negative battle
  // number is taken as 0.
  SaveLedger::Counts counts = OwnCounts();
  counts[SaveLedger::kBattles] = std::max<int64_t>(0, Store().GetInt("BattleGameNum", 0));
  counts[SaveLedger::kBattleWins] = std::max<int64_t>(0, Store().GetInt("BattleGameNumWin", 0));
  WriteCounts(counts);
}

std::string SyncRecord::DeviceId() {
  std::string id = Store().GetString(kDeviceIdKey);
  if (id.empty()) {
    id = NewDeviceId();
    Store().SetString(kDeviceIdKey, id);
  }
  return id;
}

SaveLedger::Counts SyncRecord::OwnCounts() {
  SaveLedger::Counts counts;
  const std::optional<Value> stored = ReadJson(kOwnCountsKey);
  if (!stored || !stored->is_object()) return counts;
  // Negative or non-integer entries are left out, which makes them count as zero later.
  for (auto it = stored->begin(); it != stored->end(); ++it) {
    if (it.value().is_number_integer() && it.value().get<int64_t>() >= 0) counts[it.key()] = it.value().get<int64_t>();
  }
  return counts;
}

void SyncRecord::Count(const std::string& counter, int64_t amount) {
  if (amount <= 0) return;
  // Called for its effect: the device has an id before it has counts to file under it.
  DeviceId();
  SaveLedger::Counts counts = OwnCounts();
  counts[counter] = std::min(counts[counter] + amount, SaveLedger::kMaxCount);
  WriteCounts(counts);
  ++engine::Engine::Get().System<ChangeCounter>().changes;
}

// Counts only ever rise here: own 5 against 8 becomes 8, own 8 against 5 stays. Changes is not
// bumped, so taking over a merged copy does not itself look like a new change to the sync.
void SyncRecord::AdoptOwnCounts(const SaveLedger::Counts& counts) {
  SaveLedger::Counts own = OwnCounts();
  bool raised = false;
  for (const auto& [counter, count] : counts) {
    if (count > own[counter]) {
      own[counter] = count;
      raised = true;
    }
  }
  if (raised) WriteCounts(own);
}

uint64_t SyncRecord::Changes() { return engine::Engine::Get().System<ChangeCounter>().changes; }

std::optional<SaveLedger::Base> SyncRecord::Base() {
  const std::optional<Value> stored = ReadJson(kBaseKey);
  if (!stored || !stored->is_object()) return std::nullopt;
  try {
    // Wrapped as a ledger with only a base, so that the ledger's own parser does the checking;
    // what it rejects counts as no base.
    return SaveLedger::FromJson(Value{{"base", *stored}}).base;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void SyncRecord::SetBase(const std::optional<SaveLedger::Base>& base) {
  // No base is stored as a missing key, which Base reads back as nothing.
  if (!base) {
    Store().DeleteKey(kBaseKey);
    return;
  }
  // Base hands this object to SaveLedger::FromJson, so the member names must stay the ones it
  // reads.
  Store().SetString(kBaseKey, Value{{"coin", base->coin}, {"version", base->version}}.dump());
}

std::set<int> SyncRecord::KeptLevels() { return ReadIds(kKeptLevelsKey); }
void SyncRecord::SetKeptLevels(const std::set<int>& ids) { WriteIds(kKeptLevelsKey, ids); }
std::set<int> SyncRecord::SyncedFavourites() { return ReadIds(kSyncedFavouritesKey); }
void SyncRecord::SetSyncedFavourites(const std::set<int>& ids) { WriteIds(kSyncedFavouritesKey, ids); }
