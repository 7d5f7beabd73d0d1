/*
 * Runs the content builder's stages on small made-up songs: a style is composed into a score, the
 * score is rendered to samples and encoded to MP3, and the same score is charted into notes. Each
 * stage is checked against the output of the one before it, such as decoded length against
 * rendered length and note times against the score's own events. The last test runs the whole
 * build from source files in a temporary folder and expects every broken catalogue to be refused.
 * Nothing here depends on the shipped content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "builder/Charter.h"
#include "builder/Composer.h"
#include "builder/ContentBuilder.h"
#include "builder/Mp3Encoder.h"
#include "builder/NameGenerator.h"
#include "builder/Synth.h"
#include "engine/audio/AudioDecoder.h"

namespace cb = contentbuild;
using nlohmann::json;

namespace {

// A short song (about 25 s) with every section kind, so the tests stay fast.
json ShortSong(int id = 901, double bpm = 128) {
  // The form adds up to 14 bars, which is 56 beats, or 26.25 s at 128 BPM. The id also goes into
  // the name, so two songs with different ids never share a name.
  return json{{"id", id},
              {"name", "Testsong" + std::to_string(id)},
              {"artist", "Tester"},
              {"bpm", bpm},
              {"key", "A"},
              {"mode", "minor"},
              {"progression", {1, 6, 3, 7}},
              {"groove", "four"},
              {"lead", "saw"},
              {"bass", "square"},
              {"pad", "saw"},
              {"arp", "pluck"},
              {"form", {"intro:2", "verse:2", "build:2", "drop:4", "break:2", "outro:2"}},
              {"pathNormal", "Calm"},
              {"pathHard", "Zigzag"},
              {"palette", {"#000000", "#ff0000", "#ffffff"}}};
}

// The process id in the name keeps test processes that run side by side out of each other's
// folders. Leftovers from an earlier run are removed first, so the caller starts with an empty
// folder and deletes it when done.
std::filesystem::path TempDir(const std::string& name) {
  auto dir =
      std::filesystem::temp_directory_path() / ("temposight-pack-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(ContentBuilderTest, TheSameStyleGivesTheSameMusicBytesAndAnotherStyleOtherMusic) {
  const auto style = cb::SongStyle::FromJson(ShortSong());
  // The whole chain runs twice from the same style, so a random or time-dependent step in
  // composing, rendering or encoding would show up as differing bytes.
  const auto first = cb::Mp3Encoder::Encode(cb::Synth::Render(cb::Composer::Compose(style)), 128);
  const auto second = cb::Mp3Encoder::Encode(cb::Synth::Render(cb::Composer::Compose(style)), 128);
  EXPECT_EQ(first, second);
  auto otherJson = ShortSong(902, 128);
  otherJson["groove"] = "break";
  const auto other = cb::Mp3Encoder::Encode(
      cb::Synth::Render(cb::Composer::Compose(cb::SongStyle::FromJson(otherJson))), 128);
  EXPECT_NE(first, other);
}

TEST(ContentBuilderTest, EncodedMusicDecodesToTheLengthThatWasRendered) {
  const auto style = cb::SongStyle::FromJson(ShortSong());
  const auto pcm = cb::Synth::Render(cb::Composer::Compose(style));
  float peak = 0;
  // Any NaN or infinity stops the test here, before it could spoil the peak. The bounds below then
  // want a mix that is clearly audible yet stays under full scale.
  for (float s : pcm.left) {
    ASSERT_TRUE(std::isfinite(s));
    peak = std::max(peak, std::abs(s));
  }
  EXPECT_GT(peak, 0.5f);
  EXPECT_LT(peak, 1.0f);
  const auto dir = TempDir("mp3");
  const auto file = dir / "song.mp3";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the decoder opens the file.
  std::ofstream(file, std::ios::binary) << cb::Mp3Encoder::Encode(pcm, 128);
  const auto decoded = engine::AudioDecoder::DecodeFile(file);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channels, 2);
  EXPECT_EQ(decoded->frequency, cb::Synth::kSampleRate);
  // The encoder's tag lets the decoder trim its delay and padding: level end times stay true.
  const double frames = static_cast<double>(decoded->pcm.size() / 2);
  // The tolerance is 1152 samples per channel, the length of one MPEG-1 Layer III frame.
  EXPECT_NEAR(frames, static_cast<double>(pcm.Frames()), 1152.0);
  std::filesystem::remove_all(dir);
}

TEST(ContentBuilderTest, ChartsFollowTheBeatGridHeldChordsAndRuns) {
  const auto score = cb::Composer::Compose(cb::SongStyle::FromJson(ShortSong()));
  // Times in whole milliseconds, taken from the score with the same BeatToMs that builds the grid,
  // so notes can be looked up by exact value without any tolerance.
  std::set<int> heldChords, runs, beats;
  for (const auto& e : score.events) {
    if (e.part == cb::Part::Chord && e.length >= 2.0) heldChords.insert(score.BeatToMs(e.beat));
    if (e.run) runs.insert(score.BeatToMs(e.beat));
  }
  // A bar has 16 sixteenths and each is 0.25 beat, which makes 224 grid points for the 14 bars.
  for (int b = 0; b < score.totalBars * 16; ++b) beats.insert(score.BeatToMs(b * 0.25));
  const double beatMs = score.SecondsPerBeat() * 1000.0;
  std::map<cb::ChartLevel, size_t> counts;
  for (auto level : {cb::ChartLevel::Normal, cb::ChartLevel::Hard}) {
    const auto notes = cb::Charter::Chart(score, level);
    counts[level] = notes.size();
    int stars = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
      const auto& n = notes[i];
      EXPECT_TRUE(beats.count(n.time)) << n.time << " is off the sixteenth grid";
      EXPECT_GE(n.time, 2000) << "a note needs 1.5 s to fly in";
      if (i > 0) {
        EXPECT_LE(notes[i - 1].time, n.time);
        const bool bothRuns = runs.count(n.time) && runs.count(notes[i - 1].time);
        // The smallest gap in beats: hard allows half a beat, or a sixteenth when both notes lie
        // in a run, and normal allows twice as much in each case. At 128 BPM a beat is 468.75 ms,
        // so two hard notes in a run may be about 117 ms apart.
        const double minGap =
            level == cb::ChartLevel::Hard ? (bothRuns ? 0.25 : 0.5) : (bothRuns ? 0.5 : 1.0);
        // Both times are whole milliseconds, so their difference can fall a little short of the
        // exact gap; the 2 ms allow for that.
        EXPECT_GE(n.time - notes[i - 1].time, minGap * beatMs - 2) << "notes too close at " << n.time;
      }
      if (n.type == cb::ChartType::MoreHit) {
        EXPECT_TRUE(heldChords.count(n.time)) << "multi-hit without a held chord";
      }
      if (n.moveSpeed > 0) {
        EXPECT_TRUE(runs.count(n.time)) << "sweep outside a run";
      }
      stars += n.type == cb::ChartType::Star;
    }
    // Exactly three per chart, on both difficulties.
    EXPECT_EQ(stars, 3);
  }
  EXPECT_GT(counts[cb::ChartLevel::Hard], counts[cb::ChartLevel::Normal]);
}

TEST(ContentBuilderTest, LevelEntriesLeaveOutTrailingDefaultsAndKeepTypesPlusOne) {
  cb::ChartNote plain;
  plain.time = 1000;
  plain.lane = 3;
  // The fields are time, lane as text and type plus one; everything after the type still has its
  // default and is dropped.
  EXPECT_EQ(plain.ToJson().dump(), R"([1000,"3",1])");
  cb::ChartNote held;
  held.time = 1250;
  held.type = cb::ChartType::MoreHit;
  held.length = 5;
  held.hitInterval = 120;
  // An unset field before the last set one is written as an empty string so that later fields keep
  // their position: here the lane and the field between length 5 and hit interval 120.
  EXPECT_EQ(held.ToJson().dump(), R"([1250,"",4,5,"",120])");
  cb::ChartNote sweep;
  sweep.time = 2000;
  sweep.type = cb::ChartType::Slider;
  sweep.moveSpeed = 1.5;
  // The speed is the seventh field, so three unset ones are written out before it, and it is
  // stored as text with two decimals.
  EXPECT_EQ(sweep.ToJson().dump(), R"([2000,"",3,"","","","1.50"])");
  // The plain note gives 150, the held one 50 for each of its 5 hits and the sweep 50, which makes
  // 450.
  EXPECT_EQ(cb::LevelTotalScore({plain, held, sweep}), 150 + 5 * 50 + 50);
}

TEST(ContentBuilderTest, NamesAreDistinctRepeatableAndLongerThanThreeCharacters) {
  const json syllables = {{"count", 150},
                          {"onsets", {"b", "k", "m", "s", "t", "v"}},
                          {"vowels", {"a", "e", "o", "u"}},
                          {"codas", {"n", "r", "x"}},
                          {"suffixes", {"7", "_x"}}};
  const auto names = cb::NameGenerator::Generate(syllables, 5);
  EXPECT_EQ(names, cb::NameGenerator::Generate(syllables, 5));
  EXPECT_EQ(names.size(), 150u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const auto& n : names) EXPECT_GT(n.size(), 3u);
}

// Mistakes an author can make in the sources, each refused before anything is written.
TEST(ContentBuilderTest, BadSourcesAreRefusedWithAReason) {
  const json weights =
      json::array({json::array({"Calm", 4, 2, 0, 0, "0"}), json::array({"Zigzag", 1, 3, 2, 0, "0"})});
  // Two valid tasks for each of the types 1 to 6, one daily and one achievement, with ids 10, 11,
  // 20, 21 up to 61. With tasks, weights and names in order, a refusal can only come from the
  // songs or the daily list.
  const json tasks = [] {
    json t = json::array();
    for (int type = 1; type <= 6; ++type)
      for (int a = 0; a < 2; ++a)
        t.push_back({{"id", type * 10 + a},
                     {"sec", "Do {0}"},
                     {"taskNum", 1},
                     {"rewardNum", 5},
                     {"isAchievement", a ? "1" : "0"},
                     {"type", type},
                     {"rewardType", 1}});
    return t;
  }();
  json longSong = ShortSong(1);
  // These 56 bars last 105 s at 128 BPM, above the 90 s minimum, so a case built from longSong
  // fails only for its own mistake.
  longSong["form"] = {"intro:8", "verse:16", "build:8", "drop:16", "outro:8"};
  // Gives n records with ids from 100 on, all for the same song.
  auto daily = [](const std::string& song, int n) {
    json d = json::array();
    for (int i = 0; i < n; ++i) d.push_back({{"id", 100 + i}, {"song", song}});
    return d;
  };
  struct Case {
    const char* what;
    json songs;
    json daily;
    // A piece of the expected exception text. Matching it shows that the build stopped for the
    // intended mistake and not for some other one.
    const char* reason;
  };
  json unknownSet = longSong;
  unknownSet["pathHard"] = "Nowhere";
  json slashName = longSong;
  slashName["name"] = "../escape";
  json tooShort = longSong;
  // Six bars are 24 beats, only 11.25 s at 128 BPM.
  tooShort["form"] = {"intro:2", "drop:4"};
  json serverSong = longSong;
  serverSong["where"] = "server";
  // The bad name is paired with a daily song that is not in the catalogue either, so expecting
  // "plain word" also fixes the order: names are checked before the daily list.
  const std::vector<Case> cases = {
      {"unknown weight set", json::array({unknownSet}), daily(longSong["name"], 5), "Nowhere"},
      {"name that leaves its folder", json::array({slashName}), daily("x", 5), "plain word"},
      {"song too short", json::array({tooShort}), daily(longSong["name"], 5), "90 s"},
      {"daily list of downloads only", json::array({serverSong}), daily(longSong["name"], 5),
       "five built-in"},
      {"too few daily songs", json::array({longSong}), daily(longSong["name"], 4), "five built-in"},
      {"daily song outside the catalogue", json::array({longSong}), daily("Elsewhere", 5), "not a song"},
  };
  for (const auto& c : cases) {
    const auto dir = TempDir("bad");
    std::ofstream(dir / "songs.json") << json{{"songs", c.songs}, {"daily", c.daily}}.dump();
    std::ofstream(dir / "pathweights.json") << weights.dump();
    std::ofstream(dir / "tasks.json") << tasks.dump();
    std::ofstream(dir / "names.json") << json{
        {"count", 10},
        {"onsets", {"b"}},
        {"vowels", {"a", "o"}},
        {"codas", {"n", "r"}},
        {"suffixes", {"1", "2", "3"}}}.dump();
    cb::BuildOptions options;
    options.sourceDir = dir;
    options.builtinDir = dir / "builtin";
    options.serverDir = dir / "server";
    try {
      cb::ContentBuilder::Build(options);
      // Records the failure without leaving the loop, so the remaining cases still run and this
      // folder is still removed.
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "server")) << c.what;
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
