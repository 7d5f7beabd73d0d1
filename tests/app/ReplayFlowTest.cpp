/*
 * Runs the game as a child process and checks that a recorded run plays back to the same figures,
 * both from the results panel and from its replay file on the command line. Scripted tests send
 * JSON steps through the fixture, read the dumped states back in order, and then look in the data
 * folder for the replay the session left there. The other tests record with command line options
 * and check refusals by exit code and message, or the drawn frame by counting pixels in a
 * screenshot.
 */
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "gameplay/ReplayFile.h"
#include "gameplay/ReplayLibrary.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kFixtures = std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";
// Nothing listens there: the game starts on its built-in content at once.
const std::string kNoServer = "http://127.0.0.1:1";

// Owns one scratch folder per test. The data folder inside it outlives each child, which is how a
// test finds the recorded runs after the session has ended.
class ReplayFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders. An id can come round again, so leftovers are removed before the folder is made.
    dir = std::filesystem::temp_directory_path() /
          ("temposight-replay-flow-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Plays the steps in one headless game and returns its dumps in script order. A bad exit code is
  // noted without stopping the test, so callers assert the number of dumps before they index them.
  std::vector<Json> Session(const Json& steps) {
    const auto script = dir / "script.json";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the child starts.
    std::ofstream(script) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", script.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", kNoServer});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return script::DumpLines(r.out);
  }

  std::filesystem::path dir;
};

// What a replay must give again, whichever host plays it.
void ExpectSameRun(const Json& a, const Json& b, const std::string& what) {
  // Accuracy and hit errors are not in this list; a test that needs them compares them itself.
  // Both objects must hold each key, since lookup in a const Json does not add a missing one.
  for (const char* key : {"level_id", "won", "ended_by", "score", "max_combo", "perfect", "cool", "miss",
                          "bombs_hit", "stars", "hp", "coins", "track_ms"}) {
    EXPECT_EQ(a[key], b[key]) << what << ": " << key << "\n" << a.dump() << "\n" << b.dump();
  }
}

TEST_F(ReplayFlowTest, ARunWithAPauseAndARevivePlaysBackAlikeInTheGameAndFromItsFile) {
  using namespace script;
  // The first group dumps nothing. The others give, in order: 0 the pause menu, 1 the played run's
  // results, 2 the replay under way, 3 the results after it, 4 the results after leaving a replay
  // half way. Adding or moving a Dump shifts the indexes used below.
  const Json steps = Steps({
      // The first play of a new profile cannot be lost; it comes first.
      {Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("StartBtnClick"), {{"autoplay", "perfect"}},
       WaitFor("GAMEOVER"), Wait(3500),
       // The first run of "Windfall" ends with the theme trial offer, the menu opens under the day's gift.
       Wait(300), Press("CancelClick"), Wait(600),
       Press("CloseClick"), WaitFor("MAIN"), WaitFor("DAILY"), Wait(600), PressIn("CloseClick", "DailyPanel"), Wait(600)},
      // The second song, paused a while after it starts, the sensitivity turned up to its top in the
      // pause menu, and resumed.
      {{{"autoplay", "good"}}, {{"press", "BtnPlayClick"}, {"row", 1}}, Wait(8000), Press("BtnPause"), Wait(1000),
       Dump(), {{"drag", {0, 90, 250, 90}}, {"ms", 300}}, Wait(300), Press("CloseClick"), Wait(2000)},
      // Hands off until the hit points run out; a video buys the revive.
      {{{"autoplay", "off"}}, {{"wait_for", "REVIVE"}, {"timeout_ms", 60000}}, Press("VideoBtnClic"), Wait(30000),
       Press("CloseVideo"), Wait(1500), {{"autoplay", "good"}}, WaitFor("GAMEOVER"), Wait(1000), Dump()},
      // The results offer the run again.
      {Press("WatchReplayClick"), Wait(4000), Dump(), WaitFor("GAMEOVER"), Wait(2000), Dump()},
      // Again, and left half way with the pause button: back to the run's results.
      {Press("WatchReplayClick"), Wait(4000), Press("BtnPause"), WaitFor("GAMEOVER"), Wait(600), Dump()},
  });
  const auto dumps = Session(steps);
  ASSERT_EQ(dumps.size(), 5u);
  EXPECT_EQ(dumps[4]["panels"], Json::array({"GAMEOVER"})) << "the replay was left for its results: " << dumps[4].dump();
  EXPECT_EQ(dumps[4]["level_id"], 1002);
  EXPECT_EQ(dumps[4]["result"], dumps[3]["result"]) << "the last result stands";
  ExpectSameRun(dumps[1]["result"], dumps[4]["result"], "left replay");
  // The replay was stopped early, so a score left over from its partial run would differ from the
  // full run's here.
  EXPECT_EQ(dumps[4]["run"]["score"], dumps[1]["result"]["score"]);
  EXPECT_EQ(dumps[4]["coins"], dumps[1]["coins"]);
  EXPECT_EQ(dumps[4]["stars"], dumps[1]["stars"]);
  EXPECT_EQ(dumps[0]["panels"], Json::array({"SETTING"})) << "the pause menu was open";
  const Json& played = dumps[1]["result"];
  ASSERT_EQ(played["level_id"], 1002) << played.dump();
  EXPECT_TRUE(dumps[2]["panels"].empty()) << "the replay plays with no panel over it: " << dumps[2].dump();
  EXPECT_EQ(dumps[2]["level_id"], 1002);
  const Json& watched = dumps[3]["result"];
  ExpectSameRun(played, watched, "Watch replay");
  // Accuracy from the run's own judgements, a Cool counting half; the replay judged alike.
  const double perfect = played["perfect"], cool = played["cool"], miss = played["miss"];
  // Misses are needed for the accuracy checks to mean something: with at least one, the figure
  // must fall below 1.
  ASSERT_GT(miss, 0.0) << "hands off until the hit points ran out";
  ASSERT_TRUE(played["accuracy"].is_number()) << played.dump();
  // For example, 6 perfect, 2 cool and 2 miss give (6 + 1) / 10 = 0.7.
  EXPECT_DOUBLE_EQ(played["accuracy"].get<double>(), (perfect + 0.5 * cool) / (perfect + cool + miss));
  EXPECT_LT(played["accuracy"].get<double>(), 1.0);
  EXPECT_EQ(watched["accuracy"], played["accuracy"]);
  // Every contact met again at the same moment of its note.
  ASSERT_FALSE(played["hit_errors_ms"].empty()) << played.dump();
  // Two empty lists would also compare equal, which is why the list is first asserted to hold
  // something.
  EXPECT_EQ(watched["hit_errors_ms"], played["hit_errors_ms"]);
  EXPECT_EQ(dumps[3]["coins"], dumps[1]["coins"]) << "a replay earns nothing again";
  EXPECT_EQ(dumps[3]["panels"], Json::array({"GAMEOVER"})) << "and asks for nothing (no rating, no offer)";
  EXPECT_EQ(dumps[3]["stars"], dumps[1]["stars"]);

  const auto runs = ReplayLibrary::Runs(dir / "data");
  ASSERT_EQ(runs.size(), 2u) << "both runs were kept, the replay was not recorded";
  std::string error;
  // The last entry is taken to be the second song's run. Were the order different, the event
  // counts and the comparison with the played result below would not fit.
  const auto replay = ReplayFile::Read(runs.back(), error);
  ASSERT_TRUE(replay) << error;
  int pauses = 0, resumes = 0, revives = 0, sensitivities = 0;
  for (const ReplayEvent& e : replay->events) {
    // Each comparison adds 0 or 1. Revive and sensitivity events count just when their x is
    // exactly 1, so a sensitivity event with a lower value on the way to the top would not disturb
    // the expected count.
    pauses += e.kind == ReplayEvent::Kind::Pause;
    resumes += e.kind == ReplayEvent::Kind::Resume;
    revives += e.kind == ReplayEvent::Kind::Revive && e.x == 1.0f;
    sensitivities += e.kind == ReplayEvent::Kind::Sensitivity && e.x == 1.0f;
  }
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(resumes, 1);
  EXPECT_EQ(revives, 1);
  EXPECT_EQ(replay->sensitivity, 0.0f) << "the run started at the default sensitivity";
  EXPECT_EQ(sensitivities, 1) << "the change in the pause menu is on the tape";

  const ChildResult fromFile =
      RunChild({kGame, "--replay", runs.back().string(), "--headless", "--data-dir", (dir / "data").string()});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.out;
  // The child's whole output is parsed as one JSON value, so any other text in it would make the
  // parse throw. The exit code is asserted first to show the output instead.
  ExpectSameRun(played, Json::parse(fromFile.out), "--replay");
}

// The playback gets neither the script nor the autoplay setting, so the steering has to come from
// the file.
TEST_F(ReplayFlowTest, AimingWithTheKeysIsRecordedLikeAFinger) {
  using namespace script;
  const auto dumps = Session(Steps({{Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("StartBtnClick"),
                                     {{"autoplay", "good"}, {"hands", "keys"}}, WaitFor("GAMEOVER"), Wait(1000),
                                     Dump()}}));
  ASSERT_EQ(dumps.size(), 1u);
  const Json& played = dumps[0]["result"];
  ASSERT_TRUE(played["won"].get<bool>()) << played.dump();
  const auto runs = ReplayLibrary::Runs(dir / "data");
  ASSERT_EQ(runs.size(), 1u);
  const ChildResult fromFile = RunChild({kGame, "--replay", runs[0].string(), "--headless"});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.out;
  ExpectSameRun(played, Json::parse(fromFile.out), "--replay of a run steered by keys");
}

TEST_F(ReplayFlowTest, TheCommandRefusesAChangedLevelAndADamagedFile) {
  // A copy, because the level is edited further down and the fixture must stay as it is for other
  // tests.
  std::filesystem::copy_file(kFixtures / "all_types.json", dir / "level.json");
  // A replay reads the files it names only from the data folder or from beside it.
  std::filesystem::copy_file(kFixtures / "pathweights.json", dir / "pathweights.json");
  const auto replay = dir / "run.replay";
  const ChildResult played = RunChild({kGame, "--headless", "--autoplay", "--level-file", (dir / "level.json").string(),
                                       "--song-record", (kFixtures / "song_normal.json").string(), "--path-weights",
                                       (dir / "pathweights.json").string(), "--player", "good",
                                       "--save-replay", replay.string()});
  ASSERT_EQ(played.exitCode, 0);
  const ChildResult again = RunChild({kGame, "--replay", replay.string(), "--headless"});
  ASSERT_EQ(again.exitCode, 0) << again.out;
  // Stricter than ExpectSameRun: member order and number formatting count too.
  EXPECT_EQ(again.out, played.out) << "the same result JSON, byte for byte";

  // The lambda's stream is closed on return, before the same file is opened for writing. The
  // optional is always filled, so dereferencing it is valid.
  std::string text = *std::optional<std::string>([&] {
    std::ifstream in(dir / "level.json");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }());
  // A space after the bracket that opens an array turns [1,2] into [ 1,2]: the same JSON value in
  // different bytes. The refusal therefore has to come from the file's text, not from what it
  // parses to.
  text.insert(text.find('[') + 1, " ");
  std::ofstream(dir / "level.json") << text;
  const ChildResult changed = RunChild({kGame, "--replay", replay.string(), "--headless"}, {}, true);
  EXPECT_EQ(changed.exitCode, 2);
  EXPECT_NE(changed.out.find("has changed since this replay was recorded"), std::string::npos) << changed.out;
  EXPECT_EQ(changed.out.find("\"score\""), std::string::npos) << "nothing was played";

  // An empty file, JSON cut off after its first member, and 65536 bytes of 0xff must all end in
  // the same message and exit code.
  for (const std::string& damage : {std::string(), std::string("{\"format\":1"), std::string(1 << 16, '\xff')}) {
    std::ofstream(dir / "bad.replay", std::ios::binary | std::ios::trunc) << damage;
    const ChildResult bad = RunChild({kGame, "--replay", (dir / "bad.replay").string(), "--headless"}, {}, true);
    EXPECT_EQ(bad.exitCode, 2) << damage.size();
    EXPECT_NE(bad.out.find("replay refused: damaged replay file"), std::string::npos) << bad.out;
  }
}

// Pixels of the banner's purple around where it sits (canvas y 392) in a 180 x 320 frame.
int BannerPixels(const std::filesystem::path& png) {
  int w = 0, h = 0, n = 0;
  // The final 3 asks for three bytes per pixel whatever the PNG holds, which the offset arithmetic
  // below relies on; n receives the file's own channel count and is not used.
  unsigned char* data = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  // An unreadable screenshot gives -1, which fails both the check for more than 100 and the check
  // for exactly 0.
  if (!data) return -1;
  int count = 0;
  // The box is 57 by 15, or 855 pixels, centred on x 90, the middle of the frame. It is not
  // checked against w and h, so the image must be at least 119 by 70.
  for (int y = 55; y <= 69; ++y) {
    for (int x = 62; x <= 118; ++x) {
      const unsigned char* p = data + (y * w + x) * 3;
      // Bytes are red, green, blue and the limits are exclusive: (160, 90, 230) counts, while
      // white fails on green and (220, 90, 230) on red.
      if (p[2] > 200 && p[1] < 130 && p[0] > 120 && p[0] < 200) ++count;
    }
  }
  stbi_image_free(data);
  return count;
}

TEST_F(ReplayFlowTest, TheWindowShowsTheBannerOnlyWhileAReplayPlays) {
  const auto replay = dir / "run.replay";
  for (const char* name : {"all_types.json", "pathweights.json"}) std::filesystem::copy_file(kFixtures / name, dir / name);
  const std::vector<std::string> level = {"--level-file", (dir / "all_types.json").string(), "--song-record",
                                          (kFixtures / "song_normal.json").string(), "--path-weights",
                                          (dir / "pathweights.json").string()};
  std::vector<std::string> record = {kGame, "--headless", "--autoplay", "--save-replay", replay.string()};
  record.insert(record.end(), level.begin(), level.end());
  ASSERT_EQ(RunChild(record).exitCode, 0);
  // The list ends with an option still waiting for its value, so it must be appended last, with
  // the image path pushed right after it.
  const std::vector<std::string> window = {"--window", "180x320", "--screenshot-at", "2500", "--screenshot"};
  // Environment settings that let SDL open its window without a display and OpenAL Soft run
  // without a sound device.
  const std::vector<std::string> offscreen = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"};

  // No level options here, unlike the play command below: the replay names its files itself.
  std::vector<std::string> watch = {kGame, "--replay", replay.string(), "--data-dir", (dir / "data").string()};
  watch.insert(watch.end(), window.begin(), window.end());
  watch.push_back((dir / "replay.png").string());
  ASSERT_EQ(RunChild(watch, offscreen).exitCode, 0);
  std::vector<std::string> play = {kGame, "--autoplay", "--data-dir", (dir / "data").string()};
  play.insert(play.end(), level.begin(), level.end());
  play.insert(play.end(), window.begin(), window.end());
  play.push_back((dir / "play.png").string());
  ASSERT_EQ(RunChild(play, offscreen).exitCode, 0);

  EXPECT_GT(BannerPixels(dir / "replay.png"), 100);
  EXPECT_EQ(BannerPixels(dir / "play.png"), 0);
}

}  // namespace
