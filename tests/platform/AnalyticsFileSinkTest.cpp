/*
 * Tests the analytics sink that appends events as JSON lines to a file in the data folder. The
 * fixture fixes the wall clock, so timestamps can be compared exactly, and reads the file back by
 * parsing each line. Some tests go through the static Analytics calls with the sink installed;
 * others write to a sink object directly to reach size limits, bad bytes and write failures. The
 * enabled setting and the installed sink are static state, so they are reset after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/ContentFixture.h"
#include "content/GameConfig.h"
#include "engine/time/WallClock.h"
#include "base/Analytics.h"
#include "platform/AnalyticsFileSink.h"

namespace {

class AnalyticsFileSinkTest : public ContentFixture {
 protected:
  AnalyticsFileSinkTest() {
    clock = std::make_shared<engine::ManualWallClock>();
    // These milliseconds are 2026-12-24T00:00:00.250Z. The odd 250 shows that fractions of a
    // second are kept.
    clock->Set(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'798'070'400'250)));
    engine().SetWallClock(clock);
  }
  ~AnalyticsFileSinkTest() override {
    // Both would otherwise outlive this test and affect the next one in the same process.
    Analytics::Reset();
    AnalyticsFileSink::ClearEnabledOverride();
  }
  std::filesystem::path file() const { return dataDir() / AnalyticsFileSink::kFileName; }
  std::vector<nlohmann::json> Lines() const {
    std::vector<nlohmann::json> out;
    const auto text = engine::FileSystem::ReadText(file());
    // No file yet counts as no lines. A line that is not valid JSON makes parse throw and fails
    // the test.
    if (!text) return out;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  std::shared_ptr<engine::ManualWallClock> clock;
};

TEST_F(AnalyticsFileSinkTest, EveryCallFormBecomesOneLineInOrder) {
  AnalyticsFileSink::SetEnabled(true);
  ASSERT_TRUE(AnalyticsFileSink::Install());
  // Start writes no line of its own: seven analytics calls follow Install, but six lines are
  // expected.
  Analytics::Start(GameConfig::analyticsKey_android, "google play");
  Analytics::Event("moregame");
  Analytics::Event("favorite", "12");
  // Moves 00:00:00.250 to 00:01:01.250, so the later lines prove that the time is taken per event
  // and not once at installation.
  clock->Advance(std::chrono::seconds(61));
  Analytics::Event("down_mp3_success", std::map<std::string, std::string>{{"12", "3.5"}});
  Analytics::LevelStart("1012");
  Analytics::LevelFinish("1012");
  Analytics::LevelFail("2012");

  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  // Each call form fills all four fields; an unused label is an empty string and unused attributes
  // an empty object, not missing keys.
  const nlohmann::json expected[] = {
      {{"time", "2026-12-24T00:00:00.250Z"}, {"name", "moregame"}, {"label", ""}, {"attributes", nlohmann::json::object()}},
      {{"time", "2026-12-24T00:00:00.250Z"}, {"name", "favorite"}, {"label", "12"}, {"attributes", nlohmann::json::object()}},
      {{"time", "2026-12-24T00:01:01.250Z"}, {"name", "down_mp3_success"}, {"label", ""}, {"attributes", {{"12", "3.5"}}}},
      {{"time", "2026-12-24T00:01:01.250Z"}, {"name", "level_start"}, {"label", "1012"}, {"attributes", nlohmann::json::object()}},
      {{"time", "2026-12-24T00:01:01.250Z"}, {"name", "level_finish"}, {"label", "1012"}, {"attributes", nlohmann::json::object()}},
      {{"time", "2026-12-24T00:01:01.250Z"}, {"name", "level_fail"}, {"label", "2012"}, {"attributes", nlohmann::json::object()}},
  };
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  const auto text = engine::FileSystem::ReadText(file());
  EXPECT_EQ(text->find(GameConfig::analyticsKey_android), std::string::npos) << "the key is never written";
}

TEST_F(AnalyticsFileSinkTest, TheSettingSwitchesTheFileOff) {
  AnalyticsFileSink::SetEnabled(false);
  EXPECT_FALSE(AnalyticsFileSink::Install());
  Analytics::Event("moregame");
  EXPECT_FALSE(engine::FileSystem::Exists(file()));

  // The override set above has to go before the environment variable can decide.
  AnalyticsFileSink::ClearEnabledOverride();
  setenv(AnalyticsFileSink::kEnvironmentVariable, "off", 1);
  EXPECT_FALSE(AnalyticsFileSink::IsEnabled());
  setenv(AnalyticsFileSink::kEnvironmentVariable, "on", 1);
  EXPECT_TRUE(AnalyticsFileSink::IsEnabled());
  // Removed both to test the default and to leave the environment clean for later tests.
  unsetenv(AnalyticsFileSink::kEnvironmentVariable);
  EXPECT_TRUE(AnalyticsFileSink::IsEnabled()) << "on by default";
}

TEST_F(AnalyticsFileSinkTest, BytesThatAreNotTextAreReplacedAndTheLineStaysJson) {
  AnalyticsFileSink sink(dataDir());
  // The bytes ff and fe never occur in valid UTF-8. The quote and the line break are valid text,
  // but both need escaping: a raw line break would split the record in two.
  ASSERT_TRUE(sink.Write({"down_fail_message", "error: \xff\xfe quote\" url:http://127.0.0.1/a\nb", {}}));
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string label = lines[0]["label"];
  EXPECT_NE(label.find("quote\" url:http://127.0.0.1/a\nb"), std::string::npos);
  EXPECT_EQ(label.find('\xff'), std::string::npos);
}

TEST_F(AnalyticsFileSinkTest, AFullFileMovesAsideAndANewOneStarts) {
  // With a limit of 200 bytes and lines of roughly 80, five events come to about 400, so the file
  // has to roll over at least once.
  AnalyticsFileSink sink(dataDir(), 200);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(sink.Write({"event" + std::to_string(i), "", {}}));
  // Appends to the file name itself; the / operator would make a folder level instead.
  auto older = file();
  older += ".1";
  ASSERT_TRUE(engine::FileSystem::Exists(older));
  // The extra 100 leaves room for one line written past the limit.
  EXPECT_LE(engine::FileSystem::FileSize(file()), 200 + 100);
  const auto lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["name"], "event4");
}

TEST_F(AnalyticsFileSinkTest, AnUnwritableFolderIsReportedNotThrown) {
  // A regular file in the folder's place makes writing fail even for root, which permission bits
  // would not.
  WriteFile(dataDir() / "blocker", "a file where the folder should be");
  AnalyticsFileSink sink(dataDir() / "blocker");
  EXPECT_FALSE(sink.Write({"moregame", "", {}}));
}

}  // namespace
