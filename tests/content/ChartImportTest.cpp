/*
 * Imports StepMania and osu!mania charts and compares the resulting levels note by note with times
 * worked out by hand. Fixture texts and a generated click track are written to a work folder, then
 * read directly through ChartImport, through the game's MySongImport, or by the command-line
 * content tool run as a child process. Accepted songs are also played by the autoplayer, which
 * must win without a miss. Refused ones must give the expected reason and leave no file in the
 * data or temporary folder. The last test checks the zip extraction that archives depend on.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/ChartFixtures.h"
#include "content/ChartImport.h"
#include "content/ChildProcess.h"
#include "content/ClickTrack.h"
#include "content/ContentFixture.h"
#include "content/MySongImport.h"
#include "content/MySongs.h"
#include "engine/io/ZipArchive.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/LevelRating.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Kind = ChartedNote::Kind;
namespace fx = chart_fixtures;

// One expected note. The defaults describe a plain tap, so the tables spell out a kind only for
// stars and bombs, and a hit count and interval only for held notes.
struct Want {
  int time;
  int lane;
  Kind kind = Kind::Normal;
  int length = 0;
  int interval = 0;
};

// Prints a whole level for a failure message, since one shifted or dropped note is easier to find
// in the full list than in a single mismatch.
std::string Show(const std::vector<ChartedNote>& notes) {
  std::string text;
  for (const auto& n : notes)
    text += "(" + std::to_string(n.time) + " L" + std::to_string(n.lane) + " k" +
            std::to_string(static_cast<int>(n.kind)) + " x" + std::to_string(n.length) + "/" +
            std::to_string(n.hitInterval) + ") ";
  return text;
}

void ExpectNotes(const std::vector<ChartedNote>& got, const std::vector<Want>& want, const std::string& what) {
  // Stops before the loop when the counts differ, because the loop indexes got by the size of
  // want. It leaves only this helper; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what << ": " << Show(got);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].time, want[i].time) << what << " note " << i << ": " << Show(got);
    EXPECT_EQ(got[i].lane, want[i].lane) << what << " note " << i;
    EXPECT_EQ(got[i].kind, want[i].kind) << what << " note " << i;
    EXPECT_EQ(got[i].length, want[i].length) << what << " note " << i;
    EXPECT_EQ(got[i].hitInterval, want[i].interval) << what << " note " << i;
  }
}

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Ten seconds of a 120 bpm click, the music of every fixture.
void WriteMusic(const fs::path& file) { WriteWav(file, ClickTrack(120, 10.0, 22050), 22050); }

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives an empty string and no error, so a comparison with the
  // expected bytes is what fails.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A zip of the named entries, through libzip's writer.
void WriteZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr) << code;
  for (const auto& [name, bytes] : entries) {
    // libzip does not read the buffer until zip_close, so each entry needs a copy that outlives
    // its turn of the loop. The last argument of zip_source_buffer, 1, hands the copy to libzip,
    // which releases it with free, hence malloc and not new. The extra byte keeps the request
    // above zero for an empty entry.
    char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::copy(bytes.begin(), bytes.end(), copy);
    zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name << zip_strerror(archive);
  }
  // The archive is written to disk here, so this is also where a write error would show.
  ASSERT_EQ(zip_close(archive), 0);
}

// Every file below `dir`, relative to it.
std::set<std::string> Files(const fs::path& dir) {
  std::set<std::string> out;
  // A missing folder counts as an empty one; the recursive iterator would throw on it.
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

// Each test's own temporary folder (archives unpack there), so what an import leaves in it shows.
class ChartImportTest : public ContentFixture {
 protected:
  ChartImportTest() {
    // The temporary and work folders are siblings of the data directory, so listing the data
    // directory shows only what an import put there.
    tmp_ = dataDir().parent_path() / "tmp";
    fs::create_directories(tmp_);
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer from getenv. hadTmp_ tells an unset
    // variable from an empty one, so that the destructor can restore either state exactly.
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", tmp_.c_str(), 1);
    work_ = dataDir().parent_path() / "charts";
    fs::create_directories(work_);
  }
  ~ChartImportTest() override {
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
  }

  // The outcome of the game's own import of `path`, run to its end.
  MySongImport::Outcome ImportInGame(const fs::path& path) {
    MySongImport import;
    EXPECT_TRUE(import.Start(path, {}, {}));
    // A limit on a hang only: an import of these files takes well under a second.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (import.Running() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto outcome = import.TakeOutcome();
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After
    // a timeout the caller gets a default outcome.
    EXPECT_TRUE(outcome.has_value()) << "the import of " << path << " did not end";
    return outcome.value_or(MySongImport::Outcome{});
  }

  // Whether the perfect autoplay player wins a level of an imported song.
  void ExpectPerfectWin(const SongChartJob::Result& song, bool hard, const std::string& what) {
    // The same two files are overwritten by each call, so only one level can be checked at a time.
    const fs::path dir = work_ / "check";
    fs::create_directories(dir);
    WriteText(dir / "level.json", SongCharter::LevelJson(hard ? song.chart.hard : song.chart.normal).dump());
    // The first two of the song's records belong to the normal and the hard level, in that order.
    // The record has to match the level it is played with.
    WriteText(dir / "record.json", song.chart.records[hard ? 1 : 0].dump());
    std::string error;
    LevelDriver::Options options;
    options.levelFile = dir / "level.json";
    options.songRecord = dir / "record.json";
    const auto result = LevelDriver::PlayHeadless(options, error);
    ASSERT_TRUE(result.has_value()) << what << ": " << error;
    const std::string level = what + (hard ? " hard" : " normal");
    EXPECT_TRUE((*result)["won"].get<bool>()) << level << " is lost by the perfect player: " << result->dump();
    // Every note played: no miss, no bomb, every star.
    EXPECT_EQ((*result)["miss"], 0) << level << ": " << result->dump();
    EXPECT_EQ((*result)["bombs_hit"], 0) << level;
    EXPECT_EQ((*result)["stars"], 3) << level;
  }

  fs::path tmp_, work_;

 private:
  std::string oldTmp_;
  bool hadTmp_ = false;
};

// One import and all that is expected of it. The files go to a folder named after the case; source
// then picks the folder, one file in it, or the archive packed from it.
struct ChartCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // written into the case's folder
  std::string music;
  std::string source;  // the file imported, or empty for the folder
  bool zipped = false;  // the files packed as "<name>.osz" instead
  std::string songName;
  double bpm;
  int endMs;  // of the normal level: two seconds after its last note, at most 9.5 s
  std::vector<Want> normal, hard;
};

// Note times worked out by hand from each chart's offset, tempos, stops and delays; the stars are
// the plain notes at a sixth, a half and five sixths of them.
std::vector<ChartCase> Cases() {
  // Beat 0 is at 500 ms and a beat lasts 500, so beat 4 falls at 2500. The stop there delays what
  // follows: beat 5 is at 2500 + 500 + 500 = 3500. From beat 8, at 5000, a beat lasts 250, so the
  // hold to beat 10 takes 500 ms, which is 5 hits 100 ms apart. The seven plain notes have their
  // stars at indexes 1, 3 and 5, which are 7/6, 7/2 and 35/6 rounded down.
  const std::vector<Want> steadyBeginner = {{2500, 1}, {3500, 2, Kind::Star}, {4000, 3}, {4500, 4, Kind::Star},
                                            {5000, 1, Kind::MoreHit, 5, 100}, {6000, 2},
                                            {6500, 1, Kind::Boom}, {7000, 4, Kind::Star}, {7500, 1}};
  // Taken from the Medium chart, not from the one called Hard, which has a single row of notes.
  // The double note at 2500 keeps only its left lane. A roll becomes a held note just as a hold
  // does, and the tap at 6250 is left out because it lies inside the hold from 6000 to 6500.
  const std::vector<Want> steadyMedium = {{2500, 1}, {3500, 2, Kind::Star}, {3750, 1}, {4000, 3, Kind::Star}, {4500, 4},
                                          {5000, 3, Kind::MoreHit, 5, 100}, {5750, 1, Kind::Star},
                                          {6000, 2, Kind::MoreHit, 5, 100}, {7250, 2, Kind::Boom}, {7500, 4}};
  // A beat lasts 400 ms. The note on the stop at beat 6 keeps its time of 2400, and beat 7 comes
  // at 2400 + 1000 + 400 = 3800. The hold from beat 12 to 14 lasts 800 ms, hence 8 hits.
  const std::vector<Want> splitEasy = {{1600, 1, Kind::Star}, {2400, 2}, {3800, 3, Kind::Star}, {4200, 4},
                                       {5000, 4, Kind::Boom}, {5800, 1, Kind::MoreHit, 8, 100}, {7400, 2, Kind::Star}};
  // The chart's own timing replaces the song's: beat 0 at 200 ms and 600 ms a beat. A delay,
  // unlike a stop, also holds back the note on its own beat, so beat 8 is at 200 + 4800 + 250 =
  // 5250. The lift at 7650 becomes an ordinary note and the fake after it is left out.
  const std::vector<Want> splitChallenge = {{2600, 1, Kind::Star}, {3800, 3}, {5250, 2, Kind::Star}, {6450, 4},
                                            {7650, 1, Kind::Star}};
  // The hold from 3000 to 3600 gives 6 hits, and the note at 3700, only 100 ms after its end, is
  // not expected in the level. Of the two notes at 4000 lane 1 stays, although the file lists lane
  // 4 first.
  const std::vector<Want> kickEasy = {{2000, 1, Kind::Star}, {2500, 2}, {3000, 3, Kind::MoreHit, 6, 100},
                                      {4000, 1, Kind::Star}, {5000, 3, Kind::Star}};
  // The hold runs from 3000 to 4000, hence 10 hits. Six plain notes put the stars at indexes 1, 3
  // and 5: 2250, 2750 and 5000.
  const std::vector<Want> kickHard = {{2000, 1}, {2250, 2, Kind::Star}, {2500, 3}, {2750, 4, Kind::Star},
                                      {3000, 1, Kind::MoreHit, 10, 100}, {4500, 2}, {5000, 4, Kind::Star}};
  // The file names sort the harder map first, so an import that took the levels in name order
  // would swap them.
  const std::vector<std::pair<std::string, std::string>> kick = {
      {"1 Hard.osu", fx::OsuMap("Hard", "7", fx::kKickHard)}, {"2 Easy.osu", fx::OsuMap("Easy", "3", fx::kKickEasy)}};
  // In the case with both StepMania formats, split.sm holds the other song, so reading it would
  // show at once in the name and tempo. A single osu file has only one map to offer, and both
  // levels are expected to come from it.
  return {
      {"sm folder", {{"steady.sm", fx::kSteady}}, "steady.wav", "", false, "SteadyBeat", 120, 9500, steadyBeginner,
       steadyMedium},
      {"sm file", {{"steady.sm", fx::kSteady}}, "steady.wav", "steady.sm", false, "SteadyBeat", 120, 9500, steadyBeginner,
       steadyMedium},
      {"ssc over sm", {{"split.ssc", fx::kSplit}, {"split.sm", fx::kSteady}}, "split.wav", "", false, "SplitTime",
       150, 9400, splitEasy, splitChallenge},
      {"osu folder", kick, "kick.wav", "", false, "KickDrum", 120, 7000, kickEasy, kickHard},
      {"osz archive", kick, "kick.wav", "", true, "KickDrum", 120, 7000, kickEasy, kickHard},
      {"one osu file", kick, "kick.wav", "1 Hard.osu", false, "KickDrum", 120, 7000, kickHard, kickHard},
  };
}

TEST_F(ChartImportTest, EveryFixtureMapsNoteByNoteAndThePerfectPlayerWinsEachLevel) {
  for (const ChartCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const fs::path folder = work_ / c.name;
    for (const auto& [name, text] : c.files) WriteText(folder / name, text);
    WriteMusic(folder / c.music);
    fs::path source = c.source.empty() ? folder : folder / c.source;
    if (c.zipped) {
      std::vector<std::pair<std::string, std::string>> entries = c.files;
      // The music has to be packed as well, because the importer looks for it beside the unpacked
      // charts.
      entries.emplace_back(c.music, FileBytes(folder / c.music));
      source = work_ / (c.name + ".osz");
      WriteZip(source, entries);
    }
    ASSERT_TRUE(ChartImport::Handles(source));
    SongChartJob::Result song;
    {
      // The inner block ends the importer's life before the temporary folder is checked; song is
      // declared outside because it is still needed afterwards.
      ChartImport import(source);
      song = import.Run(901, "http://content.test");
      ASSERT_TRUE(song.ok) << song.error;
      EXPECT_EQ(import.audio().filename(), c.music);
      EXPECT_TRUE(fs::exists(import.audio())) << "the music stays while the importer lives";
    }
    EXPECT_TRUE(Files(tmp_).empty()) << "an unpacked archive goes with its importer";
    EXPECT_EQ(song.charting.name, c.songName);
    EXPECT_EQ(song.charting.artist, "The Tests");
    EXPECT_NEAR(song.chart.grid.Bpm(), c.bpm, 1e-9);
    EXPECT_EQ(song.chart.musicMs, 10000);
    ExpectNotes(song.chart.normal, c.normal, c.name + " normal");
    ExpectNotes(song.chart.hard, c.hard, c.name + " hard");
    ASSERT_EQ(song.chart.records.size(), 4u);
    // The level number is the song number plus 1000, so song 901 gives 1901.
    EXPECT_EQ(song.chart.records[0][0], 1901);
    EXPECT_EQ(song.chart.records[0][1], c.songName);
    // Position 12 of a record is the end time. For split it is 7400 + 2000 = 9400, while steady,
    // whose last note is at 7500, just reaches the limit of 9500.
    EXPECT_EQ(song.chart.records[0][12], c.endMs);
    for (bool hard : {false, true}) ExpectPerfectWin(song, hard, c.name);
  }
}

TEST_F(ChartImportTest, AKeptChartIsAnOwnSongWithItsLevelsAndMusic) {
  const fs::path folder = work_ / "Kick";
  WriteText(folder / "easy.osu", fx::OsuMap("Easy", "3", fx::kKickEasy));
  WriteText(folder / "hard.osu", fx::OsuMap("Hard", "7", fx::kKickHard));
  WriteMusic(folder / "kick.wav");
  WriteZip(work_ / "kick.osz", {{"easy.osu", FileBytes(folder / "easy.osu")},
                                {"hard.osu", FileBytes(folder / "hard.osu")},
                                {"kick.wav", FileBytes(folder / "kick.wav")}});
  const auto outcome = ImportInGame(work_ / "kick.osz");
  // The data directory starts without own songs, so the first import gets the first number.
  ASSERT_EQ(outcome.songId, MySongs::kFirstSongId) << outcome.message;
  EXPECT_EQ(outcome.name, "KickDrum");
  const auto records = MySongs::LoadRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1][3], "hard");
  // The levels are kept as downloaded ones are: encrypted, with the chart's notes.
  const std::string hard = VorniskTools::AESUtils::AESDecrypt(
      FileBytes(GameConfig::songLevelPatch() + "KickDrum-hard.json"), GameConfig::aesKey());
  // Both sides are parsed, so spacing does not matter. The held note shows the long form of an
  // entry: kind 4, then 10 hits and, in the last position, 100 ms between them.
  EXPECT_EQ(Json::parse(hard), Json::parse(R"([[2000,"1",1],[2250,"2",2],[2500,"3",1],[2750,"4",2],
                                               [3000,"1",4,10,"0",100],[4500,"2",1],[5000,"4",2]])"));
  const fs::path music = dataDir() / "KickDrum.mp3";
  ASSERT_TRUE(fs::exists(music));
  const auto decoded = engine::AudioDecoder::DecodeFile(music);
  ASSERT_TRUE(decoded.has_value());
  // The tolerance allows for the padding that MP3 encoding adds around the sound.
  EXPECT_NEAR(decoded->Seconds(), 10.0, 0.1) << "the chart's music, encoded as an own song's";
  EXPECT_TRUE(Files(tmp_).empty()) << "the unpacked archive is gone";
}

struct Refusal {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  std::string source;  // relative to the case's folder; empty: the folder
  std::string message;
};

std::string ManyNotes() {
  std::string objects;
  // The loop includes 20000 and so writes 20001 notes, one more than a level holds. At 10 ms apart
  // the last is at 201000 ms, well below the 30 minutes, so only the count can be the reason for
  // refusal.
  for (int i = 0; i <= 20000; ++i) objects += "64,192," + std::to_string(1000 + i * 10) + ",1,0,0:0:0:0:\n";
  return objects;
}

// Builds a StepMania file with a single chart, so that a refusal varies only the header, the chart
// type or the rows.
std::string Sm(const std::string& head, const std::string& type, const std::string& notes) {
  return head + "\n#NOTES:\n  " + type + ":\n  :\n  Easy:\n  1:\n  0,0,0,0,0:\n" + notes + "\n;\n";
}

TEST_F(ChartImportTest, WhatCannotMapIsRefusedByNameAndReasonLeavingNothing) {
  const std::string head = "#TITLE:Refused;\n#MUSIC:song.wav;\n#OFFSET:0;\n#BPMS:0=120;";
  // An empty first measure, then one note on each beat from 4 to 7: a chart with nothing wrong in
  // it, for the cases where the header or the music is at fault.
  const std::string fourBeats = "0000\n,\n1000\n0100\n0010\n0001";
  // Each entry has one reason to fail. In the one past the limit, 0.1 bpm makes a beat last 600 s,
  // so its note on beat 8 falls at 4800 s, the 80:00 of the message. The broken archive begins
  // with the signature of a zip, so its first bytes alone do not give it away.
  const std::vector<Refusal> refusals = {
      {"doubles", {{"doubles.sm", Sm(head, "dance-double", "00000000\n,\n10000001")}}, "",
       "doubles.sm has no four-panel chart (dance-single), only dance-double; other key counts do not map"},
      {"seven keys", {{"seven.osu", fx::OsuMap("7K", "5", "36,192,2000,1,0,0:0:0:0:\n", "7", "3", "song.wav")}}, "",
       "seven.osu is a 7-key chart; only 4-key charts map to the four lanes"},
      {"another mode", {{"taiko.osu", fx::OsuMap("T", "5", "256,192,2000,1,0,0:0:0:0:\n", "4", "1", "song.wav")}},
       "taiko.osu", "taiko.osu is an osu! beatmap of mode 1; only osu!mania (mode 3) charts map"},
      {"keysounded sm",
       {{"keys.sm", Sm("#TITLE:Keys;\n#MUSIC:;\n#KEYSOUNDS:kick.wav,snare.wav;\n#BPMS:0=120;", "dance-single",
                       "0000\n,\n1[0]000\n01[1]00")}},
       "", "keys.sm is keysounded and names no music"},
      {"keysounded osu",
       {{"keys.osu", fx::OsuMap("K", "5", "64,192,2000,1,0,0:0:0:0:kick.wav\n", "4", "3", "virtual")}}, "",
       "keys.osu is keysounded and names no music"},
      {"missing music", {{"gone.sm", Sm("#MUSIC:gone.ogg;\n#BPMS:0=120;", "dance-single", fourBeats)}}, "",
       "gone.sm names the music gone.ogg, which is not in its folder"},
      {"music outside", {{"out.sm", Sm("#MUSIC:../song.wav;\n#BPMS:0=120;", "dance-single", fourBeats)}}, "out.sm",
       "out.sm names the music ../song.wav outside its own folder"},
      {"music damaged", {{"bad.sm", Sm(head, "dance-single", fourBeats)}, {"song.wav", std::string(5000, 'x')}}, "",
       "bad.sm names the music song.wav, which does not decode as WAV, OGG, FLAC or MP3 audio"},
      {"past the limit",
       {{"long.sm", Sm("#MUSIC:song.wav;\n#BPMS:0=0.1;", "dance-single", "0000\n,\n0000\n,\n1000")}}, "",
       "long.sm has a note at 80:00, past the 30 minutes a level may last"},
      {"too many notes", {{"many.osu", fx::OsuMap("M", "5", ManyNotes(), "4", "3", "song.wav")}}, "",
       "many.osu has more than 20000 notes; a level holds at most that"},
      {"warp", {{"warp.sm", Sm("#MUSIC:song.wav;\n#BPMS:0=120,4=-120,5=120;", "dance-single", fourBeats)}}, "",
       "warp.sm has a tempo of -120"},
      {"only mines", {{"mines.sm", Sm(head, "dance-single", "0000\n,\nM000\n0M00")}}, "",
       "mines.sm has no notes to play"},
      {"not a zip", {{"broken.osz", "PK\x03\x04 not really"}}, "broken.osz", "broken.osz cannot be unpacked: not a zip"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const fs::path folder = work_ / r.name;
    for (const auto& [name, text] : r.files) WriteText(folder / name, text);
    // The guard keeps the damaged song.wav that one case brings along; writing over it would make
    // that chart importable.
    if (!fs::exists(folder / "song.wav")) WriteMusic(folder / "song.wav");
    // Gives the chart that names ../song.wav a real file at that place, so it is refused for where
    // the music lies and not because it is missing.
    WriteMusic(work_ / "song.wav");
    const fs::path source = r.source.empty() ? folder : folder / r.source;
    // Refused sources must still be recognised as charts, so that the reason comes from the import
    // itself.
    ASSERT_TRUE(ChartImport::Handles(source));
    const auto before = Files(dataDir());
    const auto outcome = ImportInGame(source);
    EXPECT_EQ(outcome.songId, 0);
    // Looks for the reason inside the message, which may have more text around it.
    EXPECT_NE(outcome.message.find(r.message), std::string::npos) << outcome.message;
    EXPECT_EQ(Files(dataDir()), before) << "a refusal keeps nothing";
    EXPECT_TRUE(MySongs::LoadRecords().empty());
    EXPECT_TRUE(Files(tmp_).empty()) << "nothing unpacked stays";
  }
}

TEST_F(ChartImportTest, TheContentToolImportsAChartAndARefusalWritesNothing) {
  // Runs the built program, so the content tool has to be compiled before this test.
  const std::string tool = TEMPOSIGHT_BINARY_DIR "/tools/content/temposight-content";
  const fs::path folder = work_ / "Steady";
  WriteText(folder / "steady.sm", fx::kSteady);
  WriteMusic(folder / "steady.wav");
  const fs::path out = work_ / "out";
  const auto kept = RunChild({tool, "import", folder.string(), "--out", out.string(), "--id", "42"}, {}, true);
  ASSERT_EQ(kept.exitCode, 0) << kept.out;
  // The counts include held notes and bombs: they are the 9 and 10 entries of the steady tables
  // above.
  EXPECT_NE(kept.out.find("SteadyBeat: 120.00 bpm, normal 9 notes, hard 10 notes"), std::string::npos) << kept.out;
  // Compares the complete set, so a forgotten intermediate file fails the test as much as a
  // missing level does.
  EXPECT_EQ(Files(out), (std::set<std::string>{"SteadyBeat-hard.json", "SteadyBeat-hard.record.json",
                                               "SteadyBeat-normal.json", "SteadyBeat-normal.record.json",
                                               "SteadyBeat-songlist.json", "SteadyBeat.mp3"}));
  const Json records = Json::parse(FileBytes(out / "SteadyBeat-songlist.json"));
  EXPECT_EQ(records[0][0], 1042);
  std::string error;
  const auto won = LevelRating::PerfectWins(out / "SteadyBeat-hard.json", out / "SteadyBeat-hard.record.json", {},
                                            error);
  ASSERT_TRUE(won.has_value()) << error;
  EXPECT_TRUE(*won);

  WriteText(work_ / "Seven" / "seven.osu", fx::OsuMap("7K", "5", "36,192,2000,1,0,0:0:0:0:\n", "7"));
  const fs::path refusedOut = work_ / "refused";
  const auto refused =
      RunChild({tool, "import", (work_ / "Seven").string(), "--out", refusedOut.string()}, {}, true);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("temposight-content import: seven.osu is a 7-key chart"), std::string::npos)
      << refused.out;
  // The refusal comes before any output, so not even the folder is created.
  EXPECT_FALSE(fs::exists(refusedOut));
}

TEST_F(ChartImportTest, AnArchiveUnpacksOnlyPlainNamesInsideItsFolderWithinItsBounds) {
  const fs::path dir = work_ / "unpacked";
  const auto any = [](const std::string&) { return true; };
  std::string error;

  // Four of the names contain a folder or lead out of the target, skip.txt is turned down by the
  // filter, and only good.osu is left.
  WriteZip(work_ / "slip.osz", {{"../evil.osu", "a"},
                                {"/tmp/abs.osu", "b"},
                                {"sub/deep.osu", "c"},
                                {"sub/../../up.osu", "d"},
                                {"good.osu", "e"},
                                {"skip.txt", "f"}});
  const auto osuOnly = [](const std::string& n) { return fs::path(n).extension() == ".osu"; };
  // Unusable names are passed over and do not fail the archive, so the call still succeeds.
  ASSERT_TRUE(engine::ZipArchive::ExtractFlat(work_ / "slip.osz", dir, osuOnly, {}, error)) << error;
  EXPECT_EQ(Files(dir), (std::set<std::string>{"good.osu"}));
  EXPECT_FALSE(fs::exists(work_ / "evil.osu"));
  EXPECT_FALSE(fs::exists(work_ / "up.osu"));
  // The temporary folder of the system is shared, so a file of that name counts against the
  // extraction only when it holds this entry's bytes.
  EXPECT_FALSE(fs::exists("/tmp/abs.osu") && FileBytes("/tmp/abs.osu") == "b");
  // Clears good.osu away, so that the checks for an empty folder below see only their own run.
  fs::remove_all(dir);

  struct Bound {
    std::string name;
    engine::ZipArchive::Limits limits;
    std::string message;
  };
  const std::string kilobyte(1000, 'k');
  WriteZip(work_ / "three.zip", {{"a.osu", kilobyte}, {"b.osu", kilobyte}, {"c.osu", kilobyte}});
  // The limits are the number of entries, the bytes of one entry and the bytes of all together.
  // Each case tightens one and leaves the others wide. An entry of 1000 bytes is one over 999, and
  // the message shows both as 0 MB. With 2500 in total, a.osu and b.osu fit at 2000 and c.osu
  // would make it 3000.
  const std::vector<Bound> bounds = {
      {"entries", {2, 1u << 20, 1u << 20}, "holds 3 entries; an archive may hold at most 2"},
      {"entry size", {16, 999, 1u << 20}, "a.osu is 0 MB; an entry may be at most 0 MB"},
      {"total size", {16, 1u << 20, 2500}, "c.osu unpacks to more than the archive may hold"},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.name);
    // Emptied so that a message from the previous case cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(engine::ZipArchive::ExtractFlat(work_ / "three.zip", dir, any, b.limits, error));
    EXPECT_EQ(error, b.message);
    // Matters most for the total size, where the first two entries are within the limit and must
    // not stay behind either.
    EXPECT_TRUE(Files(dir).empty()) << "a refused archive leaves nothing";
  }
}

}  // namespace
