/*
 * Stores the player's charted songs on disk as one music file and two encrypted level files a
 * song, plus records in a shared JSON list. Adding writes the music and levels first and the list
 * last, so a song is listed only once its files are written. Removing goes the other way: the list
 * is saved first, then the files are deleted. Both load the whole list, change it in memory and
 * write it back whole, and no state is held between calls.
 */
#include "content/MySongs.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "engine/audio/AudioEncoder.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace {

constexpr const char* kTag = "MySongs";
constexpr size_t kNamePosition = 1;

using Record = MySongs::Record;

// A missing position and a value without a text form both read as empty, so callers need no null
// check.
std::string TextAt(const Record& record, size_t position) {
  const auto* value = VorniskTools::JsonText::AtPosition(record, position);
  return value ? VorniskTools::JsonText::ValueText(*value).value_or("") : std::string();
}

// The last three digits of a level id are the song id: 1901 gives 901. Text that does not parse
// gives 0, which `LoadRecords` takes as a record to drop.
int SongIdOf(const Record& record) {
  try {
    return VorniskTools::JsonText::ToInt(TextAt(record, 0)) % 1000;
  } catch (const std::exception&) {
    return 0;
  }
}

// Goes by the extension alone, in any letter case. The `unsigned char` parameter matters because
// `tolower` is undefined for negative values.
bool IsMp3(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".mp3";
}

}  // namespace

std::string MySongs::ListFile() { return GameConfig::persistentDataPath() + "/GameData/MySongs.json"; }

std::filesystem::path MySongs::MusicFile(const std::string& name) {
  return GameConfig::persistentDataPath() + "/" + name + ".mp3";
}

std::filesystem::path MySongs::LevelFile(const std::string& name, bool hard) {
  return GameConfig::songLevelPatch() + name + (hard ? "-hard.json" : "-normal.json");
}

std::vector<Record> MySongs::LoadRecords() {
  // No file yet means no own songs, which is not logged as an error.
  const auto text = engine::FileSystem::ReadText(ListFile());
  if (!text) return {};
  std::vector<Record> records;
  try {
    const Record list = VorniskTools::JsonText::Parse(*text);
    if (!list.is_array()) throw std::runtime_error("not a JSON array");
    // Records skipped here also vanish from the file at the next save, because that list is built
    // from what this returns.
    for (const Record& record : list)
      if (VorniskTools::JsonText::PositionCount(record) >= 17 && SongIdOf(record) > 0) records.push_back(record);
  } catch (const std::exception& e) {
    engine::Log::Errorf(kTag, "own song list unreadable: {}", e.what());
    return {};
  }
  return records;
}

bool MySongs::SaveRecords(const std::vector<Record>& records) {
  Record list = Record::array();
  for (const auto& r : records) list.push_back(r);
  const std::filesystem::path file = ListFile();
  // A failed folder creation skips the write, and either failure is reported as false.
  return engine::FileSystem::CreateDirectories(file.parent_path()) &&
         engine::FileSystem::WriteAtomic(file, list.dump(1));
}

int MySongs::Add(const SongChartJob::Result& charted, const std::filesystem::path& source,
                 const std::set<int>& takenIds, const std::set<std::string>& takenNames, std::string& error) {
  if (!charted.ok) {
    error = charted.error;
    return 0;
  }
  std::vector<Record> records = LoadRecords();
  std::set<int> ids = takenIds;
  std::set<std::string> names = takenNames;
  // Own songs count as taken even when the caller's sets lack them, for instance one added since
  // those sets were built.
  for (const auto& r : records) {
    ids.insert(SongIdOf(r));
    names.insert(TextAt(r, kNamePosition));
  }
  // Takes the lowest free id, so one freed by `Remove` is used again: with 901 and 903 taken, the
  // song gets 902.
  int songId = kFirstSongId;
  while (songId <= kLastSongId && ids.count(songId)) ++songId;
  if (songId > kLastSongId) {
    error = "no room for another song; remove one of your songs first";
    return 0;
  }
  SongCharter::Options options = charted.charting;
  options.songId = songId;
  // The name also names the files, so a repeat would overwrite another song's music and levels.
  // With "Song" and "Song2" taken the result is "Song3".
  const std::string base = options.name.empty() ? "MySong" : options.name;
  options.name = base;
  for (int n = 2; names.count(options.name); ++n) options.name = base + std::to_string(n);

  const auto music = MusicFile(options.name);
  const auto normal = LevelFile(options.name, false);
  const auto hard = LevelFile(options.name, true);
  // Runs on each failure from here on, so some of the three files may not have been written yet.
  // The list needs no undoing, since it is saved last.
  const auto undo = [&] {
    for (const auto& f : {music, normal, hard}) engine::FileSystem::Remove(f);
  };
  engine::FileSystem::CreateDirectories(normal.parent_path());
  bool written = false;
  std::string notEncoded;  // why the audio could not be made an MP3, when that was the cause
  // An MP3 is copied byte for byte, which avoids the loss of a second encoding; other formats are
  // encoded from the decoded samples.
  if (IsMp3(source)) {
    const auto bytes = engine::FileSystem::ReadBytes(source);
    written = bytes && engine::FileSystem::WriteAtomic(music, std::string(bytes->begin(), bytes->end()));
  } else {
    written = engine::AudioEncoder::WriteMp3(music, charted.audio, notEncoded);
  }
  // Only the encoder fills `notEncoded`. A failed read or copy leaves it empty and falls through
  // to the general message below.
  if (!written && !notEncoded.empty()) {
    undo();
    error = "cannot make an MP3 of " + source.filename().string() + ": " + notEncoded;
    return 0;
  }
  const std::string key = GameConfig::aesKey();
  // The chain stops at the first failed write, and `written` then also keeps the list from being
  // touched.
  written = written &&
            engine::FileSystem::WriteAtomic(
                normal, VorniskTools::AESUtils::AESEncrypt(SongCharter::LevelJson(charted.chart.normal).dump(), key)) &&
            engine::FileSystem::WriteAtomic(
                hard, VorniskTools::AESUtils::AESEncrypt(SongCharter::LevelJson(charted.chart.hard).dump(), key));
  if (written) {
    // The records are built afresh from `options`, which holds the final id and name; those inside
    // `charted.chart` were made before either was settled.
    for (const auto& r : SongCharter::Records(charted.chart, options)) records.push_back(r);
    written = SaveRecords(records);
  }
  if (!written) {
    undo();
    error = "cannot keep " + source.filename().string() + " in the data folder";
    return 0;
  }
  engine::Log::Infof(kTag, "added {} as song {}", options.name, songId);
  return songId;
}

bool MySongs::Remove(int songId) {
  std::vector<Record> records = LoadRecords();
  std::string name;
  std::vector<Record> kept;
  for (const auto& r : records) {
    if (SongIdOf(r) == songId) {
      name = TextAt(r, kNamePosition);
    } else {
      kept.push_back(r);
    }
  }
  // An unknown id, or a record without a name, ends here with the list unchanged on disk.
  if (name.empty() || kept.size() == records.size()) return false;
  // If the list cannot be saved the files stay, so the song is still complete.
  if (!SaveRecords(kept)) return false;
  // The name came from our own list, but a hand-edited list must not reach outside the folders.
  if (engine::FileSystem::IsSafeFileName(name + ".mp3")) {
    engine::FileSystem::Remove(MusicFile(name));
    engine::FileSystem::Remove(LevelFile(name, false));
    engine::FileSystem::Remove(LevelFile(name, true));
  }
  return true;
}
