/*
 * Drives the main menu through simulated pointer presses and checks what the player would see and
 * hear: sprites, texts, red dots, tips, the open panel and the menu music. A test first writes the
 * files it needs, such as clips, covers or a catalogue, then calls Start, which builds the menu
 * and fills the view and list pointers that the helpers use. Presses go by handler name to an
 * object's centre on screen, with a frame stepped after press and release. Time runs on the
 * fixture's runner, except where a test waits for a real download on the wall clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "ui/DownLoadPanel.h"
#include "content/NetworkTool.h"
#include "content/DownloadTestServer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Resources.h"
#include "engine/render/Texture.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/RankPanel.h"
#include "base/Analytics.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "engine/render/HostilePictures.h"
#include "ui/MenuFixture.h"
#include "ui/SongItem.h"
#include "ui/TipPanel.h"

namespace {

// A silent mono clip of `ms` milliseconds.
std::string Wav(int ms) {
  const uint32_t rate = 8000;
  // Divides down to whole samples before doubling for 16 bits, so the size is always even. 1000 ms
  // gives 8000 samples and 16000 bytes. The product is 32-bit and would wrap above 536870 ms, far
  // beyond the clips used here.
  const uint32_t data = static_cast<uint32_t>(ms) * rate / 1000 * 2;
  std::string out;
  // RIFF numbers are little-endian, so the lowest byte goes out first whatever the host's byte
  // order.
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data chunk's header make 36, plus the samples. One second gives 16036.
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  // Format 1 is plain PCM, followed by one channel. The rate, bytes per second, bytes per frame
  // and bits per sample that follow must agree with each other: 8000, 16000, 2 and 16.
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(data);
  // Zero is the middle of signed 16-bit samples, hence silence.
  out.append(data, '\0');
  return out;
}

// Returns the bytes of a one-colour PNG. The writer works on a file, so the picture goes through
// the temp directory and is read back; the process id in its name keeps test processes running
// side by side from overwriting each other. If the file cannot be read back the result is an empty
// string, and a failed write marks the test failed without stopping it.
std::string Png(int width, int height) {
  const auto file = std::filesystem::temp_directory_path() / ("temposight-cover-" + std::to_string(getpid()) + ".png");
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 200);
  EXPECT_TRUE(engine::Screenshot::WritePng(file, rgba, width, height));
  std::string bytes = engine::FileSystem::ReadText(file).value_or("");
  std::filesystem::remove(file);
  return bytes;
}

// Adds to the menu fixture a record of the analytics events and short ways to press buttons and
// read tips.
class MainViewTest : public MenuFixture {
 protected:
  void SetUp() override {
    // The sink is global and captures this fixture, so TearDown has to reset it before the fixture
    // is destroyed.
    Analytics::SetSink([this](const AnalyticsEvent& e) { events.push_back(e); });
  }
  void TearDown() override {
    // A probe set by one test would otherwise answer for the network in the next.
    NetworkTool::Reset();
    Analytics::Reset();
    MenuFixture::TearDown();
  }
  // Anything the menu should find when it opens has to be written before this call. The assertion
  // leaves only this helper, not the test that called it, so after a failure the test goes on with
  // a null view.
  void Start(std::vector<MenuSong> songs = Songs(40)) {
    SetUpMenu(songs);
    view = ShowMenu();
    ASSERT_NE(view, nullptr);
    list = view->songListView.Get();
    runner.RunFor(1.0);  // the rows' entry animation
  }
  // Steps frames on the wall clock, for work that real threads do.
  bool StepUntilWall(const std::function<bool()>& done, double seconds) {
    // The condition is checked after each frame, and false means the time ran out. The short sleep
    // leaves the worker threads time to run between frames.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      runner.Step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Finds the first object of that name, depth first from the menu's root, or null. A name that
  // occurs on both the card and the rows, such as PlayMusic, gives whichever comes first in the
  // hierarchy; use PressOnRow to reach a certain row.
  engine::GameObject* Button(const std::string& handler) { return Child(view->gameObject(), handler); }
  void PressHandler(const std::string& handler) { Press(Button(handler)); }
  void PressOnRow(int row, const std::string& handler) {
    // Scrolling comes first because the press lands at a screen position, so the row must be in
    // view. Rows count from 0, so song 8 is row 7.
    list->ScrollToRow(row);
    SongItem* item = list->ItemForRow(row);
    ASSERT_NE(item, nullptr);
    Press(Child(item->gameObject(), handler));
  }
  // Gives an empty string when no tip is active, which is how the tests check that a tip has gone.
  std::string TipText() {
    if (!manager->IsActive(UIType::TIP)) return "";
    return manager->GetPanel<TipPanel>(UIType::TIP)->tipText.Get()->text();
  }
  bool HasEvent(const std::string& name, const std::string& label) const {
    // Searches everything recorded since SetUp, so a match does not tell which press caused it.
    for (const AnalyticsEvent& e : events) {
      if (e.name == name && e.label == label) return true;
    }
    return false;
  }
  engine::AudioSource* Bgm() { return AudioManager::Instance()->BGM; }

  std::vector<AnalyticsEvent> events;
  // Both stay null until Start has shown the menu.
  MainView* view = nullptr;
  SongListView* list = nullptr;
};

// At most one preview sounds at a time, and the menu music stays paused while any is playing. The
// two clips carry the names that Songs gives to songs 1 and 2, and they are written before the
// menu opens.
TEST_F(MainViewTest, ARowPreviewStopsTheCardAndOtherRowsAndTheMenuMusicPausesUntilItEnds) {
  // Short previews of the first two songs; song 8 has none.
  WriteBinary(resourceDir() / "Songs/Windfall.wav", Wav(1000));
  WriteBinary(resourceDir() / "Songs/Emberline.wav", Wav(1000));
  Start();
  ASSERT_NE(Bgm(), nullptr);
  EXPECT_TRUE(Bgm()->isPlaying());
  SongItem* first = list->ItemForRow(0);
  SongItem* second = list->ItemForRow(1);

  Press(view->btnListenPlay.Get()->gameObject());
  EXPECT_TRUE(view->isPlay);
  EXPECT_TRUE(Bgm()->isPaused());
  EXPECT_EQ(view->listenBtnSp.Get()->sprite(), "icon_listen_playing");

  PressOnRow(0, "PlayMusic");
  EXPECT_FALSE(view->isPlay) << "the card's preview stops";
  EXPECT_EQ(view->listenBtnSp.Get()->sprite(), "icon_listen");
  EXPECT_TRUE(first->isPlay);
  EXPECT_TRUE(Bgm()->isPaused());
  // Ten frames at 60 per second are a sixth of a second, enough to turn the cover by more than one
  // degree. The negative angle also fixes the direction.
  runner.Step(10);
  EXPECT_LT(first->songPic.Get()->transform()->localEulerAngles().z, -1.0f) << "a previewing cover turns";

  PressOnRow(1, "PlayMusic");
  EXPECT_FALSE(first->isPlay) << "another row's preview stops";
  EXPECT_TRUE(second->isPlay);
  EXPECT_TRUE(Bgm()->isPaused());

  // Pressed again: stops, and the menu music comes back.
  PressOnRow(1, "PlayMusic");
  EXPECT_FALSE(second->isPlay);
  EXPECT_TRUE(Bgm()->isPlaying());

  // A preview that plays to its end gives the music back by itself.
  PressOnRow(0, "PlayMusic");
  EXPECT_TRUE(Bgm()->isPaused());
  // Slightly longer than the 1000 ms clip, so it ends without a press.
  runner.RunFor(1.2);
  EXPECT_FALSE(first->isPlay);
  EXPECT_TRUE(Bgm()->isPlaying());
  EXPECT_EQ(first->listenBtnSp.Get()->sprite(), "icon_listen");

  // Without a clip the preview stays idle and the music plays on.
  PressOnRow(7, "PlayMusic");
  EXPECT_FALSE(list->ItemForRow(7)->isPlay);
  EXPECT_TRUE(Bgm()->isPlaying());

  // Hiding the menu stops every preview and pauses the music.
  PressOnRow(0, "PlayMusic");
  manager->HidePanel(UIType::MAIN, false);
  EXPECT_FALSE(first->isPlay);
  EXPECT_TRUE(Bgm()->isPaused());
}

// The cases sit on both sides of the limit: 29 stars lock the button even when online, while 30
// unlock its look even when offline and only the press reports the network.
TEST_F(MainViewTest, BattleNeedsThirtyStarsAndTheNetwork) {
  Start();
  struct Case {
    int stars;
    bool online;
    const char* look;
    const char* icon;
  };
  for (const Case& c : {Case{29, true, "btn_grey", "icon_lock"}, Case{30, false, "btn_red", "icon_battle"},
                        Case{30, true, "btn_red", "icon_battle"}}) {
    // The flag is copied into the probe, which stays installed after the loop and its cases are
    // gone.
    NetworkTool::SetProbe([online = c.online] { return online; });
    PlayerLocalData::SetPlayerStar(c.stars);
    // The button's look is checked after the menu is shown anew, once the new star count is in
    // place.
    manager->HidePanel(UIType::MAIN, false);
    manager->ShowPanel(UIType::MAIN, false);
    engine::GameObject* battle = Button("BattleBtnClick");
    EXPECT_EQ(battle->GetComponent<engine::Image>()->sprite(), c.look);
    EXPECT_EQ(view->onlineBtnIcon.Get()->sprite(), c.icon);
    Press(battle);
    if (c.stars < 30) {
      EXPECT_EQ(TipText(), "Get 30 stars to unlock!");
      runner.RunFor(2.5);
      EXPECT_EQ(TipText(), "Get 30 stars to unlock!") << "shown for 3 s";
      // 3.5 s in all, past the 3 s of the tip, so the next case starts without it.
      runner.RunFor(1.0);
      EXPECT_EQ(TipText(), "");
    } else if (!c.online) {
      EXPECT_EQ(TipText(), "Please check your network!");
      runner.RunFor(3.5);
      EXPECT_EQ(TipText(), "Please check your network!") << "shown for 4 s";
      runner.RunFor(1.0);
    } else if (!engine::Resources::HasPrefab(UIManager::uiPath + "MatchPanel")) {
      EXPECT_EQ(TipText(), MainView::kComingSoon);
    } else {
      EXPECT_TRUE(manager->IsActive(UIType::MATCH)) << "the match screen replaces the menu";
      EXPECT_FALSE(manager->IsActive(UIType::MAIN));
    }
  }
}

TEST_F(MainViewTest, TheNewTabsRedDotClearsUntilTheNumberOfNewSongsChanges) {
  Start();  // songs 7, 14, 21, 28 and 35 are new
  EXPECT_TRUE(view->newSP.Get()->activeSelf());
  PressHandler("NewSongBtnClick");
  EXPECT_FALSE(view->newSP.Get()->activeSelf());
  // Opening the tab stores the number of new songs seen. The dot returns when the catalogue's
  // number differs from it, here 6 against 5.
  EXPECT_EQ(PlayerLocalData::GetNewSongNum(), 5);
  EXPECT_EQ(view->curSongType, SongListView::kNew);
  EXPECT_EQ(list->listCount, 5);
  manager->HidePanel(UIType::MAIN, false);
  manager->ShowPanel(UIType::MAIN, false);
  EXPECT_FALSE(view->newSP.Get()->activeSelf()) << "stays cleared on the next show";

  // A new catalogue with a sixth new song.
  std::vector<MenuSong> songs = Songs(40);
  songs[0].fresh = true;
  WriteCatalogue(songs);
  // The manager keeps the catalogue it loaded, so it is destroyed at once and the next Instance
  // call builds one that reads the new file.
  engine::Engine::Get().world().DestroyImmediate(DataManager::Instance()->gameObject());
  DataManager::Instance();
  manager->HidePanel(UIType::MAIN, false);
  manager->ShowPanel(UIType::MAIN, false);
  EXPECT_TRUE(view->newSP.Get()->activeSelf());
  PressHandler("AllSongBtnClick");
  EXPECT_TRUE(view->newSP.Get()->activeSelf()) << "only the New tab clears it";
}

TEST_F(MainViewTest, TheShopsRedDotClearsForGoodWhenTheThemesOpen) {
  Start();
  ASSERT_TRUE(PlayerLocalData::ShowShopRed());
  EXPECT_TRUE(view->shopRedSP.Get()->activeSelf());
  PressHandler("ShopBtnClick");
  EXPECT_TRUE(manager->IsActive(UIType::THEME_MAIN));
  EXPECT_FALSE(PlayerLocalData::ShowShopRed());
  EXPECT_FALSE(view->shopRedSP.Get()->activeSelf());
  manager->HideAllPanel(false);
  manager->ShowPanel(UIType::MAIN, false);
  EXPECT_FALSE(view->shopRedSP.Get()->activeSelf()) << "stays cleared on the next show";
}

// Songs 8 to 13 are used because the first six have built-in covers. The 8 x 32 and 32 x 8
// pictures show that each side is checked by itself, not just the area.
TEST_F(MainViewTest, ABrokenCoverFileIsDeletedAndTheDefaultCoverShown) {
  struct Case {
    int songId;
    std::string bytes;
    bool good;
  };
  const std::vector<Case> cases = {
      {8, "not a picture", false},
      {9, Png(8, 8), false},
      {10, Png(8, 32), false},
      {11, Png(32, 8), false},
      {12, Png(32, 32), true},
      // A valid picture past the pixel limit, refused from its header before decoding.
      {13, hostile::BlankPng(4097, 4096), false},
  };
  for (const Case& c : cases) WriteBinary(SongItem::CoverFilePath(c.songId), c.bytes);
  Start();
  for (const Case& c : cases) {
    // Row numbers are one below the song ids; ShowsSong confirms the match before the cover is
    // judged.
    list->ScrollToRow(c.songId - 1);
    runner.Step(2);
    SongItem* row = list->ItemForRow(c.songId - 1);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->ShowsSong(c.songId));
    EXPECT_EQ(std::filesystem::exists(SongItem::CoverFilePath(c.songId)), c.good) << "song " << c.songId;
    if (c.good) {
      EXPECT_TRUE(row->songPic.Get()->sprite().empty()) << "shows the file's picture";
      // The width of 32 proves that the texture came from the file written above.
      EXPECT_EQ(row->songPic.Get()->texture(1.0f)->width(), 32);
    } else {
      EXPECT_EQ(row->songPic.Get()->sprite(), "cover_default") << "song " << c.songId;
    }
  }
  // Built-in covers win over files.
  list->ScrollToRow(0);
  EXPECT_EQ(list->ItemForRow(0)->songPic.Get()->sprite(), "Pictures/1");
}

TEST_F(MainViewTest, TheCardShowsADownloadedCoverAndDropsABrokenOne) {
  WriteBinary(SongItem::CoverFilePath(8), Png(40, 40));
  WriteBinary(SongItem::CoverFilePath(9), Png(8, 8));
  // The index counts from 0, so 7 selects song 8.
  PlayerLocalData::SetPlayingSongIdx(7);
  Start();
  ASSERT_EQ(view->nextSongData->SongID, 8);
  EXPECT_TRUE(view->curSongPic.Get()->sprite().empty());
  EXPECT_EQ(view->curSongPic.Get()->texture(1.0f)->width(), 40);
  EXPECT_EQ(view->curSongNameText.Get()->text(), "Track8");

  PlayerLocalData::SetPlayingSongIdx(8);
  manager->HidePanel(UIType::MAIN, false);
  manager->ShowPanel(UIType::MAIN, false);
  ASSERT_EQ(view->nextSongData->SongID, 9);
  EXPECT_EQ(view->curSongPic.Get()->sprite(), "cover_default");
  EXPECT_FALSE(std::filesystem::exists(SongItem::CoverFilePath(9)));
}

TEST_F(MainViewTest, AMissingCoverIsDownloadedOnceAndShownWhenItArrives) {
  DownloadTestServer server;
  server.Put("/img/9.png", Png(24, 24));
  std::vector<MenuSong> songs = Songs(12);
  // Entry 8 is song 9, which has no cover file yet and so shows the default first.
  songs[8].imgUrl = server.Url("/img/9.png");
  Start(songs);
  list->ScrollToRow(8);
  SongItem* row = list->ItemForRow(8);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->songPic.Get()->sprite(), "cover_default");
  // Scrolling away and back while it downloads asks for it only once.
  list->ScrollToRow(0);
  list->ScrollToRow(8);
  ASSERT_TRUE(StepUntilWall(
      [&] {
        // The row is looked up again at every check, since list items may be rebound or absent
        // between frames.
        SongItem* r = list->ItemForRow(8);
        return r && r->songPic.Get()->sprite().empty();
      },
      10.0));
  EXPECT_TRUE(std::filesystem::exists(SongItem::CoverFilePath(9)));
  EXPECT_EQ(server.Count("GET"), 1);
}

TEST_F(MainViewTest, EveryButtonIsNamedAfterItsHandlerAndTheLaterScreensSaySoInATip) {
  Start();
  for (const char* handler : {"PlayGameBtnClick", "NewSongBtnClick", "AllSongBtnClick", "HotSongBtnClick", "FavSongBtnClick",
                              "AvatarBtnClick", "CoinBtnClick", "MoreGameBtnClick", "SetBtnClick", "CoinVideoBtnClick",
                              "ShopBtnClick", "TaskBtnClick", "BattleBtnClick", "DailySongBtnClick", "PlayMusic"}) {
    engine::GameObject* button = Button(handler);
    ASSERT_NE(button, nullptr) << handler;
    EXPECT_NE(button->GetComponent<engine::Button>(), nullptr) << handler;
  }
  for (const char* handler : {"BtnPlayClick", "BtnFavClick", "BtnRankClick", "PlayMusic"}) {
    EXPECT_NE(Child(list->ItemForRow(0)->gameObject(), handler), nullptr) << handler;
  }

  struct Later {
    const char* handler;
    UIType panel;
  };
  const Later later[] = {{"SetBtnClick", UIType::SETTING},     {"TaskBtnClick", UIType::TASK},
                         {"MoreGameBtnClick", UIType::MOREGAME}, {"ShopBtnClick", UIType::THEME_MAIN},
                         {"DailySongBtnClick", UIType::CHALLENGE}, {"CoinBtnClick", UIType::COINSHOP}};
  for (const Later& l : later) {
    manager->HideAllPanel(false);
    manager->ShowPanel(UIType::MAIN, false);
    PressHandler(l.handler);
    // The panel's enum value indexes the asset names, so both must keep the same order. Where the
    // prefab does not exist, the button has to show the coming-soon tip instead.
    const std::string asset = UITypes::AssetNames()[static_cast<size_t>(l.panel)];
    if (engine::Resources::HasPrefab(UIManager::uiPath + asset)) {
      EXPECT_TRUE(manager->IsActive(l.panel)) << l.handler;
    } else {
      EXPECT_EQ(TipText(), MainView::kComingSoon) << l.handler;
    }
  }
  EXPECT_TRUE(HasEvent("moregame", ""));

  manager->HideAllPanel(false);
  manager->ShowPanel(UIType::MAIN, false);
  // Taken before the press, so the board is compared with the song the row showed at that moment.
  const SongDataPtr firstRow = list->ItemForRow(0)->curSong;
  PressOnRow(0, "BtnRankClick");
  if (!engine::Resources::HasPrefab(UIManager::uiPath + "RankPanel")) {
    EXPECT_EQ(TipText(), MainView::kComingSoon);
  } else {
    EXPECT_TRUE(manager->IsActive(UIType::RANK));
    auto* board = manager->GetPanel<RankPanel>(UIType::RANK);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->curSong, firstRow) << "the row's song opens its board";
  }
}

TEST_F(MainViewTest, TheVideoCoinButtonWithoutAReadyVideoSaysTheAdIsLoading) {
  Start();
  // Remembered so that the failed press can be shown to pay nothing.
  const int coins = PlayerLocalData::Coin();
  PressHandler("CoinVideoBtnClick");
  EXPECT_EQ(TipText(), "Ad is loading...");
  EXPECT_TRUE(HasEvent("click_video_fail", "video_get_coin_main"));
  EXPECT_EQ(PlayerLocalData::Coin(), coins);
  EXPECT_EQ(view->videoAddCoinText.Get()->text(), "+80");
  runner.RunFor(1.2);
  EXPECT_EQ(TipText(), "Ad is loading...");
  runner.RunFor(0.8);  // 1.5 s, and the fade
  EXPECT_EQ(TipText(), "");
}

TEST_F(MainViewTest, CoinsAndStarsShowWithThousandsSeparators) {
  Start();
  PlayerLocalData::SetCoin(1234567);
  PlayerLocalData::SetPlayerStar(1234);
  // Posted once after both values are set; the coin and star labels are both read after this one
  // event.
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, nullptr);
  EXPECT_EQ(view->coinText.Get()->text(), "1,234,567");
  EXPECT_EQ(view->starText.Get()->text(), "1,234");
}

TEST_F(MainViewTest, PlayButtonsOpenTheDownloadPanelWithTheirLevel) {
  Start();
  DataManager* data = DataManager::Instance();
  // Level ids are 1000 plus the song id for normal and 4000 plus it for endless, so row 1, song 2,
  // has levels 1002 and 4002. Three stars on the first make the row's button play the second.
  SongData::SetLevelStar(*data->GetLevelDataByLevelID(1002), 3);
  list->RefreshItems();
  PressOnRow(1, "BtnPlayClick");
  auto* panel = manager->GetPanel<DownLoadPanel>(UIType::DOWNLOAD);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(manager->IsActive(UIType::DOWNLOAD));
  EXPECT_EQ(panel->curSong, data->GetLevelDataByLevelID(4002)) << "three stars: the endless level";

  manager->HidePanel(UIType::DOWNLOAD, false);
  Press(Button("PlayGameBtnClick"));
  // The pointer fetched before hiding is used again, which relies on the panel object outliving
  // its hiding.
  EXPECT_EQ(panel->curSong, view->nextSongData);
  EXPECT_EQ(view->nextSongData, data->GetLevelDataByLevelID(1001));
}

TEST_F(MainViewTest, TheFavouriteButtonTogglesTheStoredMarkAndTheFavouriteTabListsIt) {
  Start();
  PressOnRow(2, "BtnFavClick");
  SongDataPtr song = list->songList[2];
  EXPECT_EQ(song->IsFavorite, 1);
  // The default of 0 means that a 1 can only come from the stored mark.
  EXPECT_EQ(engine::Engine::Get().prefs().GetInt(SongData::IsFavoriteKey(song->LevelID), 0), 1);
  EXPECT_TRUE(HasEvent("favorite", std::to_string(song->SongID)));
  EXPECT_EQ(list->ItemForRow(2)->favObj.Get()->sprite(), "fav_on");
  PressHandler("FavSongBtnClick");
  runner.RunFor(1.0);
  ASSERT_EQ(list->listCount, 1);
  EXPECT_EQ(list->songList[0], song);
  PressOnRow(0, "BtnFavClick");
  EXPECT_EQ(song->IsFavorite, 0);
  // The unmarked song keeps its row in the open tab, with only its icon changed.
  EXPECT_EQ(list->ItemForRow(0)->favObj.Get()->sprite(), "fav_off");
}

}  // namespace
