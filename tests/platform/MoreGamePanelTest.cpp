/*
 * Runs the panel of promoted games, its icons and one promotion row against a list served on the
 * loopback. Most tests begin with Ready, which serves the folder, starts the manager and waits for
 * a parsed list; the panel shown afterwards makes its tiles from that list. Pictures arrive in
 * real time, so tests step frames until no download is pending and then a few more before they
 * look at the icons. Store links go to a shell script that logs them, so taps can be compared as
 * text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PromoFixture.h"
#include "engine/io/FileSystem.h"
#include "engine/render/HostilePictures.h"
#include "engine/render/OffscreenRender.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GifPlayer.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "platform/AdItem.h"
#include "platform/AppIcon.h"
#include "ui/MoreGamePanel.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "engine/ui/Text.h"
#include "ui/UIManager.h"

using VorniskTools::PromoManager;

namespace {

class MoreGamePanelTest : public PromoFixture {
 protected:
  // The order matters: Serve sets the base URL before StartManager initialises the manager and
  // steps its first frame. A list that is not parsed in time is recorded as a failure, but the
  // manager is returned all the same and the test goes on.
  PromoManager* Ready() {
    Serve();
    PromoManager* promo = StartManager();
    EXPECT_TRUE(StepUntil([&] { return promo->IsParsed(); }));
    return promo;
  }
  // A snapshot in child order. The panel adds tiles over time, so tests call this again after
  // running more frames.
  std::vector<engine::GameObject*> Tiles(MoreGamePanel* panel) {
    std::vector<engine::GameObject*> out;
    for (engine::Transform* child : panel->content->transform().children()) out.push_back(child->gameObject());
    return out;
  }
  // An opener that appends its argument to a file.
  void RecordOpens() {
    const auto script = dataDir() / "opener.sh";
    // The doubled backslash leaves \n for the shell's printf, so each link ends up on its own
    // line, and appending keeps repeated taps countable.
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + (dataDir() / "opened.txt").string() + "\"\n");
    // A script has to be executable before it can be started as a program.
    chmod(script.c_str(), 0700);
    engine::UrlOpener::SetOpener(script.string());
  }
  // The script writes from a process of its own, hence the pause in real time. A file that does
  // not exist reads as empty text, which is how a test sees that nothing was opened.
  std::string Opened() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return engine::FileSystem::ReadText(dataDir() / "opened.txt").value_or("");
  }
};

TEST_F(MoreGamePanelTest, IconsAppearOneEveryFifthOfASecondInAGridOfThree) {
  PromoManager* promo = Ready();
  const size_t apps = promo->appList.size();
  ASSERT_EQ(apps, 6u);
  auto* panel = dynamic_cast<MoreGamePanel*>(UIManager::Instance()->ShowPanel(UIType::MOREGAME, false));
  ASSERT_NE(panel, nullptr);
  runner->Step();
  EXPECT_EQ(Tiles(panel).size(), 1u);
  EXPECT_FALSE(panel->emptyText->activeSelf());
  // Tiles come at about 0, 0.2 and 0.4 s, so three are there after half a second. The sixth is due
  // at 1.0 s, well within the next wait.
  runner->RunFor(0.5);
  EXPECT_EQ(Tiles(panel).size(), 3u);
  runner->RunFor(1.0);
  const auto tiles = Tiles(panel);
  ASSERT_EQ(tiles.size(), apps);
  struct Case {
    size_t i;
    glm::vec2 at;
  };
  // Columns are 233 units apart around the centre and rows 240 apart, starting at -100. Index 4 is
  // column 4 % 3 = 1 and row 4 / 3 = 1, which gives x = 0 and y = -100 - 240 = -340.
  for (const Case& c : {Case{0, {-233.0f, -100.0f}}, Case{2, {233.0f, -100.0f}}, Case{4, {0.0f, -340.0f}}}) {
    EXPECT_EQ(tiles[c.i]->name(), std::to_string(c.i));
    EXPECT_EQ(tiles[c.i]->GetComponent<engine::RectTransform>()->anchoredPosition(), c.at) << c.i;
    EXPECT_FLOAT_EQ(tiles[c.i]->transform().localScale().x, 1.2f);
  }
  // Every tile shows its own app once its pictures are in.
  ASSERT_TRUE(StepUntil([&] { return promo->PendingDownloads() == 0; }));
  runner->Step(2);
  for (size_t i = 0; i < apps; ++i) {
    auto* icon = tiles[i]->GetComponent<AppIcon>();
    ASSERT_NE(icon->GetCurApp(), nullptr) << i;
    EXPECT_EQ(icon->GetCurApp()->packageName, promo->appList[i].packageName);
    EXPECT_FLOAT_EQ(tiles[i]->GetComponent<engine::CanvasGroup>()->alpha(), 1.0f);
    // More than one frame means the animated picture was decoded and handed to the player.
    EXPECT_GT(icon->gifImage->gameObject()->GetComponent<engine::GifPlayer>()->frameCount(), 1u);
  }
}

TEST_F(MoreGamePanelTest, WithoutAListThePanelSaysSoInsteadOfShowingAnEmptyFrame) {
  auto* panel = dynamic_cast<MoreGamePanel*>(UIManager::Instance()->ShowPanel(UIType::MOREGAME, false));
  ASSERT_NE(panel, nullptr);
  // No server and no manager are started here. One second is five tile intervals, so a tile that
  // should not come has had time to show up.
  runner->RunFor(1.0);
  EXPECT_TRUE(Tiles(panel).empty());
  ASSERT_TRUE(panel->emptyText->activeSelf());
  EXPECT_NE(panel->emptyText->GetComponent<engine::Text>()->text().find("No games"), std::string::npos);
}

TEST_F(MoreGamePanelTest, TheFirstTapClearsTheBadgeAndLowersTheRedDotLaterTapsOnlyOpenTheStore) {
  PromoManager* promo = Ready();
  RecordOpens();
  auto* panel = dynamic_cast<MoreGamePanel*>(UIManager::Instance()->ShowPanel(UIType::MOREGAME, false));
  // Shorter than the 0.2 s between tiles, so the rest of the test relies on tile 0 alone.
  runner->RunFor(0.1);
  ASSERT_TRUE(StepUntil([&] { return promo->PendingDownloads() == 0; }));
  runner->Step(2);
  auto* icon = Tiles(panel)[0]->GetComponent<AppIcon>();
  const int newApps = promo->GetNewAppNum();
  // The data directory is new and nothing was tapped, so all six apps count as new.
  EXPECT_EQ(newApps, 6);
  EXPECT_TRUE(icon->newIconImage->activeSelf());
  engine::PointerEventData data;
  Tiles(panel)[0]->GetComponent<engine::Button>()->OnPointerClick(data);
  EXPECT_FALSE(icon->newIconImage->activeSelf());
  EXPECT_EQ(promo->GetNewAppNum(), newApps - 1);
  // The app is no longer new, so the count stays at 5, yet the store opens again: the log holds
  // the same link twice.
  Tiles(panel)[0]->GetComponent<engine::Button>()->OnPointerClick(data);
  EXPECT_EQ(promo->GetNewAppNum(), newApps - 1);
  const std::string uri = "market://details?id=" + promo->appList[0].packageName;
  EXPECT_EQ(Opened(), uri + "\n" + uri + "\n");
}

TEST_F(MoreGamePanelTest, AShortPackageNameOpensNothing) {
  PromoManager* promo = Ready();
  RecordOpens();
  engine::GameObject* tile = AppIcon::BuildIcon(nullptr);
  auto* icon = tile->GetComponent<AppIcon>();
  VorniskTools::AppData app = promo->appList[0];
  app.packageName = "com";
  // The app is set by hand on an icon without a panel, so LinkToAppStore can be called with a
  // package name that the served list does not contain.
  icon->curApp = app;
  icon->LinkToAppStore();
  EXPECT_EQ(Opened(), "");
  // A refused link must not use up the badge either: the app still counts as new.
  EXPECT_TRUE(promo->IsNewApp("com"));
}

TEST_F(MoreGamePanelTest, ADamagedCachedGifIsRemovedAndTheIconStillShows) {
  PromoManager* promo = Ready();
  // Cut short; and a frame far off its 8 x 8 canvas, which once crashed every start while cached.
  for (const std::string& damaged : {std::string("GIF89a then nothing useful"), hostile::GifWithFrameAt(1000, 0)}) {
    SCOPED_TRACE(damaged.size());
    const auto& app = promo->appList[0];
    // The damaged bytes are in the cache before the icon exists, so the icon finds a cached file
    // instead of fetching a good one.
    WriteFile(app.gifPath, damaged);
    engine::GameObject* tile = AppIcon::BuildIcon(nullptr);
    auto* icon = tile->GetComponent<AppIcon>();
    icon->isDefault = false;
    icon->index = 0;
    // Both conditions are needed: before the icon has picked its app no download may have started,
    // and a count of zero would end the wait too early.
    ASSERT_TRUE(StepUntil([&] { return icon->GetCurApp() && promo->PendingDownloads() == 0; }));
    runner->Step(2);
    EXPECT_FALSE(engine::FileSystem::Exists(app.gifPath)) << "fetched again at the next start";
    EXPECT_FLOAT_EQ(tile->GetComponent<engine::CanvasGroup>()->alpha(), 1.0f) << "the icon itself shows";
    EXPECT_EQ(icon->gifImage->gameObject()->GetComponent<engine::GifPlayer>()->frameCount(), 0u);
  }
}

TEST_F(MoreGamePanelTest, ClosingThePanelRefreshesTheRedDot) {
  Ready();
  int refreshes = 0;
  engine::GameObject* listener = engine::GameObject::Create("Listener");
  // Listeners are registered and removed by component. The Button only serves as that key and is
  // not pressed.
  auto* component = listener->AddComponent<engine::Button>();
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::TaskRedRefresh, component,
                                            [&](engine::Component*) { ++refreshes; });
  auto* panel = dynamic_cast<MoreGamePanel*>(UIManager::Instance()->ShowPanel(UIType::MOREGAME, false));
  runner->Step();
  engine::PointerEventData data;
  engine::GameObject::Find("UIManager/MoreGamePanel/Frame/CloseClick")->GetComponent<engine::Button>()->OnPointerClick(data);
  // The listener was there before the panel was shown, so exactly one also means that showing it
  // posts no refresh.
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(UIManager::Instance()->StackTypes().empty());
  EXPECT_NE(panel, nullptr);
  // The callback refers to the local counter, so it is removed before the test returns.
  EventManager<MainSceneEvent>::RemoveListener(component);
}

// Drawn by the OpenGL renderer on the offscreen driver; TEMPOSIGHT_SHOT_DIR keeps the picture.
TEST_F(MoreGamePanelTest, ThePanelIsDrawnWithEveryApp) {
  PromoManager* promo = Ready();
  OffscreenRender render{engine(), 360, 640};
  ASSERT_TRUE(render.ok());
  UIManager::Instance()->ShowPanel(UIType::MOREGAME, false);
  // 90 frames are about 1.5 s, enough for six tiles 0.2 s apart. The 30 frames after the downloads
  // let the pictures reach the screen.
  for (int i = 0; i < 90; ++i) render.Frame();
  ASSERT_TRUE(StepUntil([&] { return promo->PendingDownloads() == 0; }));
  for (int i = 0; i < 30; ++i) render.Frame();
  if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
    engine::Screenshot::CaptureToPng(std::string(dir) + "/more_games.png");
  }
  // The first tile (canvas (-233, 370 - 100 + 24) at half scale) holds a bright picture.
  const glm::ivec3 tile = render.At(180 - 117, 320 - 147);
  // In pixels, -233 is about 117 left of column 180, and 370 - 100 + 24 = 294 is 147 above row
  // 320, so the probe reads (63, 173).
  EXPECT_GT(tile.x + tile.y + tile.z, 200) << tile.x << "," << tile.y << "," << tile.z;
}

}  // namespace

namespace {

using AdItemTest = MoreGamePanelTest;

TEST_F(AdItemTest, APromotionRowShowsTheNextAppOfTheRotation) {
  PromoManager* promo = Ready();
  engine::GameObject* row = AdItem::Build(nullptr);
  auto* item = row->GetComponent<AdItem>();
  // No frame is stepped after this call, so the row has to be filled when it returns. The pick is
  // random, so the texts are compared with the icon's own app and not with a fixed entry.
  item->RereshData();
  const auto* app = item->appIcon->GetCurApp();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(item->nameText->text(), app->name);
  EXPECT_EQ(item->descripText->text(), app->description);
  EXPECT_EQ(promo->indexNums2.size(), 1u) << "one app of the round handed out";
}

}  // namespace
