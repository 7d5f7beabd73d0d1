#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "player/SaveLedger.h"

// What this device keeps in the key-value store for the cloud save: its own id and ledger counts,
// the base of its coin count, the levels it keeps for the server without knowing them, and the
// favourite marks of the copy last agreed with the server.
class SyncRecord {
 public:
  SyncRecord() = delete;

  // Once per profile: a new profile starts its counts at zero without a base; a profile that
  // predates the ledger takes its coins and save version as the base, and its battle counts as
  // its own (no copy ever carried them).
  static void Start(bool newProfile);

  // A random id made on first use (the engine's seeded random would give two devices one id).
  static std::string DeviceId();
  static SaveLedger::Counts OwnCounts();
  // Adds amount (> 0) to one of this device's counts.
  static void Count(const std::string& counter, int64_t amount);
  // Raises this device's counts to those of a merged copy (a restored backup may lag the server).
  static void AdoptOwnCounts(const SaveLedger::Counts& counts);
  // Bumped by every Count of this run of the engine: the cloud sync watches it.
  static uint64_t Changes();

  static std::optional<SaveLedger::Base> Base();
  static void SetBase(const std::optional<SaveLedger::Base>& base);

  static std::set<int> KeptLevels();
  static void SetKeptLevels(const std::set<int>& ids);
  static std::set<int> SyncedFavourites();
  static void SetSyncedFavourites(const std::set<int>& ids);

  static constexpr const char* kDeviceIdKey = "SaveDeviceId";
  static constexpr const char* kOwnCountsKey = "SaveOwnCounts";
  static constexpr const char* kBaseKey = "SaveLedgerBase";
  static constexpr const char* kKeptLevelsKey = "SaveKeptLevels";
  static constexpr const char* kSyncedFavouritesKey = "SaveSyncedFavourites";
};
