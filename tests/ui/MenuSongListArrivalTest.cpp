#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/DownLoadPanel.h"
#include "content/DownloadTestServer.h"
#include "content/GameConfig.h"
#include "content/MD5Utils.h"
#include "content/SongListRefresh.h"
#include "ui/MenuFixture.h"
#include "ui/SongItem.h"

namespace {

// A song list that the content server hands over while the menu is already up (the start-up went
// on without it): the menu takes it as it arrives, except under a panel that holds a level.
class MenuSongListArrivalTest : public MenuFixture {
 protected:
  void Start(const std::vector<MenuSong>& builtIn) {
    SetUpMenu(builtIn);
    view = ShowMenu();
    ASSERT_NE(view, nullptr);
    list = view->songListView.Get();
    ASSERT_NE(list, nullptr);
    runner.RunFor(1.0);  // the rows' entry animation
  }

  // The served list in the envelope a downloaded list has, fetched by the refresh the start-up
  // queues (with the published fingerprint).
  void ServeAndRefresh(const std::vector<MenuSong>& served) {
    nlohmann::json records = nlohmann::json::array();
    for (const MenuSong& s : served) {
      records.push_back(Record(1000 + s.id, s, "normal"));
      if (s.endless) records.push_back(Record(4000 + s.id, s, "endless"));
    }
    const std::string body = Encrypt(records.dump());
    server.Put("/music/conf/SongList_v2.json", body);
    SongListRefresh::Queue(DownloadMgr::Instance(), "songlist", server.Url("/music/conf/SongList_v2.json"),
                           GameConfig::songlistPatch(), MD5Utils::GetMD5HashFromString(body));
  }

  // Steps frames while real threads fetch; the limit only guards against a hang.
  bool StepUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      runner.Step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::vector<std::string> RowNames() const {
    std::vector<std::string> names;
    for (const SongDataPtr& song : list->songList) {
      if (song && !song->isAd) names.push_back(song->SongName);
    }
    return names;
  }
  int listArrivals() const { return SongListRefresh::Arrivals(GameConfig::songlistPatch()); }

  DownloadTestServer server;
  MainView* view = nullptr;
  SongListView* list = nullptr;
};

TEST_F(MenuSongListArrivalTest, TheMenuShowsTheServersSongsOnceTheListArrives) {
  Start(Songs(6));
  ASSERT_EQ(RowNames().size(), 6u);
  ServeAndRefresh(Songs(9));
  // Nobody else runs the download manager on the menu: the catalogue delivers its own refresh.
  ASSERT_TRUE(StepUntil([&] { return RowNames().size() == 9u; })) << "the menu never took the arrived list";
  EXPECT_EQ(RowNames().back(), "Track9");
  EXPECT_FALSE(DataManager::Instance()->HasNewerSongList());
  ASSERT_NE(DataManager::Instance()->GetLevelDataByLevelID(1008), nullptr);
  // The new-songs tab is rebuilt from the new catalogue too (song 7 is marked new).
  view->NewSongBtnClick();
  runner.Step();
  const auto fresh = RowNames();
  EXPECT_NE(std::find(fresh.begin(), fresh.end(), "Track7"), fresh.end());
}

TEST_F(MenuSongListArrivalTest, UnderThePanelThatPreparesALevelTheListWaitsUntilItCloses) {
  Start(Songs(6));
  DataManager* data = DataManager::Instance();
  list->ScrollToRow(1);
  SongItem* row = list->ItemForRow(1);
  ASSERT_NE(row, nullptr);
  Press(Child(row->gameObject(), "BtnPlayClick"));
  ASSERT_TRUE(manager->IsActive(UIType::DOWNLOAD));
  const SongDataPtr held = manager->GetPanel<DownLoadPanel>(UIType::DOWNLOAD)->curSong;
  ASSERT_NE(held, nullptr);

  const int before = listArrivals();
  ServeAndRefresh(Songs(9));
  ASSERT_TRUE(StepUntil([&] { return listArrivals() > before || !manager->IsActive(UIType::DOWNLOAD); }));
  ASSERT_TRUE(manager->IsActive(UIType::DOWNLOAD)) << "the panel closed by itself; nothing was held";
  for (int i = 0; i < 5; ++i) runner.Step();
  EXPECT_TRUE(data->HasNewerSongList());
  EXPECT_EQ(RowNames().size(), 6u);
  EXPECT_EQ(data->GetLevelDataByLevelID(held->LevelID), held) << "the held level is still the catalogue's";

  manager->HidePanel(UIType::DOWNLOAD, false);
  runner.Step();
  EXPECT_EQ(RowNames().size(), 9u);
  EXPECT_FALSE(data->HasNewerSongList());
}

}  // namespace
