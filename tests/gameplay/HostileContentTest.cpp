// Levels, song records and lane-weight sets as a hostile content server or a damaged disk would
// hand them over: each is refused with a reason or played within bounds, never crashes, hangs or
// counts as a win.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/AESUtils.h"
#include "content/ChildProcess.h"
#include "content/ContentLimits.h"
#include "content/GameConfig.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/LevelFileReader.h"
#include "gameplay/NoteData.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = fs::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";

// Builds a record of 17 columns read by position. The numbers under test are quoted text, so a
// case can pass "nan" or "1e30" as easily as "3". An empty speed is read as 1.0, as the clamping
// test below expects.
std::string Record(const std::string& hp = "3", const std::string& endTime = "16500", const std::string& speed = "",
                   const std::string& path = "Fixture", const std::string& startTime = "0") {
  return "[1001, \"Fixture\", \"Tester\", \"normal\", \"\", \"\", \"\", \"" + hp + "\", \"\", \"" + path +
         "\", \"120\", \"" + startTime + "\", \"" + endTime + "\", \"1;2\", \"\", \"\", \"" + speed + "\"]";
}

// Deep(2) gives "[[]]". The text is valid JSON at any depth, so depth alone is what a reader can
// object to; one call per level could use up the stack at 100000.
std::string Deep(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

// Gives each test its own folder, named after the process and the test, and removes it afterwards.
class HostileContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("temposight-hostile-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& text) {
    // Binary mode keeps control bytes and broken UTF-8 exactly as given.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  // Options of a run of `level` with the record `record` and the fixture lane-weight sets.
  LevelDriver::Options Run(const std::string& level, const std::string& record = Record()) {
    // The file names are fixed, so a second call overwrites the first call's files, and options
    // from an earlier call then point at the new content.
    LevelDriver::Options o;
    o.levelFile = Write("level.json", level);
    o.songRecord = Write("record.json", record);
    o.pathWeights = kFixtures / "pathweights.json";
    o.seed = 3;
    return o;
  }

  fs::path dir_;
};

TEST_F(HostileContentTest, UnplayableContentIsRefusedWithItsReason) {
  const std::string level = "[[2000,1,1],[2500,2,1],[3000,3,1]]";
  const std::string envelope = VorniskTools::AESUtils::AESEncrypt(level, GameConfig::aesKey());
  std::string damaged = envelope;
  // Changes one character in the middle, whatever it was: 'A' becomes 'B' and anything else
  // becomes 'A'. Both are valid base64 letters, so the damage lies in the encrypted data and not
  // in the alphabet.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string level;
    std::string record;
    std::string pathWeights;  // empty: the fixture sets
    // Text that must occur in the error, so a case refused for some other reason still fails.
    const char* reason;
  };
  // Each case spoils one input and leaves the others playable, which ties the refusal to that
  // input.
  const Case cases[] = {
      {"garbage", "\x01\x02garbage\xff", Record(), "", "level file"},
      {"truncated", "[[2000,1,1],[2500,2", Record(), "", "level file"},
      {"an object", "{\"notes\":[[2000,1,1]]}", Record(), "", "level file"},
      {"a nested value", "[[2000,[1],1]]", Record(), "", "level file"},
      {"deep nesting", Deep(100000), Record(), "", "level file"},
      {"deep nesting in the envelope", VorniskTools::AESUtils::AESEncrypt(Deep(100000), GameConfig::aesKey()),
       Record(), "", "level file"},
      {"a corrupted envelope", damaged, Record(), "", "level file"},
      {"a wrongly keyed envelope", VorniskTools::AESUtils::AESEncrypt(level, "another key of thirty-two bytes!"),
       Record(), "", "level file"},
      {"invalid UTF-8 in a plain file", "[[2000,\"\xC3\x28\",1]]", Record(), "", "level file"},
      {"invalid UTF-8 in an envelope", VorniskTools::AESUtils::AESEncrypt("[[2000,\"\xC3\x28\",1]]", GameConfig::aesKey()),
       Record(), "", "level file"},
      {"a missing lane-weight set", level, Record("3", "16500", "", "NoSuchSet"), "", "no lane-weight set"},
      {"Speed 0", level, Record("3", "16500", "0"), "", "Speed"},
      {"Speed -1", level, Record("3", "16500", "-1"), "", "Speed"},
      {"Speed NaN", level, Record("3", "16500", "nan"), "", "Speed"},
      {"deep lane weights", level, Record(), Deep(100000), "lane-weight"},
      {"a nested lane weight", level, Record(), "[[\"Fixture\",[3],2,1,0,\"0\"]]", "lane-weight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelDriver::Options o = Run(c.level, c.record);
    if (!c.pathWeights.empty()) o.pathWeights = Write("weights.json", c.pathWeights);
    std::string error;
    const auto result = LevelDriver::PlayHeadless(o, error);
    // The streamed text is evaluated only when the check fails, which is when the result holds a
    // value, so the arrow is not used on an empty one.
    EXPECT_FALSE(result) << result->dump();
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(HostileContentTest, HeadlessBinaryExitsWithStatusTwoAndTheReason) {
  // Run only writes the files here; the binary gets their paths and reads them in its own process.
  const LevelDriver::Options o = Run("[[2000,1,1],[2500,2", Record());
  const ChildResult run =
      RunChild({std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight", "--headless", "--autoplay", "--level-file",
                o.levelFile.string(), "--song-record", o.songRecord.string(), "--path-weights", o.pathWeights.string()},
               {}, true);
  EXPECT_EQ(run.exitCode, 2) << run.out;
  EXPECT_NE(run.out.find("damaged or unreadable"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\"won\":true"), std::string::npos) << run.out;
}

TEST_F(HostileContentTest, RecordNumbersAreClampedToTheirRanges) {
  engine::Engine engine;
  struct Case {
    const char* what;
    std::string record;
    int hp, startTime, endTime;
    float speed, bpm;
  };
  const int maxMs = ContentLimits::kMaxTrackMs;
  // Out-of-range values move to the nearest limit: HP 0 becomes 1, while an EndTime of -5 and a
  // StartTime of -2147483648 both become 0. A Speed of zero or less is not raised but refused when
  // the level is played, as the cases above show.
  const Case cases[] = {
      {"huge HP", Record("2147483647"), ContentLimits::kMaxHP, 0, 16500, 1.0f, 120.0f},
      {"no HP", Record("0"), 1, 0, 16500, 1.0f, 120.0f},
      {"huge EndTime", Record("3", "2147483647"), 3, 0, maxMs, 1.0f, 120.0f},
      {"negative times", Record("3", "-5", "", "Fixture", "-2147483648"), 3, 0, 0, 1.0f, 120.0f},
      {"huge Speed", Record("3", "16500", "1e30"), 3, 0, 16500, ContentLimits::kMaxSpeed, 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SongData song(VorniskTools::JsonText::Parse(c.record));
    EXPECT_EQ(song.HP, c.hp);
    EXPECT_EQ(song.StartTime, c.startTime);
    EXPECT_EQ(song.EndTime, c.endTime);
    // Exact comparison works because each expected float is the limit itself or a value a float
    // holds exactly, such as 1 or 120.
    EXPECT_EQ(song.Speed, c.speed);
    EXPECT_EQ(song.SongBPM, c.bpm);
  }
}

TEST_F(HostileContentTest, NoteAndLaneWeightNumbersAreClampedToTheirRanges) {
  // The fields are text, read by position: the first is the time, the fourth the length, the sixth
  // the hit interval and the seventh the move speed. "1e38" still fits in a float, whose maximum
  // is about 3.4e38, so it is cut to the limit, while "inf" further down is not finite and throws.
  const NoteData multiHit(std::vector<std::string>{"-2147483648", "1", "4", "-2147483648", "", "2147483647", "1e38"});
  EXPECT_EQ(multiHit.Time, 0);
  EXPECT_EQ(multiHit.Length, 0);
  EXPECT_EQ(multiHit.HitInterval, ContentLimits::kMaxHitInterval);
  EXPECT_EQ(multiHit.MoveSpeed, ContentLimits::kMaxMoveSpeed);
  EXPECT_THROW(NoteData(std::vector<std::string>{"0", "1", "1", "", "", "", "inf"}), std::invalid_argument);

  // One bad offset drops the whole set, though the 0 and 1e30 beside it are accepted in the next
  // call.
  const auto sets = LevelFileReader::ReadPathWeights(
      R"([["Big",2147483647,1000000000,-2147483648,3,"0;1e30;-nan"]])");
  EXPECT_TRUE(sets.empty()) << "a NaN offset is refused";
  const auto big = LevelFileReader::ReadPathWeights(R"([["Big",2147483647,1000000000,-2147483648,3,"0;1e30"]])");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].Count0Weight, ContentLimits::kMaxWeight);
  EXPECT_EQ(big[0].Count1Weight, ContentLimits::kMaxWeight);
  EXPECT_EQ(big[0].Count2Weight, INT_MIN) << "zero or less adds nothing; kept as it is";
  EXPECT_EQ(big[0].SingleOffset, (std::vector<float>{0.0f, ContentLimits::kMaxOffset}));
}

TEST_F(HostileContentTest, HugeNumbersPlayWithinBounds) {
  // Hit points and lane weights near INT_MAX used to hang the hearts and allocate gigabytes;
  // lanes and multi-hit lengths at the int limits overflowed.
  const std::string level =
      R"([[2000,"2147483647",1],[2600,"-2147483648",1],[3200,"",1],[3800,1,4,"-2147483648","",100],[4800,2,1]])";
  // The last note is at 4800, so an end at 8000 leaves time for it to pass before the song ends.
  LevelDriver::Options o = Run(level, Record("2147483647", "8000"));
  // Added as they stand these weights make 5294967294, more than an int can hold; each one is cut
  // to kMaxWeight when it is read, before any sum.
  o.pathWeights = Write("weights.json", R"([["Fixture",2147483647,1000000000,2147483647,0,"0"]])");
  std::string error;
  const auto r = LevelDriver::PlayHeadless(o, error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ((*r)["ended_by"], "song_end") << r->dump();
  EXPECT_LE((*r)["score"].get<int>(), 2 * (*r)["total_score"].get<int>()) << r->dump();
  // The level has five entries, and the multi-hit's negative length is cut to 0, so ten leaves
  // ample room for repeats.
  EXPECT_LE((*r)["perfect"].get<int>() + (*r)["cool"].get<int>(), 10) << "a multi-hit note is not hit billions of times";
  // Allows for three lost hit points without fixing which notes the player hits.
  EXPECT_GE((*r)["hp"].get<int>(), ContentLimits::kMaxHP - 3) << "hit points bounded, not two billion";
  EXPECT_LE((*r)["hp"].get<int>(), ContentLimits::kMaxHP);
}

TEST_F(HostileContentTest, NotesOutOfTimeOrderAreSortedSoThePerfectPlayerStaysPerfect) {
  // In time order the notes come at 2000, 2500, 3000, 3500 and 4000. Spawned in the order of the
  // file, the note at 2000 would have to wait behind the one at 3000 and come too late to be hit
  // perfectly.
  LevelDriver::Options o = Run("[[3000,3,1],[2000,1,1],[2500,2,1],[4000,4,1],[3500,1,1]]");
  std::string error;
  const auto r = LevelDriver::PlayHeadless(o, error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ((*r)["perfect"], 5) << r->dump();
  EXPECT_EQ((*r)["cool"], 0) << r->dump();
  EXPECT_EQ((*r)["miss"], 0) << r->dump();
}

}  // namespace

#include "GameplayFixture.h"
#include "engine/audio/AudioClip.h"
#include "gameplay/GlobalColck.h"

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class HostileRunTest : public GameplayFixture {};

TEST_F(HostileRunTest, EndTimeBeyondTheMusicEndsTheRunWithTheMusic) {
  // The song claims the longest end time allowed, so only the clip can bring it down.
  auto song = Song("normal", 3, ContentLimits::kMaxTrackMs);
  levelText = "[]";
  // 2000 samples at 1000 a second on one channel make 2000 ms of silence.
  auto clip = engine::AudioClip::Create("two seconds", 1000, 1, std::vector<float>(2000, 0.0f));
  // Posted directly because Play passes no clip; that is also why `levelText` is set by hand
  // above.
  EventManager<MainSceneEvent, GamePlayList>::PostNotification(MainSceneEvent::GamePlay, nullptr,
                                                               GamePlayList{song, clip, 3});
  // The song is shared by pointer, so the shortened end time shows in the test's own object.
  EXPECT_EQ(song->EndTime, 2000);
  Start();
  int frames = 0;
  // At 60 frames a second the cap is ten seconds of play, so a run that never ends fails the check
  // below instead of hanging the test.
  while (game->IsPlay && frames < 60 * 10) {
    runner.Step();
    ++frames;
  }
  EXPECT_FALSE(game->IsPlay) << "the run ends with its music";
  EXPECT_GE(GlobalColck::GetTrackTime(), 2000);
  // The 100 ms of slack is six frames at 60 a second, since the end is noticed on a frame and not
  // at the exact millisecond.
  EXPECT_LE(GlobalColck::GetTrackTime(), 2100);
}

}  // namespace
