/*
 * Checks the shipped content as the game would read it: the song list is loaded, and from each
 * record the tests follow the names to its level file, weight set, music, preview and cover. Level
 * files are then checked note by note, and their score is compared with the total the builder
 * wrote to its summary. The daily list, tasks and names have tests of their own. The second
 * fixture asks DataManager instead of reading the lists directly, once with the built-in list
 * alone and once with a downloaded one in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "PackFixture.h"
#include "content/GameConfig.h"
#include "engine/io/FileSystem.h"

namespace {

// The points a perfect hit earns by note kind (multi-hit notes count once).
int PerfectPoints(NoteType type) {
  // Kinds without a case, bombs among them, earn nothing.
  switch (type) {
    case NoteType::Normal:
      return 150;
    case NoteType::Star:
      return 250;
    case NoteType::Slider:
      return 50;
    case NoteType::MoreHit:
      return 50;
    default:
      return 0;
  }
}

// A multi-hit note lasts Length times HitInterval: one at 1250 ms with 5 hits 120 ms apart ends at
// 1850. Other notes end when they start.
int EndOfNote(const NoteData& n) {
  return n.Time + (n.Type == NoteType::MoreHit ? n.Length * n.HitInterval : 0);
}

class BuiltinContentTest : public PackFixture {
 protected:
  void SetUp() override {
    songs_ = ReadBuiltinList("GameData/SongList_v2");
    // Stops on an empty list, since the loops over songs in the tests would otherwise pass without
    // checking anything.
    ASSERT_FALSE(songs_.empty());
    // Groups the level records by song in list order. A group is never empty, so the tests may
    // call levels.front() freely.
    for (const auto& s : songs_) bySong_[s.SongID].push_back(s);
  }
  std::vector<SongData> songs_;
  std::map<int, std::vector<SongData>> bySong_;
};

TEST_F(BuiltinContentTest, EverySongHasFourLevelsSharingItsIdAndFiles) {
  ASSERT_GE(bySong_.size(), 6u);
  bool windfall = false;
  // Kept outside the song loop, so an id must be unique over the whole list and not just within
  // its song.
  std::set<int> levelIds;
  for (const auto& [songId, levels] : bySong_) {
    std::set<std::string> difficulties;
    for (const auto& l : levels) {
      EXPECT_TRUE(levelIds.insert(l.LevelID).second) << "duplicate level id " << l.LevelID;
      EXPECT_EQ(l.SongName, levels.front().SongName);
      difficulties.insert(l.Difficulty);
      EXPECT_GE(l.HP, 1);
      EXPECT_GT(l.SongBPM, 60.0f);
      EXPECT_GT(l.Speed, 0.5f);
      EXPECT_LT(l.StartTime, l.EndTime);
      // Record addresses point at the content server setting.
      EXPECT_EQ(l.SongUrl, GameConfig::contentBaseUrl() + "/music/mp3/" + l.SongName + ".mp3");
      EXPECT_EQ(l.ImgUrl, GameConfig::contentBaseUrl() + "/music/img/" + std::to_string(songId) + ".png");
    }
    EXPECT_EQ(difficulties, (std::set<std::string>{"normal", "hard", "online", "endless"}))
        << levels.front().SongName;
    windfall = windfall || levels.front().SongName == "Windfall";
  }
  EXPECT_TRUE(windfall);
}

TEST_F(BuiltinContentTest, EveryRecordFindsItsWeightSetLevelMusicPreviewAndCover) {
  // Collects every title first, because the records refer to weight sets by title.
  const auto sets = ReadPathWeights();
  ASSERT_GE(sets.size(), 3u);
  std::set<std::string> titles;
  for (const auto& p : sets) {
    titles.insert(p.Title);
    EXPECT_FALSE(p.SingleOffset.empty()) << p.Title;
  }
  std::set<std::string> hotOrNew;
  for (const auto& [songId, levels] : bySong_) {
    const std::string name = levels.front().SongName;
    const auto music = BuiltinAudio(levels.front().MusicResourcePath());
    // Fatal, unlike most checks here, because the path is dereferenced on the next line; the same
    // goes for the lengths and the preview below.
    ASSERT_TRUE(music) << name;
    const auto musicMs = DecodedLengthMs(*music);
    ASSERT_TRUE(musicMs) << name;
    // Full songs last from 90 s to 3 minutes, and the previews below from 15 to 20 s.
    EXPECT_GE(*musicMs, 90000) << name;
    EXPECT_LE(*musicMs, 180000) << name;
    const auto preview = BuiltinAudio("Songs/" + name);
    ASSERT_TRUE(preview) << name;
    const auto previewMs = DecodedLengthMs(*preview);
    ASSERT_TRUE(previewMs) << name;
    EXPECT_GE(*previewMs, 15000) << name;
    EXPECT_LE(*previewMs, 20000) << name;
    EXPECT_TRUE(engine::Resources::Resolve("Pictures/" + std::to_string(songId), {".png"})) << name;
    for (const auto& l : levels) {
      EXPECT_TRUE(titles.count(l.RandomPath)) << l.LevelID << " names no weight set: " << l.RandomPath;
      EXPECT_TRUE(engine::Resources::LoadText("Level/" + l.LevelFileName())) << l.LevelFileName();
      // Compared with the decoded length rather than a listed one, so a level cannot run on after
      // its music has stopped.
      EXPECT_LE(l.EndTime, *musicMs) << l.LevelID;
      // The marks are text, not booleans. The set holds song names, so a song with several marked
      // levels counts once.
      if (l.IsHotSong == "1" || l.IsNewSong == "1") hotOrNew.insert(name);
    }
  }
  EXPECT_GE(hotOrNew.size(), 2u) << "some songs should be marked hot or new";
}

TEST_F(BuiltinContentTest, LevelsAreSortedInLanesWithinTheSongAndScoreAsBuilt) {
  const auto totals = SummaryTotals();
  std::set<std::string> checked;
  for (const auto& [songId, levels] : bySong_) {
    std::map<std::string, int> notesPerFile;
    for (const auto& l : levels) {
      const std::string file = l.LevelFileName();
      const auto notes = ReadBuiltinLevel(file);
      ASSERT_FALSE(notes.empty()) << file;
      notesPerFile[file] = static_cast<int>(notes.size());
      // Checked for every record, before the skip below, because records that share a file can
      // still have different end times.
      EXPECT_LT(EndOfNote(notes.back()), l.EndTime) << file << " ends after its level " << l.LevelID;
      // Several records can name the same level file, and its notes need checking only once.
      if (!checked.insert(file).second) continue;
      int total = 0, stars = 0;
      for (size_t i = 0; i < notes.size(); ++i) {
        const NoteData& n = notes[i];
        if (i > 0) {
          EXPECT_LE(notes[i - 1].Time, n.Time) << file << " note " << i;
        }
        // An empty path means that the note has no fixed lane; otherwise it is one digit from 1 to
        // 4.
        EXPECT_TRUE(n.Path.empty() || (n.Path.size() == 1 && n.Path[0] >= '1' && n.Path[0] <= '4'))
            << file << " lane " << n.Path;
        EXPECT_GE(n.Time, 1500) << file << ": a note needs time to fly in";
        // A multi-hit note scores once per hit.
        total += PerfectPoints(n.Type) * (n.Type == NoteType::MoreHit ? std::max(1, n.Length) : 1);
        stars += n.Type == NoteType::Star;
        if (n.Type == NoteType::MoreHit) {
          EXPECT_GT(n.Length, 1) << file;
          EXPECT_GT(n.HitInterval, 0) << file;
          // Nothing else comes while the multi-hit note holds the sight.
          if (i + 1 < notes.size()) {
            // Strictly later, so a note in the very millisecond where the multi-hit ends fails
            // too.
            EXPECT_GT(notes[i + 1].Time, EndOfNote(n)) << file;
          }
        }
        if (n.MoveSpeed > 0) {
          EXPECT_EQ(n.Type, NoteType::Slider) << file << ": sweeps belong to runs";
        }
      }
      EXPECT_EQ(stars, 3) << file;
      ASSERT_TRUE(totals.count(file)) << file;
      // Ties three things together: the shipped notes, the points per kind above and the total in
      // the builder's summary. Changing the scoring in one place only makes this fail.
      EXPECT_EQ(total, totals.at(file)) << file;
    }
    const std::string name = levels.front().SongName;
    // Multiplied before the division, so the result is rounded down only once: with 101 normal
    // notes the limit is 151 and hard needs at least 152.
    EXPECT_GT(notesPerFile[name + "-hard"], notesPerFile[name + "-normal"] * 3 / 2)
        << name << ": hard must be denser";
  }
}

TEST_F(BuiltinContentTest, HardLevelsUseEveryNoteKindAndBombsStayClearOfThePlayersPath) {
  for (const auto& [songId, levels] : bySong_) {
    for (const std::string suffix : {"-normal", "-hard"}) {
      const std::string file = levels.front().SongName + suffix;
      const auto notes = ReadBuiltinLevel(file);
      std::set<NoteType> kinds;
      bool sweep = false;
      for (size_t i = 0; i < notes.size(); ++i) {
        kinds.insert(notes[i].Type);
        sweep = sweep || notes[i].MoveSpeed > 0;
        if (notes[i].Type != NoteType::Boom) continue;
        // The notes either side have fixed lanes, none of them the bomb's, and leave time to pass it.
        for (size_t j : {i - 1, i + 1}) {
          // Also rules out a bomb as first or last note. For i = 0 the unsigned i - 1 wraps round
          // to a huge value, and for the last note i + 1 equals the size, so both fail here before
          // notes[j] is read.
          ASSERT_LT(j, notes.size()) << file;
          EXPECT_FALSE(notes[j].Path.empty()) << file << " bomb neighbour without a lane";
          EXPECT_NE(notes[j].Path, notes[i].Path) << file << " bomb in a neighbour's lane";
          EXPECT_GE(std::abs(notes[j].Time - notes[i].Time), 150) << file;
        }
      }
      if (suffix == std::string("-hard")) {
        // Only hard levels must show all six kinds and a sweep; a multi-hit note is required of
        // both difficulties.
        EXPECT_EQ(kinds.size(), 6u) << file << " misses a note kind";
        EXPECT_TRUE(sweep) << file << " has no sweeping notes";
      }
      EXPECT_TRUE(kinds.count(NoteType::MoreHit)) << file;
    }
  }
}

TEST_F(BuiltinContentTest, DailyListHoldsItsOwnRecordsOfPlayableSongs) {
  const auto daily = ReadBuiltinList("GameData/DailySongList", true);
  std::set<int> mainIds, dailySongs;
  // The ids of all catalogue levels; a daily record must bring an id of its own even though it
  // plays the same song.
  for (const auto& s : songs_) mainIds.insert(s.LevelID);
  for (const auto& d : daily) {
    EXPECT_TRUE(d.isDailySong);
    EXPECT_FALSE(mainIds.count(d.LevelID))
        << d.LevelID << " would share its best score with a catalogue level";
    EXPECT_TRUE(engine::Resources::LoadText("Level/" + d.LevelFileName())) << d.LevelFileName();
    EXPECT_TRUE(BuiltinAudio(d.MusicResourcePath())) << d.SongName;
    dailySongs.insert(d.SongID);
  }
  // Counts songs, not records, since each daily song has more than one difficulty.
  EXPECT_GE(dailySongs.size(), 5u);
  for (int id : dailySongs) {
    std::set<std::string> difficulties;
    for (const auto& d : daily)
      if (d.SongID == id) difficulties.insert(d.Difficulty);
    EXPECT_TRUE(difficulties.count("normal") && difficulties.count("endless")) << "daily song " << id;
  }
}

TEST_F(BuiltinContentTest, TasksCoverEveryTypeAsDailyTaskAndAchievement) {
  std::set<std::pair<int, bool>> kinds;
  DataManager::LoadConfigData("GameData/task", [&](const Json& t) {
    // Reads any member as text, so numbers and strings in the file are handled alike. A missing
    // member throws and fails the test.
    const auto text = [&](const char* member) { return *VorniskTools::JsonText::ValueText(t.at(member)); };
    kinds.insert({std::stoi(text("type")), text("isAchievement") == "1"});
    EXPECT_NE(text("sec").find("{0}"), std::string::npos);
    EXPECT_GT(std::stoi(text("taskNum")), 0);
    EXPECT_EQ(text("rewardType"), "1");
  });
  // Six types, each as daily task and as achievement, make 12 pairs that must all be present.
  for (int type = 1; type <= 6; ++type)
    for (bool achievement : {false, true})
      EXPECT_TRUE(kinds.count({type, achievement})) << type << " " << achievement;
}

TEST_F(BuiltinContentTest, NamesFileHoldsHundredsOfDistinctUsableNames) {
  const auto text = engine::Resources::LoadText("GameData/11000_general_names");
  ASSERT_TRUE(text);
  std::set<std::string> names;
  std::stringstream lines(*text);
  // Splits at line feeds only, so a file saved with Windows line ends would leave a carriage
  // return in each name, which the check below catches.
  for (std::string line; std::getline(lines, line, '\n');) {
    EXPECT_GT(line.size(), 3u) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_TRUE(names.insert(line).second) << "duplicate " << line;
  }
  EXPECT_GE(names.size(), 200u);
}

}  // namespace

namespace {

class CatalogueTest : public PackFixture {
 protected:
  // Every song of the game's catalogue has its four levels and their weight sets; gives the song count.
  size_t ExpectPlayableCatalogue() {
    DataManager* data = DataManager::Instance();
    EXPECT_TRUE(data);
    // Returns 0 after a failed expectation because the fatal ASSERT macros work only in functions
    // that return void. The callers compare the count, so a 0 fails there as well.
    if (!data) return 0;
    const auto& all = data->GetAllSongList();
    EXPECT_FALSE(all.empty());
    if (all.empty()) return 0;
    EXPECT_EQ(all.front()->SongName, "Windfall");
    EXPECT_FALSE(data->GetHotSongList().empty());
    EXPECT_FALSE(data->GetNewSongList().empty());
    for (const auto& song : all) {
      const auto& levels = data->GetLevelListBySongID(song->SongID);
      EXPECT_EQ(levels.size(), 4u) << song->SongName;
      // Looks the weight set up through DataManager, the way a level's RandomPath is resolved by
      // title.
      for (const auto& l : levels) EXPECT_TRUE(data->GetPathListByTitle(l->RandomPath)) << l->LevelID;
    }
    return all.size();
  }
};

TEST_F(CatalogueTest, TheGameCataloguesTheBuiltinSongs) {
  // Each song has four records in the list, one per difficulty, so a quarter of the records is the
  // number of songs.
  EXPECT_EQ(ExpectPlayableCatalogue(), ReadBuiltinList("GameData/SongList_v2").size() / 4);
}

TEST_F(CatalogueTest, TheServedListOnceDownloadedAddsTheDownloadableSongs) {
  const auto served = engine::FileSystem::ReadText(ServerDir() / "music" / "conf" / "SongList_v2.json");
  ASSERT_TRUE(served);
  // Puts the served list where a download would be stored. This has to happen before
  // ExpectPlayableCatalogue asks DataManager for its songs.
  WriteFile(GameConfig::songlistPatch(), *served);
  const size_t builtinSongs = ReadBuiltinList("GameData/SongList_v2").size() / 4;
  // The merged catalogue must hold at least four songs beyond the built-in ones, and the helper
  // holds those to the same rules: four levels each, with known weight sets.
  EXPECT_GE(ExpectPlayableCatalogue(), builtinSongs + 4);
  // The downloaded list was read, not deleted as damaged.
  EXPECT_TRUE(engine::FileSystem::Exists(GameConfig::songlistPatch()));
}

}  // namespace
