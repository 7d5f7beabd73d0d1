#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "content/JsonText.h"
#include "content/SongData.h"

// One level looked up in the catalogue (the downloaded song list of a data directory, else the
// built-in one), as the files a headless run plays: its level file and its song record.
class CatalogueLevel {
 public:
  // Looks `levelID` up with a short-lived engine on `dataDir` (empty: a throwaway folder, so only
  // the built-in list is seen). Nothing, with `error` set, when the level or its file is missing.
  static std::optional<CatalogueLevel> Find(int levelID, const std::filesystem::path& dataDir,
                                            std::string& error);

  // The level file of `level` in the running engine's content: built in, else downloaded (or
  // charted from the player's own song), which `downloaded` then says; nothing, with `error` set,
  // when it has none. The file is not read.
  static std::optional<std::filesystem::path> LevelFileOf(const SongData& level, std::string& error,
                                                          bool* downloaded = nullptr);

  // The 17 positions of a song-list record, as texts.
  static VorniskTools::JsonText::Value ToRecord(const SongData& level);

  std::filesystem::path levelFile;
  // The level's record written to a temporary file, removed with this object.
  std::filesystem::path songRecordFile;

  CatalogueLevel(CatalogueLevel&&) = default;
  CatalogueLevel& operator=(CatalogueLevel&&) = default;
  ~CatalogueLevel();

 private:
  CatalogueLevel() = default;
  std::filesystem::path temporary_;
};
