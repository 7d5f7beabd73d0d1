#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/JsonText.h"
#include "content/LevelProgress.h"
#include "content/SongData.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "content/PathData.h"

// The song catalogue and lane-weight sets, and the loaders of the game's JSON data files. One per
// process: created on first access as a persistent object, or registered when placed in a scene.
class DataManager : public engine::Component {
 public:
  using Record = VorniskTools::JsonText::Value;
  using RecordAction = std::function<void(const Record& record)>;

  static DataManager* Instance();
  // True while an instance is alive (does not create one).
  static bool HasInstance();

  // A damaged built-in song list or lane-weight file makes this throw.
  void Awake() override;
  void OnDestroy() override;
  // Delivers the song list refreshes still under way once the start-up scene, which ran the
  // download manager, has gone.
  void Update() override;

  // Built-in text resource `fileName`, plain JSON. Throws on any failure.
  static void LoadConfigData(const std::string& fileName, const RecordAction& action);
  // Built-in text resource `fileName`, in the encrypted envelope. Throws on any failure; the
  // resource is never deleted.
  static void LoadResourDataDecrypt(const std::string& fileName, const RecordAction& action);
  // A downloaded file in the encrypted envelope. Never throws: on any failure (including one
  // inside `action`) the records handed over so far stay with the caller and the file is
  // deleted so that it is fetched again. A path outside the data directory is refused, and so is
  // a file over its size or record limit (ContentLimits: the song lists have their own). True
  // when the whole file was read.
  static bool LoadConfigDataFromPath(const std::string& filePatch, const RecordAction& action);
  struct FileLimits {
    int64_t maxBytes;
    int maxRecords;
  };
  static bool LoadConfigDataFromPath(const std::string& filePatch, const RecordAction& action, FileLimits limits);
  // The limits a downloaded data file at `filePatch` is held to.
  static FileLimits LimitsFor(const std::string& filePatch);

  void LoadDataList();
  // A refreshed song list took the place of the one this catalogue was read from; LoadDataList
  // reads it. The menu does so where no panel holds a level of the old catalogue.
  bool HasNewerSongList() const;

  const std::vector<SongDataPtr>& GetAllSongList();
  // The player's own songs (their normal levels), in the order added; not in the all-songs list.
  std::vector<SongDataPtr> GetMySongList() const;
  bool IsMySong(int songID) const { return mySongIds_.count(songID) > 0; }
  const std::vector<SongDataPtr>& GetHotSongList();
  const std::vector<SongDataPtr>& GetNewSongList();
  std::vector<SongDataPtr> GetFavoriteSongList() const;
  const std::vector<SongDataPtr>& GetLevelListBySongID(int songID);
  SongDataPtr GetLevelDataByLevelID(int levelID) const;
  const PathData* GetPathListByTitle(const std::string& title) const;

  const std::vector<SongDataPtr>& SongDataList() const { return songDataList_; }
  const std::vector<PathData>& PathDataList() const { return pathDataList_; }
  const std::vector<SongDataPtr>& AllSongList() const { return allSongList_; }
  const std::vector<SongDataPtr>& HotSongList() const { return hotSongList_; }
  const std::vector<SongDataPtr>& NewSongList() const { return newSongList_; }

 private:
  static void HandOver(const std::string& jsonText, const RecordAction& action, int maxRecords = -1);
  // The downloaded list could not be used: this session plays the built-in one, and a fresh copy
  // is fetched for the next start.
  void FallBackToBuiltInSongList(const LevelProgress& progress);
  void IndexLevels();

  std::vector<SongDataPtr> songDataList_;
  std::set<int> mySongIds_;
  std::vector<PathData> pathDataList_;
  std::vector<SongDataPtr> allSongList_;
  std::vector<SongDataPtr> hotSongList_;
  std::vector<SongDataPtr> newSongList_;
  std::map<int, std::vector<SongDataPtr>> levelDic_;
  bool levelsGrouped_ = false;
  std::unordered_map<int, SongDataPtr> levelById_;
  int songListArrivalsRead_ = 0;  // SongListRefresh::Arrivals of the list when it was read
};
