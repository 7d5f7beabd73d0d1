#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "content/JsonText.h"
#include "content/SongChartJob.h"

// The player's own songs, charted from their audio files. The records live in the data directory's
// "GameData/MySongs.json", the levels where downloaded levels go and the music where downloaded
// music goes, so an own song plays the way a downloaded one does and is still there after a restart.
class MySongs {
 public:
  using Record = VorniskTools::JsonText::Value;
  static constexpr int kFirstSongId = 901;
  static constexpr int kLastSongId = 999;

  static std::string ListFile();
  // Every own song's records (four a song), in the order they were added; a damaged list reads
  // as empty and is left for `Add` to replace.
  static std::vector<Record> LoadRecords();
  // Keeps a charted song under a free song id and a song name no other song has (digits are added
  // to the name when needed), writing its music, both levels and its records. The song id, or 0 with
  // `error` set; nothing of the song stays behind then.
  static int Add(const SongChartJob::Result& charted, const std::filesystem::path& source,
                 const std::set<int>& takenIds, const std::set<std::string>& takenNames, std::string& error);
  // Removes an own song's records, levels and music. False when no own song has that id.
  static bool Remove(int songId);

 private:
  static std::filesystem::path MusicFile(const std::string& name);
  static std::filesystem::path LevelFile(const std::string& name, bool hard);
  static bool SaveRecords(const std::vector<Record>& records);
};
