/*
 * Charts generated click tracks, adds them to the player's own songs and checks what is kept: the
 * records, the level files, the MP3 and what DataManager lists afterwards. The fixture writes each
 * WAV beside the data folder, SongChartJob turns it into a chart, and MySongs::Add stores the
 * result and returns the new song id, or 0 with an error text. Add is given the ids and names
 * already in use and has to avoid them as well as those of the songs it holds. DataManager is a
 * singleton, so its lists are loaded again before the added songs are looked up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "content/ClickTrack.h"
#include "content/ContentFixture.h"
#include "content/DataManager.h"
#include "content/MySongs.h"
#include "content/SongChartJob.h"
#include "engine/audio/AudioDecoder.h"
#include "gameplay/LevelFiles.h"

namespace fs = std::filesystem;

class MySongsTest : public ContentFixture {
 protected:
  // Writes the WAV and charts it in the same call. The result can be a refusal, so callers assert
  // ok before using the chart.
  SongChartJob::Result ChartClicks(const std::string& file, double seconds = 30.0) {
    const fs::path wav = dataDir().parent_path() / file;
    WriteWav(wav, ClickTrack(120, seconds, 44100), 44100);
    SongChartJob::Request request;
    request.audio = wav;
    return SongChartJob::Run(request);
  }
  // Has to give the path ChartClicks writes to, since Add takes the audio file as well as the
  // chart.
  fs::path Source(const std::string& file) const { return dataDir().parent_path() / file; }

  // The list has one entry per level, and levels of one song share its id; the set reduces them to
  // one.
  static std::set<int> CatalogueIds() {
    std::set<int> ids;
    for (const auto& level : DataManager::Instance()->SongDataList()) ids.insert(level->SongID);
    return ids;
  }
  static std::set<std::string> CatalogueNames() {
    std::set<std::string> names;
    for (const auto& level : DataManager::Instance()->SongDataList()) names.insert(level->SongName);
    return names;
  }
  // Load calls back once for each note, so the file's notes are counted without being kept.
  static size_t LevelNotes(const SongData& level) {
    size_t notes = 0;
    LevelFiles::Load(level.LevelFileName(), [&](const VorniskTools::JsonText::Value&) { ++notes; });
    return notes;
  }
};

TEST_F(MySongsTest, AChartedSongIsKeptAsItsOwnListAndPlaysFromTheDataFolderAfterAReload) {
  const auto charted = ChartClicks("clicks.wav");
  ASSERT_TRUE(charted.ok) << charted.error;
  std::string error;
  const int first = MySongs::Add(charted, Source("clicks.wav"), CatalogueIds(), CatalogueNames(), error);
  ASSERT_EQ(first, MySongs::kFirstSongId) << error;
  // The test reloads nothing between the two calls, so the next id and the name "clicks2" have to
  // come from the songs already added.
  const int second = MySongs::Add(charted, Source("clicks.wav"), CatalogueIds(), CatalogueNames(), error);
  ASSERT_EQ(second, MySongs::kFirstSongId + 1) << error;

  // The music is an MP3 of the whole song where the game looks for downloaded music.
  const auto music = engine::AudioDecoder::DecodeFile(GameConfig::persistentDataPath() + "/clicks.mp3");
  ASSERT_TRUE(music);
  EXPECT_NEAR(music->Seconds(), 30.0, 0.1);

  DataManager* data = DataManager::Instance();
  data->LoadDataList();
  const auto mine = data->GetMySongList();
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0]->SongName, "clicks");
  EXPECT_EQ(mine[1]->SongName, "clicks2") << "a second song of the same name gets its own files";
  for (const auto& song : data->GetAllSongList()) EXPECT_FALSE(data->IsMySong(song->SongID)) << song->SongName;
  // A level id is a thousand for the kind plus the song id: 2000 + first is the hard level, as
  // 1000 + b is the first record of song b further down.
  const auto hard = data->GetLevelDataByLevelID(2000 + first);
  ASSERT_NE(hard, nullptr);
  EXPECT_EQ(hard->Difficulty, "hard");
  EXPECT_EQ(data->GetLevelListBySongID(first).size(), 4u);
  EXPECT_EQ(LevelNotes(*mine[0]), charted.chart.normal.size());
  EXPECT_EQ(LevelNotes(*hard), charted.chart.hard.size());
}

// Own songs come at studio rates and in surround; an MP3 holds at most 48 kHz and two channels.
// They were charted and then refused as if the disk were at fault.
TEST_F(MySongsTest, SongsOfHighRatesOrManyChannelsAreConvertedForTheirMp3) {
  // High rates come down by a whole factor: 96000 / 2, 192000 / 4 and 384000 / 8 give 48000, and
  // 88200 / 2 gives 44100. The last case keeps its rate and only goes from eight channels to two.
  const struct {
    int rate, channels, mp3Rate, mp3Channels;
  } cases[] = {{96000, 1, 48000, 1}, {192000, 2, 48000, 2}, {384000, 1, 48000, 1}, {88200, 1, 44100, 1},
               {44100, 8, 44100, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    // Each case has its own name, because the MP3 is named after the source and is looked up by
    // that name below.
    const std::string name = "studio" + std::to_string(c.rate) + "x" + std::to_string(c.channels);
    const fs::path wav = Source(name + ".wav");
    // One second above the shortest length the job accepts.
    const std::vector<float> mono = ClickTrack(120, SongChartJob::kShortestSeconds + 1, c.rate);
    std::vector<float> interleaved;
    interleaved.reserve(mono.size() * c.channels);
    // Repeats each sample once per channel: with two channels, a, b becomes a, a, b, b.
    for (float v : mono) interleaved.insert(interleaved.end(), c.channels, v);
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = c.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The count is in frames, one sample for every channel, hence the size of the mono track and
    // not of the interleaved one.
    sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(mono.size()));
    // Closing completes the file, so it has to come before the job reads it.
    sf_close(f);

    SongChartJob::Request request;
    request.audio = wav;
    const auto charted = SongChartJob::Run(request);
    ASSERT_TRUE(charted.ok) << charted.error;
    std::string error;
    const int id = MySongs::Add(charted, wav, CatalogueIds(), CatalogueNames(), error);
    ASSERT_GT(id, 0) << error;
    const auto music = engine::AudioDecoder::DecodeFile(GameConfig::persistentDataPath() + "/" + name + ".mp3");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->frequency, c.mp3Rate);
    EXPECT_EQ(music->channels, c.mp3Channels);
    EXPECT_NEAR(music->Seconds(), SongChartJob::kShortestSeconds + 1, 0.1);
  }
}

// Both songs come from one source and the sets are empty, so the names "song" and "song2" differ
// only because Add looks at its own songs. Each song has four records, so four of eight remain.
TEST_F(MySongsTest, RemovingASongTakesItsRecordsLevelsAndMusicAndLeavesTheOthers) {
  const auto charted = ChartClicks("song.wav");
  ASSERT_TRUE(charted.ok) << charted.error;
  std::string error;
  const int a = MySongs::Add(charted, Source("song.wav"), {}, {}, error);
  const int b = MySongs::Add(charted, Source("song.wav"), {}, {}, error);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_TRUE(MySongs::Remove(a));
  EXPECT_FALSE(MySongs::Remove(a)) << "gone already";
  EXPECT_FALSE(fs::exists(GameConfig::persistentDataPath() + "/song.mp3"));
  EXPECT_FALSE(fs::exists(GameConfig::songLevelPatch() + "song-normal.json"));
  EXPECT_FALSE(fs::exists(GameConfig::songLevelPatch() + "song-hard.json"));
  EXPECT_TRUE(fs::exists(GameConfig::persistentDataPath() + "/song2.mp3"));
  const auto records = MySongs::LoadRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0][0], 1000 + b);
}

// A refused chart returns 0, passes its error on and creates no list file.
TEST_F(MySongsTest, ARefusedChartOrADamagedListKeepsNothingBroken) {
  SongChartJob::Result refused;
  refused.error = "five.wav lasts 5.0 s; a song needs at least 20 s";
  std::string error;
  EXPECT_EQ(MySongs::Add(refused, Source("five.wav"), {}, {}, error), 0);
  EXPECT_EQ(error, refused.error);
  EXPECT_FALSE(fs::exists(MySongs::ListFile()));

  // The list breaks off inside a string. It reads as empty instead of failing, and the next Add
  // starts again at the first id with four records.
  WriteFile(MySongs::ListFile(), "[[901, \"half");
  EXPECT_TRUE(MySongs::LoadRecords().empty());
  DataManager::Instance()->LoadDataList();
  EXPECT_TRUE(DataManager::Instance()->GetMySongList().empty());
  const auto charted = ChartClicks("fresh.wav");
  ASSERT_TRUE(charted.ok) << charted.error;
  EXPECT_EQ(MySongs::Add(charted, Source("fresh.wav"), {}, {}, error), MySongs::kFirstSongId) << error;
  EXPECT_EQ(MySongs::LoadRecords().size(), 4u);
}

// With 901 and 902 in use the song gets 903, and with "ids" in use its name becomes "ids2".
TEST_F(MySongsTest, AnIdTheCatalogueUsesIsNeverTaken) {
  const auto charted = ChartClicks("ids.wav");
  ASSERT_TRUE(charted.ok) << charted.error;
  std::string error;
  EXPECT_EQ(MySongs::Add(charted, Source("ids.wav"), {901, 902}, {"ids"}, error), 903) << error;
  EXPECT_EQ(MySongs::LoadRecords()[0][1], "ids2");
}
