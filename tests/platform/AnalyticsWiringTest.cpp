/*
 * Checks that gameplay and downloads report the right analytics events at the right moment. A
 * recording sink copies each event into the vector of the running fixture, reached through a
 * global pointer. One fixture plays runs on simulated time; the other makes a real request to a
 * loopback server and steps the engine until the callback arrives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "content/ContentFixture.h"
#include "content/FileTool.h"
#include "content/LoopbackContent.h"
#include "gameplay/GameplayFixture.h"
#include "base/Analytics.h"

namespace {

// Points to the running fixture's vector, or is null between tests, when the sink drops events.
std::vector<AnalyticsEvent>* g_events = nullptr;

void Record() {
  Analytics::SetSink([](const AnalyticsEvent& e) {
    if (g_events) g_events->push_back(e);
  });
}

class RunAnalyticsTest : public GameplayFixture {
 protected:
  void SetUp() override {
    GameplayFixture::SetUp();
    g_events = &events;
    Record();
  }
  void TearDown() override {
    // The sink goes first, then the pointer, both while the vector still exists.
    Analytics::Reset();
    g_events = nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name + ":" + e.label);
    return out;
  }
  std::vector<AnalyticsEvent> events;
};

TEST_F(RunAnalyticsTest, ALostRunReportsLevelFailAtOnceAndAWonRunLevelFinishWithTheResults) {
  auto song = Song("normal", 1);
  song->LevelID = 2007;
  Play(song);
  Start();
  LoseHp();
  runner.RunFor(0.1);
  // A lost run may first offer a revive; the fail event comes when the run really ends.
  game->GameFinish(false);
  // Comparing the whole list also shows that Play and Start add no events of their own here.
  EXPECT_EQ(Names(), std::vector<std::string>{"level_fail:2007"});

  // Cleared so that the second run is judged without the first one's failure.
  events.clear();
  song->LevelID = 1003;
  Play(song);
  Start();
  game->GameFinish(true);
  EXPECT_TRUE(events.empty()) << "the finish is reported with the results panel, not before";
  // Steps the run past the wait before the results panel, where the finish event is sent.
  runner.RunFor(3.1);
  EXPECT_EQ(Names(), std::vector<std::string>{"level_finish:1003"});
}

class DownloadAnalyticsTest : public ContentFixture {
 protected:
  DownloadAnalyticsTest() {
    g_events = &events;
    Record();
    content.Start();
  }
  // Members are destroyed after this body, so events is still valid while the sink is detached.
  ~DownloadAnalyticsTest() override {
    Analytics::Reset();
    g_events = nullptr;
  }
  std::vector<AnalyticsEvent> events;
  LoopbackContent content;
};

TEST_F(DownloadAnalyticsTest, AFailedDownloadReportsItsErrorAndUrl) {
  const std::string url = content.Url("/music/level/missing.json");
  int done = 0;
  VorniskTools::FileTool::DownLoadFile(url, GameConfig::songLevelPatch() + "missing.json", [&](bool) { ++done; });
  // Stops as soon as the callback fires, or after 3000 frames (48 s of engine time). The 1 ms
  // sleep gives the transfer real time to progress between frames.
  for (int i = 0; i < 3000 && done == 0; ++i) {
    engine().Frame(0.016);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(done, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "down_fail_message");
  EXPECT_EQ(events[0].label.rfind("error: ", 0), 0u) << events[0].label;
  EXPECT_NE(events[0].label.find("404"), std::string::npos) << events[0].label;
  // " url:" has 5 characters. With a label of 60 and a URL of 40, the substring starts at 15 and
  // runs to the end, so the URL must come last.
  EXPECT_EQ(events[0].label.substr(events[0].label.size() - url.size() - 5), " url:" + url);
}

}  // namespace
