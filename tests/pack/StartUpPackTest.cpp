#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <thread>

#include "PackFixture.h"
#include "StaticFileServer.h"
#include "content/DownloadMgr.h"
#include "content/DownloadTestSupport.h"
#include "content/GameConfig.h"
#include "content/GameStrings.h"
#include "ui/LoadScene.h"
#include "content/NetworkTool.h"
#include "content/SongListRefresh.h"
#include "content/StartUpTestSupport.h"
#include "engine/core/GameObject.h"
#include "base/Analytics.h"

namespace {

ino_t Inode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The built content pack served as a player's device would see it, over three starts.
class StartUpPackTest : public PackFixture {
 protected:
  StartUpPackTest() {
    NetworkTool::Reset();
    engine().scenes().Register("Next", [](engine::Scene&) {});
  }
  ~StartUpPackTest() override {
    engine().scenes().CreateEmptyScene("TearDown");
    StopServer();
    NetworkTool::Reset();
    Analytics::Reset();
    GameConfig::SetContentBaseUrl("");
  }

  void StartServer() {
    server = std::make_unique<content_tool::StaticFileServer>(ServerDir());
    const int port = server->Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    serving = std::thread([this] { server->Run(); });
    GameConfig::SetContentBaseUrl("http://127.0.0.1:" + std::to_string(port));
  }
  void StopServer() {
    if (!server) return;
    server->Stop();
    serving.join();
    server.reset();
  }

  // One start of the program up to the next scene; the version step is given real time.
  void StartOnce() {
    tips.clear();
    NetworkTool::Reset();  // a new process knows nothing of the last one's network
    engine().scenes().CreateEmptyScene("LoadScene");
    auto* scene = engine::GameObject::Create("LoadScene")->AddComponent<LoadScene>();
    scene->nextScene = "Next";
    scene->downloads = &downloads;
    scene->showLoadingPanel = [] {};
    scene->hideLoadingPanel = [] {};
    scene->showTip = [this](const std::string& text, float) { tips.insert(text); };
    const auto settled = [&] { return !scene->WaitsOnNetwork() && NetworkTool::PeekNetworkReachability().has_value(); };
    ASSERT_TRUE(StepFrames(engine(), settled, 6.0, true));
    const auto next = [this] { return engine().scenes().activeScene()->name() == "Next"; };
    ASSERT_TRUE(StepFrames(engine(), next, 4.0, false));
  }

  std::string ServedList() const { return ReadWhole((ServerDir() / "music/conf/SongList_v2.json").string()); }
  std::string ServedDaily() const { return ReadWhole((ServerDir() / "music/conf/DailySongList.json").string()); }

  std::unique_ptr<content_tool::StaticFileServer> server;
  std::thread serving;
  DownloadMgr downloads{FastOptions()};
  std::set<std::string> tips;
};

TEST_F(StartUpPackTest, FirstStartFetchesTheListsTheNextKeepsThemAndOfflineStillHasTheDownloadedSongs) {
  std::set<int> builtIn;
  for (const SongData& song : ReadBuiltinList("GameData/SongList_v2")) builtIn.insert(song.LevelID);
  const std::string list = GameConfig::songlistPatch();
  const std::string daily = GameConfig::dailySongPatch();

  StartServer();
  StartOnce();
  ASSERT_TRUE(UpdateUntil(downloads, [&] { return ReadWhole(list) == ServedList() && ReadWhole(daily) == ServedDaily(); }, 10.0));
  EXPECT_TRUE(tips.empty());
  // The downloaded list is what the catalogue reads, with songs the built-in one lacks.
  DataManager* catalogue = DataManager::Instance();
  const auto onlyOnServer = [&] {
    int count = 0;
    for (const auto& song : catalogue->SongDataList()) count += builtIn.count(song->LevelID) == 0;
    return count;
  };
  ASSERT_GT(onlyOnServer(), 0);

  // Second start: the fingerprints match, nothing is fetched or replaced.
  const ino_t first = Inode(list);
  StartOnce();
  UpdateFrames(downloads, 30);
  EXPECT_EQ(Inode(list), first);
  EXPECT_FALSE(Exists(SongListRefresh::PendingPath(list)));

  // Third start, offline: the tip, and the downloaded songs are still in the catalogue.
  StopServer();
  StartOnce();
  UpdateFrames(downloads, 30);
  EXPECT_EQ(tips.count(GameStrings::checkNetworke), 1u);
  EXPECT_EQ(ReadWhole(list), ServedList());
  catalogue->LoadDataList();
  EXPECT_GT(onlyOnServer(), 0);
}

}  // namespace
