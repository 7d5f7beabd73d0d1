#pragma once
#include <cstdint>
#include <future>
#include <optional>
#include <set>
#include <string>

#include "engine/core/Component.h"
#include "player/SaveData.h"
#include "player/SaveMerge.h"

// Keeps the snapshot of the player's progress in P + "/SavaData/data.json" and merges it with the
// game server's copy for a player signed in through the social login (SaveMerge: nothing of
// either side is dropped). A sync runs at start-up, after a sign-in, when a run is left and a
// moment after the coins or battle counts change; the snapshot is taken when it is sent. One per
// process, persistent.
//
// The start-up snapshot reads the profile on the main thread and leaves the rest (reading the
// stored copy, merging, packing, writing) to a worker; its levels are applied to the profile on
// the first frame it is done, and at the latest before anything else reads or writes the save
// file or the next scene is built.
class SaveManager : public engine::Component {
 public:
  static SaveManager* Instance();
  static bool HasInstance();

  void Awake() override;
  // The first enable takes this start's snapshot and writes it (off the main thread).
  void OnEnable() override;
  // Starts a sync shortly after the ledger counted a change.
  void Update() override;
  void OnDestroy() override;

  // Starts a sync; a player who never signed in is not synced. A sync asked for while one runs
  // follows it.
  void GetGameDataFromHttp();
  // A snapshot of the profile with the levels and ledger counts this device keeps for others;
  // raises the stored version counter by one.
  SaveData CreatSaveDataFromLocal();
  // The same snapshot without touching the version counter.
  SaveData TakeSnapshot();
  // Waits for the start-up snapshot, if one is under way, and applies its levels.
  void FinishStartSnapshot();
  // True until the start-up snapshot is written and its levels applied.
  bool StartSnapshotPending() const;
  // Replaces the save file atomically with the packed snapshot; false when it cannot be written.
  bool SaveGameDataToJson(const SaveData& data);
  // The unpacked JSON text of the save file, empty when there is none; throws std::runtime_error
  // for a file that does not unpack.
  std::string LoadGameDataFromJson();
  void GetHttpData();
  // Sends a snapshot taken now (the server had none, or one that does not read).
  void PostHttpData();
  // Applies a merged copy: coins, stars, battle counts, version, ledger, the levels of the
  // catalogue (the others are kept for the server), the owned themes.
  void UpdateLocalData(const SaveData& saveData);

  // True while a sync runs or is about to start, or the start-up snapshot is being written.
  bool Busy() const;
  // How the last sync ended: "none" (none yet), "sent", "same" (nothing to send), "failed".
  const std::string& lastOutcome() const { return lastOutcome_; }

  static std::string SaveFilePath();
  const std::string& userId() const { return userId_; }

 private:
  void OnUserInfo(bool ok, const std::string& text);
  void MergeWithServer(const SaveData& server);
  SaveData SnapshotForSending();
  // What a snapshot takes from the profile and the catalogue, read on the main thread.
  struct LocalState {
    SaveData data;  // person, version, the catalogue's levels in its order, the unlocked themes
    std::set<int> kept;
    std::optional<SaveLedger::Base> base;
    std::string deviceId;
    SaveLedger::Counts ownCounts;
  };
  LocalState GatherLocal() const;
  // The snapshot of a local state and the save file's copy; touches nothing else (any thread).
  static SaveData Combine(const LocalState& state, const std::optional<SaveData>& stored);
  void StartSnapshotInBackground();
  static bool WriteSaveFile(const std::string& filePath, const SaveData& data);
  void Send(SaveData copy);
  void EndSync(const std::string& outcome);
  // The save file's copy, or nothing when there is none or it does not read (logged).
  static std::optional<SaveData> StoredCopy(const std::string& filePath);
  // Raises the profile's levels to a snapshot's, for levels it got to know since it was kept.
  void ApplyLevels(const SaveData& data);
  SaveMerge::Device ThisDevice() const;

  std::string filePath_;
  std::string userId_;
  bool snapshotTaken_ = false;
  bool syncing_ = false;
  bool again_ = false;
  uint64_t seenChanges_ = 0;
  int changeWait_ = 0;  // generation of the pending change-triggered sync, 0 for none
  int changeGeneration_ = 0;
  std::string lastOutcome_ = "none";
  std::future<SaveData> pendingSnapshot_;
  int unloadedListener_ = 0;
};
