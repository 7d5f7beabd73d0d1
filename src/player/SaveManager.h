#pragma once
#include <string>

#include "engine/core/Component.h"
#include "player/SaveData.h"

// Keeps the snapshot of the player's progress in P + "/SavaData/data.json" and mirrors it with
// the game server for a player signed in through the social login: the higher version wins, the
// server's copy applied to the profile or the local one uploaded. One per process, persistent.
class SaveManager : public engine::Component {
 public:
  static SaveManager* Instance();
  static bool HasInstance();

  void Awake() override;
  // The first enable takes this start's snapshot and writes it.
  void OnEnable() override;
  void OnDestroy() override;

  // Starts a sync; a player who never signed in is not synced.
  void GetGameDataFromHttp();
  // Builds a snapshot of the profile and raises the stored version counter by one.
  SaveData CreatSaveDataFromLocal();
  // Replaces the save file atomically with the packed snapshot; false when it cannot be written.
  bool SaveGameDataToJson(const SaveData& data);
  // The unpacked JSON text of the save file, empty when there is none; throws std::runtime_error
  // for a file that does not unpack.
  std::string LoadGameDataFromJson();
  void GetHttpData();
  void PostHttpData();
  // Applies a whole snapshot: coins, stars, version, the levels of the catalogue (unknown level
  // ids are skipped) and the owned themes.
  void UpdateLocalData(const SaveData& saveData);

  static std::string SaveFilePath();
  const std::string& userId() const { return userId_; }

 private:
  void OnUserInfo(bool ok, const std::string& text);
  void MergeWithServer(const std::string& perData);

  std::string filePath_;
  std::string userId_;
  bool snapshotTaken_ = false;
};
