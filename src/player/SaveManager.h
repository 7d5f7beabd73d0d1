#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "player/SaveData.h"
#include "player/SaveMerge.h"

// Keeps the snapshot of the player's progress in P + "/SavaData/data.json" and merges it with the
// game server's copy for a player signed in through the social login (SaveMerge: nothing of
// either side is dropped). A sync runs at start-up, after a sign-in, when a run is left and a
// moment after the coins or battle counts change; the snapshot is taken when it is sent. One per
// process, persistent.
class SaveManager : public engine::Component {
 public:
  static SaveManager* Instance();
  static bool HasInstance();

  void Awake() override;
  // The first enable takes this start's snapshot and writes it.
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
  SaveData TakeSnapshot() const;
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

  // True while a sync runs or is about to start.
  bool Busy() const;
  // How the last sync ended: "none" (none yet), "sent", "same" (nothing to send), "failed".
  const std::string& lastOutcome() const { return lastOutcome_; }

  static std::string SaveFilePath();
  const std::string& userId() const { return userId_; }

 private:
  void OnUserInfo(bool ok, const std::string& text);
  void MergeWithServer(const SaveData& server);
  SaveData SnapshotForSending();
  void Send(SaveData copy);
  void EndSync(const std::string& outcome);
  // The save file's copy, or nothing when there is none or it does not read (logged).
  std::optional<SaveData> StoredCopy() const;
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
};
