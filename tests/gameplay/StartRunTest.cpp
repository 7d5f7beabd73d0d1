/*
 * Checks that GameManager::StartRun is one call that either starts a run or refuses the level, by
 * its return value, the panels it opens and what a RunRecorder hears. A table covers good,
 * unreadable and absent levels, and a restart event must bring back the same song and scene index
 * from zero. The last test calls it with no game scene loaded.
 */
#include "GameplayFixture.h"
#include "gameplay/Run.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/RunRequest.h"

namespace {

class StartRunTest : public GameplayFixture {};

TEST_F(StartRunTest, OneCallStartsARunThatEveryListenerHearsAndSaysWhenALevelIsRefused) {
  auto* recorder = engine::GameObject::Create("Recorder")->AddComponent<RunRecorder>();
  struct Case {
    const char* name;
    SongDataPtr song;
    std::string level;
    bool started;
    std::vector<std::string> panels;
  };
  const Case cases[] = {
      {"a playable level", Song("hard", 2), "[[1000,1,1]]", true, {}},
      {"an unreadable level brings the menu back", Song(), "[[1000,\"1\",", false, {"MAIN"}},
      {"a lane-weight set that does not exist", Song("normal", 3, 20000, 1.0f, "Missing"), "[]", false, {"MAIN"}},
      {"an endless level offers its extra hit points", Song("endless", 1), "[]", true, {"GETHP"}},
      {"no level at all", nullptr, "[]", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panels.clear();
    // A marker value: only a start that reached the recorder can turn it to 0.
    recorder->perfect = 7;
    levelText = c.level;
    EXPECT_EQ(GameManager::StartRun(RunRequest{c.song, nullptr, 4, nullptr}), c.started);
    EXPECT_EQ(panels, c.panels);
    if (!c.song) continue;
    // These two checks hold for refused levels as well: the start is heard and the song is kept,
    // and IsCanTouch tells whether play may begin.
    EXPECT_EQ(recorder->perfect, 0) << "the recorder heard the start";
    EXPECT_EQ(game->GetPlayingSong(), c.song);
    EXPECT_EQ(game->IsCanTouch, c.started);
    if (c.started) {
      EXPECT_EQ(game->run().HP, c.song->HP);
      EXPECT_EQ(game->CurrentSceneIndex, 4);
    }
  }
}

TEST_F(StartRunTest, ARestartStartsTheSameLevelAgainThroughTheSameCall) {
  auto* recorder = engine::GameObject::Create("Recorder")->AddComponent<RunRecorder>();
  auto song = Song("normal", 3);
  ASSERT_TRUE(GameManager::StartRun(RunRequest{song, nullptr, 5, nullptr}));
  Start();
  Perfect();
  Perfect();
  EXPECT_EQ(recorder->perfect, 2);
  // The event carries no request, so the song and index 5 must come from what the game kept of the
  // first start.
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::Restart, nullptr);
  EXPECT_EQ(recorder->perfect, 0);
  EXPECT_EQ(game->run().Score, 0);
  EXPECT_EQ(game->GetPlayingSong(), song);
  EXPECT_EQ(game->CurrentSceneIndex, 5);
}

TEST(StartRunWithoutSceneTest, NoGameSceneNoRun) {
  // An engine with no scene loaded has no game to run, and the call must answer false even for a
  // valid song pointer.
  engine::Engine engine;
  auto song = std::make_shared<SongData>();
  EXPECT_FALSE(GameManager::StartRun(RunRequest{song, nullptr, 2, nullptr}));
}

}  // namespace
