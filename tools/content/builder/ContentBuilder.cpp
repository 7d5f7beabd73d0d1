/*
 * Turns the JSON sources into two trees of files, one of built-in game resources and one for the
 * content server. Build first reads and checks the sources, then composes, renders, encodes and
 * charts the songs on parallel threads, and after that empties the output folders and writes. An
 * exception from a source check or a song build therefore leaves the earlier output as it was. The
 * finished songs stay in memory until the end, because the catalogue records, the daily records
 * and the summary are all derived from them. The sealed song lists are hashed into the version
 * file, which has to match them byte for byte.
 */
#include "ContentBuilder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "Charter.h"
#include "Composer.h"
#include "Envelope.h"
#include "Mp3Encoder.h"
#include "NameGenerator.h"
#include "Painter.h"
#include "SongRecord.h"
#include "player/LocalSocialLogin.h"
#include "Synth.h"

namespace contentbuild {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kMusicKbps = 128;
constexpr int kPreviewKbps = 96;
constexpr double kPreviewSeconds = 18.0;
constexpr int kFirstAvatar = 100, kLastAvatar = 998;  // the range opponents draw from
// The position in this list is the difficulty number used throughout: it also picks the entry in a
// style's per-difficulty values and the thousands digit of a level id. Reordering it would pair
// names with the wrong values.
const std::array<const char*, 4> kDifficulties = {"normal", "hard", "online", "endless"};

// What one song's thread hands back. The three strings hold encoded file contents, two MP3s and a
// PNG, and not paths.
struct SongBuild {
  SongStyle style;
  std::string music, preview, cover;
  std::vector<ChartNote> normal, hard;
  int musicMs = 0;
};

// A parse error is rethrown with the file's path in front, which the parser cannot know because it
// is given just a stream.
json ReadJson(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

// Writes to a neighbouring ".temp" file and renames it over the target, so a failure halfway does
// not leave a cut-off file under the real name. The inner block closes the stream before the
// rename, which some platforms refuse on an open file.
void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  const fs::path temp = file.string() + ".temp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Bytes may still sit in the stream's buffer after write(); flushing here lets a full disk
    // raise an error, where the stream's destructor would swallow it.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  }
  fs::rename(temp, file);
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 failed");
  // The width applies to the next output alone, so it is set again for each byte; with the zero
  // fill, byte 10 prints as "0a". Without the cast to int the byte would print as a character.
  std::ostringstream hex;
  for (unsigned i = 0; i < size; ++i)
    hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(digest[i]);
  return hex.str();
}

// Works the length out from a score that holds just the style and its bar count, so a song of the
// wrong length is turned down before the slow rendering starts. Exactly 90 s and exactly 180 s
// both pass.
void CheckLength(const SongStyle& style) {
  SongScore plan;
  plan.style = style;
  for (const auto& part : style.form) plan.totalBars += part.bars;
  const double seconds = plan.LengthSeconds();
  if (seconds < 90.0 || seconds > 180.0)
    throw std::runtime_error(style.name + " lasts " + std::to_string(static_cast<int>(seconds)) +
                             " s; songs must last 90 s to 3 min");
}

// Runs on a thread of its own. The preview, both charts and the music length come from the same
// score and samples, so they fit the music file that is built beside them.
SongBuild BuildSong(const SongStyle& style) {
  SongBuild song;
  song.style = style;
  const SongScore score = Composer::Compose(style);
  const StereoBuffer pcm = Synth::Render(score);
  // Taken from the rendered samples and not from the plan: 4,410,000 frames at 44,100 Hz give
  // 100,000 ms.
  song.musicMs = static_cast<int>(pcm.Frames() * 1000 / pcm.sampleRate);
  song.music = Mp3Encoder::Encode(pcm, kMusicKbps);
  // The preview starts half a beat before the first drop.
  double previewBeat = 0;
  for (const auto& s : score.sections)
    if (s.kind == SectionKind::Drop) {
      // A first drop at beat 32 gives 31.5, and one at beat 0 is held at 0. A song without a drop
      // keeps 0 and previews from its beginning.
      previewBeat = std::max(0.0, s.StartBeat() - 0.5);
      break;
    }
  const size_t from = static_cast<size_t>(score.BeatToSeconds(previewBeat) * pcm.sampleRate);
  song.preview = Mp3Encoder::Encode(
      Mp3Encoder::Excerpt(pcm, from, static_cast<size_t>(kPreviewSeconds * pcm.sampleRate)), kPreviewKbps);
  song.normal = Charter::Chart(score, ChartLevel::Normal);
  song.hard = Charter::Chart(score, ChartLevel::Hard);
  song.cover = Painter::CoverPng(style.id, style.palette);
  return song;
}

// How busy a chart is, as the one-to-five rating the records carry.
std::string Rating(const std::vector<ChartNote>& notes, int musicMs) {
  // For example, 300 notes over 120,000 ms make 150 a minute; 150 / 40 is 3.75, cut to 3, so the
  // rating is "4". From 160 notes a minute upward it stays at "5". The max() avoids dividing by
  // zero for empty music.
  const double perMinute = notes.size() * 60000.0 / std::max(1, musicMs);
  return std::to_string(std::clamp(static_cast<int>(perMinute / 40.0) + 1, 1, 5));
}

// With 120,000 ms of music and a last note ending at 118,500, the first value is 120,500 and the
// second 119,500, so the level ends at 119,500, half a second before the music does.
int EndTimeOf(const SongBuild& song, const std::vector<ChartNote>& notes) {
  // Two seconds after the last note, and never past the music.
  return std::min(Charter::LastNoteEndMs(notes) + 2000, song.musicMs - 500);
}

// The difficulty must lie within 0 to 3, as it indexes kDifficulties and the style's
// per-difficulty values. The level id comes from the caller, because daily records reuse a song
// under an id of their own.
SongRecord MakeRecord(const SongBuild& song, int difficulty, int levelId, const std::string& baseUrl) {
  const SongStyle& s = song.style;
  // There are two charts for four difficulties: "online" and "endless" share the hard one, and so
  // also its end time and rating.
  const auto& notes = difficulty == 0 ? song.normal : song.hard;
  SongRecord r;
  r.levelId = levelId;
  r.songName = s.name;
  r.artist = s.artist;
  r.difficulty = kDifficulties[difficulty];
  r.unlockType = s.unlockType[difficulty];
  r.unlockNum = s.unlockNum[difficulty];
  // This address and the picture's mirror the paths that Build writes below the server folder, by
  // song name for music and by song id for covers. Change both places together.
  r.songUrl = baseUrl + "/music/mp3/" + s.name + ".mp3";
  r.hp = s.hp[difficulty];
  r.imgUrl = baseUrl + "/music/img/" + std::to_string(s.id) + ".png";
  r.randomPath = difficulty == 0 ? s.pathNormal : s.pathHard;
  r.bpm = s.bpm;
  r.startTime = 0;
  r.endTime = EndTimeOf(song, notes);
  r.difficultyType = Rating(notes, song.musicMs);
  r.hot = s.hot[difficulty] != 0;
  r.fresh = s.fresh[difficulty] != 0;
  r.speed = s.speed[difficulty];
  return r;
}

std::string SealRecords(const std::vector<SongRecord>& records) {
  json list = json::array();
  for (const auto& r : records) list.push_back(r.ToJson());
  return Envelope::Seal(list.dump());
}

// Lane-weight sets: six values each, offsets that parse; the file stays plain JSON.
std::string CheckedPathWeights(const json& sets, std::vector<std::string>& titles) {
  // Collects the set titles for the caller, which checks the songs' path names against them. Of
  // the six values, the first is the title and the last the offset list; the four between are
  // passed on unchecked.
  if (!sets.is_array() || sets.empty())
    throw std::runtime_error("pathweights.json must be a non-empty array");
  for (const auto& set : sets) {
    if (!set.is_array() || set.size() != 6)
      throw std::runtime_error("a lane-weight set needs six values: " + set.dump());
    titles.push_back(set[0].get<std::string>());
    const std::string offsets = set[5].get<std::string>();
    if (offsets.empty()) throw std::runtime_error("lane-weight set " + titles.back() + " has no offsets");
    // The numbers are thrown away; std::stod is called for the exception it raises on a part that
    // does not start with a number. "0.5;-0.5" passes, while "0.5;;1" fails on its empty middle
    // part.
    std::stringstream parts(offsets);
    for (std::string part; std::getline(parts, part, ';');) std::stod(part);
  }
  return sets.dump(1);
}

std::string CheckedTasks(const json& tasks) {
  std::set<int> types, achievementTypes, ids;
  for (const auto& t : tasks) {
    // Ids may be written as strings or as numbers: dump() turns the number 7 into "7", so both
    // forms reach std::stoi as text and count as the same id.
    const int id = std::stoi(t.at("id").is_string() ? t.at("id").get<std::string>() : t.at("id").dump());
    if (!ids.insert(id).second) throw std::runtime_error("duplicate task id " + std::to_string(id));
    const int type =
        std::stoi(t.at("type").is_string() ? t.at("type").get<std::string>() : t.at("type").dump());
    // The flag has to be a JSON string; a bare 1 or true makes get<std::string>() throw and ends
    // the build.
    const bool achievement = t.at("isAchievement").get<std::string>() == "1";
    (achievement ? achievementTypes : types).insert(type);
    if (t.at("sec").get<std::string>().find("{0}") == std::string::npos)
      throw std::runtime_error("task " + std::to_string(id) + " describes no goal ({0})");
  }
  // Each type from 1 to 6 must occur in both sets. Types outside that range are let through and do
  // not count toward this.
  for (int type = 1; type <= 6; ++type)
    if (!achievementTypes.count(type) || !types.count(type))
      throw std::runtime_error("tasks.json needs a daily task and an achievement of type " +
                               std::to_string(type));
  return tasks.dump(1);
}

// Files an earlier build left (a renamed song's music, say). Only this builder's own kinds of file,
// directly in the folder, are removed: a mistyped output folder loses nothing else.
void ClearFolder(const fs::path& folder) {
  static const std::set<std::string> ours = {".mp3", ".png", ".jpg", ".txt", ".json", ".temp"};
  // With the error code, a folder that cannot be opened gives an end iterator and the loop does
  // nothing, and a file that cannot be removed is passed over.
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && ours.count(entry.path().extension().string()))
      fs::remove(entry.path(), ec);
}

LevelSummary Summarize(const SongBuild& song, const std::vector<ChartNote>& notes, const std::string& file) {
  LevelSummary s;
  s.file = file;
  s.song = song.style.name;
  s.where = song.style.where;
  s.notes = static_cast<int>(notes.size());
  s.totalScore = LevelTotalScore(notes);
  s.endTime = EndTimeOf(song, notes);
  s.musicMs = song.musicMs;
  // One slot for each ChartType value, 0 to 5, indexed directly by the type below. A new kind of
  // note needs a longer vector here.
  s.typeCounts.assign(6, 0);
  for (const auto& n : notes) ++s.typeCounts[static_cast<int>(n.type)];
  return s;
}

}  // namespace

BuildReport ContentBuilder::Build(const BuildOptions& options) {
  const json songsFile = ReadJson(options.sourceDir / "songs.json");
  std::vector<SongStyle> styles;
  // Shared by the catalogue and the daily entries, since level ids are computed from both in the
  // same way and must not meet.
  std::set<int> ids;
  std::set<std::string> names;
  for (const auto& j : songsFile.at("songs")) {
    styles.push_back(SongStyle::FromJson(j));
    if (!ids.insert(styles.back().id).second)
      throw std::runtime_error("duplicate song id " + std::to_string(styles.back().id));
    // The name is the key of the maps below and the stem of the song's file names, so two equal
    // names would overwrite each other's files.
    if (!names.insert(styles.back().name).second)
      throw std::runtime_error("duplicate song name " + styles.back().name);
  }
  std::vector<std::string> pathTitles;
  const std::string pathWeights =
      CheckedPathWeights(ReadJson(options.sourceDir / "pathweights.json"), pathTitles);
  for (const auto& s : styles)
    for (const auto& title : {s.pathNormal, s.pathHard})
      if (std::find(pathTitles.begin(), pathTitles.end(), title) == pathTitles.end())
        throw std::runtime_error(s.name + " uses the unknown lane-weight set " + title);
  const std::string tasks = CheckedTasks(ReadJson(options.sourceDir / "tasks.json"));
  const json syllables = ReadJson(options.sourceDir / "names.json");
  for (const auto& s : styles) CheckLength(s);

  // The daily songs: records of their own (their own ids, so their best scores are their own),
  // playing built-in music and levels.
  // Daily songs of built-in music go into both daily lists; those of downloadable songs only into
  // the server's, whose players fetch the music like any other download.
  std::vector<std::pair<json, int>> dailyEntries;
  size_t builtinDaily = 0;
  for (const auto& d : songsFile.at("daily")) {
    const std::string name = d.at("song").get<std::string>();
    const auto it =
        std::find_if(styles.begin(), styles.end(), [&](const SongStyle& s) { return s.name == name; });
    if (it == styles.end())
      throw std::runtime_error("daily song " + name + " is not a song of the catalogue");
    const int id = d.at("id").get<int>();
    // Level ids are (difficulty + 1) * 1000 + id, so an id of 1000 or more would run into the next
    // difficulty: 1005 at difficulty 0 would give 2005, the level id of song 5 at difficulty 1.
    if (id <= 0 || id >= 1000 || !ids.insert(id).second)
      throw std::runtime_error("daily id " + std::to_string(id) + " is taken or out of range");
    dailyEntries.emplace_back(d, id);
    builtinDaily += it->where == "builtin";
  }
  if (builtinDaily < 5) throw std::runtime_error("the daily list needs at least five built-in songs");

  // Songs are independent: one thread each.
  std::vector<std::future<SongBuild>> pending;
  for (const auto& style : styles) pending.push_back(std::async(std::launch::async, BuildSong, style));
  std::vector<SongBuild> songs;
  // Collecting in launch order keeps the catalogue's order whichever thread finishes first. get()
  // also rethrows what BuildSong threw, and the remaining futures then wait for their threads as
  // they are destroyed.
  for (auto& f : pending) songs.push_back(f.get());

  const fs::path& in = options.builtinDir;
  const fs::path& out = options.serverDir;
  // Comes after the last get(), so that a failed song does not cost the earlier output. GameData
  // is not emptied; its files are replaced by name.
  for (const char* folder : {"Musics", "Songs", "Pictures", "Level"}) ClearFolder(in / folder);
  for (const char* folder : {"conf", "level", "mp3", "img", "avatar"}) ClearFolder(out / "music" / folder);

  BuildReport report;
  std::vector<SongRecord> builtinRecords, serverRecords;
  // Points into songs, so that vector must not grow or move while this map is in use.
  std::map<std::string, const SongBuild*> byName;
  std::map<std::string, std::pair<int64_t, int64_t>> downloadBytes;  // song name: normal, other levels
  for (const auto& song : songs) {
    const SongStyle& s = song.style;
    byName[s.name] = &song;
    const bool builtin = s.where == "builtin";
    // Sealed once and written to both trees, so the built-in .txt level and the server's .json
    // level hold the same bytes.
    const std::string normalLevel = Envelope::Seal(LevelToJson(song.normal).dump());
    const std::string hardLevel = Envelope::Seal(LevelToJson(song.hard).dump());
    if (builtin) {
      WriteFile(in / "Musics" / (s.name + ".mp3"), song.music);
      WriteFile(in / "Songs" / (s.name + ".mp3"), song.preview);
      WriteFile(in / "Pictures" / (std::to_string(s.id) + ".png"), song.cover);
      WriteFile(in / "Level" / (s.name + "-normal.txt"), normalLevel);
      WriteFile(in / "Level" / (s.name + "-hard.txt"), hardLevel);
    }
    // The server carries every song, built-in ones too, so any list it serves is complete.
    WriteFile(out / "music" / "mp3" / (s.name + ".mp3"), song.music);
    WriteFile(out / "music" / "img" / (std::to_string(s.id) + ".png"), song.cover);
    WriteFile(out / "music" / "level" / (s.name + "-normal.json"), normalLevel);
    WriteFile(out / "music" / "level" / (s.name + "-hard.json"), hardLevel);
    // What playing a level downloads: the music and the level's own file.
    const int64_t normalBytes = static_cast<int64_t>(song.music.size() + normalLevel.size());
    const int64_t hardBytes = static_cast<int64_t>(song.music.size() + hardLevel.size());
    downloadBytes[s.name] = {normalBytes, hardBytes};
    // Song 7 gets the level ids 1007, 2007, 3007 and 4007. The last three play the hard chart,
    // hence its download size.
    for (int d = 0; d < 4; ++d) {
      SongRecord record = MakeRecord(song, d, (d + 1) * 1000 + s.id, options.baseUrl);
      record.downloadBytes = d == 0 ? normalBytes : hardBytes;
      if (builtin) builtinRecords.push_back(record);
      serverRecords.push_back(record);
    }
    report.levels.push_back(Summarize(song, song.normal, s.name + "-normal"));
    report.levels.push_back(Summarize(song, song.hard, s.name + "-hard"));
  }

  std::vector<SongRecord> builtinDailyRecords, serverDailyRecords;
  for (const auto& [entry, id] : dailyEntries) {
    // The lookup cannot miss: daily names were checked against the catalogue before the songs were
    // built.
    const SongBuild& song = *byName.at(entry.at("song").get<std::string>());
    for (int k = 0; k < 4; ++k) {
      SongRecord r = MakeRecord(song, k, (k + 1) * 1000 + id, options.baseUrl);
      const auto& bytes = downloadBytes.at(song.style.name);
      r.downloadBytes = k == 0 ? bytes.first : bytes.second;
      // An entry's own hp or speed replaces the song's. Such a list needs four values, as at(k)
      // throws on a shorter one.
      if (entry.contains("hp")) r.hp = entry.at("hp").at(k).get<int>();
      if (entry.contains("speed")) r.speed = entry.at("speed").at(k).get<double>();
      // The song's hot and fresh marks are not carried over into the daily lists.
      r.hot = r.fresh = false;
      if (song.style.where == "builtin") builtinDailyRecords.push_back(r);
      serverDailyRecords.push_back(r);
    }
  }

  // The lists are sealed into variables because the server's two are used twice, once for the file
  // and once for its MD5.
  const std::string builtinList = SealRecords(builtinRecords);
  const std::string serverList = SealRecords(serverRecords);
  const std::string builtinDailyList = SealRecords(builtinDailyRecords);
  const std::string serverDailyList = SealRecords(serverDailyRecords);
  WriteFile(in / "GameData" / "SongList_v2.txt", builtinList);
  WriteFile(in / "GameData" / "DailySongList.txt", builtinDailyList);
  WriteFile(in / "GameData" / "PathWeight.json", pathWeights);
  WriteFile(in / "GameData" / "task.json", tasks);
  std::string nameText;
  // The 11000 is passed as the generator's seed, as its declaration has it, and not as a count.
  for (const auto& n : NameGenerator::Generate(syllables, 11000)) nameText += n + "\n";
  WriteFile(in / "GameData" / "11000_general_names.txt", nameText);

  WriteFile(out / "music" / "conf" / "SongList_v2.json", serverList);
  WriteFile(out / "music" / "conf" / "DailySongList.json", serverDailyList);
  json version = {{"version", options.appVersion},
                  {"md5", Md5Hex(serverList)},
                  {"dailysongmd5", Md5Hex(serverDailyList)},
                  {"update", "false"}};
  // Written after both lists it describes, so a build that stops in between does not announce
  // hashes of lists that are not there yet.
  WriteFile(out / "music" / "conf" / "version_v2.json", version.dump(1));
  for (int n = kFirstAvatar; n <= kLastAvatar; ++n)
    WriteFile(out / "music" / "avatar" / ("robot_avatar_" + std::to_string(n) + ".jpg"),
              Painter::AvatarJpg(n));
  // The picture of the local sign-in's default account, which the game fetches once signed in.
  WriteFile(out / "music" / "avatar" / LocalSocialLogin::kDefaultPicture, Painter::AvatarPng(kLastAvatar + 1));
  // 998 - 100 + 2 is 900: the 899 numbered JPEGs and the default account's PNG. That one is drawn
  // from number 999, outside the opponents' range, so no opponent is drawn from the same number.
  report.avatars = kLastAvatar - kFirstAvatar + 2;
  report.songs = static_cast<int>(songs.size());

  if (!options.summaryFile.empty()) {
    json summary = json::array();
    for (const auto& l : report.levels)
      summary.push_back({{"file", l.file},
                         {"song", l.song},
                         {"where", l.where},
                         {"notes", l.notes},
                         {"totalScore", l.totalScore},
                         {"endTime", l.endTime},
                         {"musicMs", l.musicMs},
                         {"types", l.typeCounts}});
    WriteFile(options.summaryFile, summary.dump(1));
  }
  return report;
}

}  // namespace contentbuild
