/*
 * Builds and runs the main menu: the top bar, next-song card, tabbed song list and bottom bar.
 * Build creates the widgets and leaves references to them in the view; RefreshUI fills them on
 * each show, with FirstShow doing the one-time part. Values are read afresh from PlayerLocalData
 * and the managers, and MainSceneEvent listeners repeat parts of that refresh while the view
 * lives. curSongType selects the tab, nextSongData is what the card plays, and isPlay with
 * listenct tracks the card's preview. Update takes in dropped files and a newer catalogue, turns
 * the cover and ends the preview.
 */
#include "ui/MainView.h"

#include <cmath>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "meta/BattleManager.h"
#include "meta/ChallengeManager.h"
#include "meta/TaskManager.h"
#include "ui/DownLoadPanel.h"
#include "content/FileTool.h"
#include "content/NetworkTool.h"
#include "base/Analytics.h"
#include "platform/PromoManager.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"
#include "engine/ui/TextInput.h"
#include "ui/AddSongPanel.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/SongItem.h"
#include "ui/SongListView.h"
#include "ui/SettingPanel.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/RewardedOffer.h"
#include "ui/SongPreview.h"

namespace {
constexpr const char* kTag = "UI";
// Layout of the 720-wide column, in canvas units from the column's top or bottom edge.
constexpr float kTopBarY = -62.0f;
constexpr float kCardY = -250.0f;
constexpr float kTabsY = -430.0f;
// The list's viewport is what remains after this much at the top and kBarHeight at the bottom:
// 1280 - 470 - 140 = 670 units on a 1280-high canvas.
constexpr float kListTop = 470.0f;
constexpr float kBarHeight = 140.0f;
constexpr float kRowHeight = 136.0f;
constexpr float kTabWidth = 108.0f;
constexpr float kTabStride = 114.0f;
// Tab centres run -294, -180, -66, 48, 162. The last tab ends at 162 + 54 = 216, just short of the
// video button, whose left edge is at 286 - 62 = 224.
constexpr float kFirstTabX = -294.0f;
// The strip above the bottom bar that the My songs tab gives its add button.
constexpr float kAddStrip = 104.0f;
const glm::vec4 kGold(1.0f, 0.85f, 0.3f, 1.0f);

// Re-anchors a widget to its parent's top centre and keeps the x it was built with, so y is
// negative going down. This is why callers build top widgets with y 0 and pass the real height
// here.
engine::GameObject* AtTop(engine::GameObject* object, float y) {
  auto* rect = engine::RectTransform::Of(object);
  const float x = rect->anchoredPosition().x;
  rect->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
  rect->SetAnchoredPosition({x, y});
  return object;
}

engine::GameObject* RedDot(const std::string& name, engine::GameObject* parent, glm::vec2 at) {
  engine::Image* dot = UiFactory::Picture(name, parent, at, {26.0f, 26.0f}, "red_dot");
  // The dot overlaps its button, so it must not take the taps meant for it. It starts hidden until
  // a refresh finds a reason to show it.
  dot->SetRaycastTarget(false);
  dot->gameObject()->SetActive(false);
  return dot->gameObject();
}

// A bottom-bar button: icon above its label.
engine::Button* BarButton(const std::string& handler, engine::GameObject* bar, float x, const std::string& sprite,
                          const std::string& icon, const std::string& label, std::function<void()> onClick) {
  // The button's own label is left empty; the icon and text are separate children so that one can
  // sit above the other.
  engine::Button* button =
      UiFactory::HandlerButton(handler, bar, {x, 4.0f}, {124.0f, 108.0f}, sprite, "", 0, std::move(onClick));
  UiFactory::Picture("icon", button->gameObject(), {0.0f, 14.0f}, {52.0f, 52.0f}, icon)->SetRaycastTarget(false);
  UiFactory::Label("Text", button->gameObject(), {0.0f, -32.0f}, {120.0f, 28.0f}, label, 21);
  return button;
}
}  // namespace

// Makes the whole widget tree in code and returns its root. The view component is added first,
// because the widgets take their handlers and some of their sprite names from it.
engine::GameObject* MainView::Build(engine::Transform* parent) {
  // No backdrop: the game's scenery rolls behind the menu.
  UiFactory::PanelParts parts = UiFactory::PanelRoot("MainView", parent, {720.0f, 1280.0f}, -1.0f, "");
  engine::GameObject* root = parts.root;
  auto* view = root->AddComponent<MainView>();
  view->canvasGroup = parts.group;
  view->audioSoure = root->AddComponent<engine::AudioSource>();
  engine::Ref<MainView> self(view);
  // Wraps a member function as a click handler. The view is looked up at each click through its
  // reference, so a click that comes after the view has gone does nothing.
  const auto call = [self](void (MainView::*handler)()) {
    return [self, handler] {
      if (MainView* main = self.Get()) (main->*handler)();
    };
  };

  // Everything stands in a 720-wide column over the canvas's whole height, centred on wide screens.
  engine::GameObject* column = parts.frame;
  column->SetName("Column");
  auto* columnRect = engine::RectTransform::Of(column);
  // Anchoring to the bottom and top edges with a zero height delta makes the column follow the
  // canvas's height while its width stays at 720.
  columnRect->SetAnchors({0.5f, 0.0f}, {0.5f, 1.0f});
  columnRect->SetSizeDelta({720.0f, 0.0f});
  columnRect->SetAnchoredPosition({0.0f, 0.0f});

  // Top bar: avatar, coins, stars, settings.
  engine::Button* avatarBtn = UiFactory::HandlerButton("AvatarBtnClick", column, {-300.0f, 0.0f}, {84.0f, 84.0f},
                                                       "avatar_default", "", 0, call(&MainView::AvatarBtnClick));
  AtTop(avatarBtn->gameObject(), kTopBarY);
  view->avatar = avatarBtn->gameObject()->GetComponent<engine::Image>();
  engine::Button* coinBtn = UiFactory::HandlerButton("CoinBtnClick", column, {-118.0f, 0.0f}, {220.0f, 60.0f}, "ui_pill", "",
                                                     0, call(&MainView::CoinBtnClick));
  AtTop(coinBtn->gameObject(), kTopBarY);
  UiFactory::Picture("icon", coinBtn->gameObject(), {-82.0f, 0.0f}, {46.0f, 46.0f}, "icon_coin")->SetRaycastTarget(false);
  view->coinText = UiFactory::Label("CoinText", coinBtn->gameObject(), {14.0f, 0.0f}, {140.0f, 40.0f}, "0", 30, kGold);
  UiFactory::Label("Plus", coinBtn->gameObject(), {92.0f, 0.0f}, {30.0f, 40.0f}, "+", 32, kGold);
  engine::Image* starPill = UiFactory::Picture("StarPill", column, {108.0f, 0.0f}, {190.0f, 60.0f}, "ui_pill");
  AtTop(starPill->gameObject(), kTopBarY);
  UiFactory::Picture("icon", starPill->gameObject(), {-68.0f, 0.0f}, {44.0f, 44.0f}, "star_full")->SetRaycastTarget(false);
  view->starText = UiFactory::Label("StarText", starPill->gameObject(), {16.0f, 0.0f}, {130.0f, 40.0f}, "0", 30);
  engine::Button* setBtn = UiFactory::HandlerButton("SetBtnClick", column, {300.0f, 0.0f}, {76.0f, 76.0f}, "btn_blue", "", 0,
                                                    call(&MainView::SetBtnClick));
  AtTop(setBtn->gameObject(), kTopBarY);
  UiFactory::Picture("icon", setBtn->gameObject(), {0.0f, 0.0f}, {52.0f, 52.0f}, "icon_settings")->SetRaycastTarget(false);

  // The next-song card.
  engine::Image* card = UiFactory::Picture("NextSong", column, {0.0f, 0.0f}, {690.0f, 236.0f}, "ui_panel");
  AtTop(card->gameObject(), kCardY);
  engine::GameObject* cardNode = card->gameObject();
  UiFactory::Picture("Disc", cardNode, {-222.0f, 0.0f}, {200.0f, 200.0f}, "ui_disc")->SetRaycastTarget(false);
  view->curSongPic = UiFactory::Picture("CurSongPic", cardNode, {-222.0f, 0.0f}, {150.0f, 150.0f}, view->deSongPic);
  UiFactory::Label("Title", cardNode, {96.0f, 76.0f}, {360.0f, 30.0f}, "NEXT SONG", 22, kGold);
  engine::GameObject* nameLine = UiFactory::Node("NameLine", cardNode, {110.0f, 26.0f}, {380.0f, 52.0f});
  engine::Text* name = UiFactory::Label("CurSongName", nameLine, {0.0f, 0.0f}, {380.0f, 52.0f}, "", 38);
  name->SetFontStyle(engine::FontStyle::Bold);
  view->curSongNameText = name;
  engine::Button* listen = UiFactory::HandlerButton("PlayMusic", nameLine, {-120.0f, 0.0f}, {54.0f, 54.0f}, "ui_disc_hole",
                                                    "", 0, call(&MainView::PlayMusic));
  view->btnListenPlay = listen;
  // Placed by its right edge, so that it ends 20 units left of the name.
  engine::RectTransform::Of(listen->gameObject())->SetPivot({1.0f, 0.5f});
  view->listenBtnSp = UiFactory::Picture("icon", listen->gameObject(), {0.0f, 0.0f}, {34.0f, 34.0f}, view->listenSp[0]);
  engine::Button* play = UiFactory::HandlerButton("PlayGameBtnClick", cardNode, {96.0f, -56.0f}, {290.0f, 86.0f},
                                                  "btn_green", "", 0, call(&MainView::PlayGameBtnClick));
  UiFactory::Picture("icon", play->gameObject(), {-78.0f, 0.0f}, {40.0f, 40.0f}, "icon_play")->SetRaycastTarget(false);
  UiFactory::Label("Text", play->gameObject(), {20.0f, 0.0f}, {180.0f, 50.0f}, "PLAY", 38)->SetFontStyle(engine::FontStyle::Bold);

  // Tabs and the video-coin button.
  const char* tabHandlers[5] = {"NewSongBtnClick", "AllSongBtnClick", "HotSongBtnClick", "FavSongBtnClick",
                                "MySongBtnClick"};
  const char* tabLabels[5] = {"New", "All", "Hot", "Favourite", "My songs"};
  void (MainView::*tabCalls[5])() = {&MainView::NewSongBtnClick, &MainView::AllSongBtnClick, &MainView::HotSongBtnClick,
                                     &MainView::FavSongBtnClick, &MainView::MySongBtnClick};
  for (int i = 0; i < 5; ++i) {
    engine::Button* tab = UiFactory::HandlerButton(tabHandlers[i], column, {kFirstTabX + kTabStride * i, 0.0f},
                                                   {kTabWidth, 62.0f}, "tab_off", "", 0, call(tabCalls[i]));
    AtTop(tab->gameObject(), kTabsY);
    engine::Image* on = UiFactory::Picture("On", tab->gameObject(), {0.0f, 0.0f}, {kTabWidth, 62.0f}, "tab_on");
    on->SetRaycastTarget(false);
    UiFactory::Label("Text", tab->gameObject(), {0.0f, 0.0f}, {kTabWidth - 6.0f, 40.0f}, tabLabels[i], i >= 3 ? 20 : 25);
    // RefreshListBtn compares this index with curSongType, so the tabs must stand in the same
    // order as SongListView's tab constants.
    view->songListBtn[static_cast<size_t>(i)] = tab;
    if (i == 0) view->newSP = RedDot("RedDot", tab->gameObject(), {46.0f, 24.0f});
  }
  engine::Button* video = UiFactory::HandlerButton("CoinVideoBtnClick", column, {286.0f, 0.0f}, {124.0f, 62.0f}, "btn_orange",
                                                   "", 0, call(&MainView::CoinVideoBtnClick));
  AtTop(video->gameObject(), kTabsY);
  UiFactory::Picture("icon", video->gameObject(), {-36.0f, 0.0f}, {40.0f, 40.0f}, "icon_video")->SetRaycastTarget(false);
  // The amount here is a stand-by text; FirstShow replaces it with GameConfig::addVideoCoin, the
  // sum that is really paid.
  view->videoAddCoinText = UiFactory::Label("Text", video->gameObject(), {18.0f, 0.0f}, {76.0f, 40.0f}, "+80", 26);

  // The list viewport between the tabs and the bottom bar.
  engine::GameObject* viewport = engine::GameObject::Create("ScrollView", &column->transform());
  auto* viewRect = viewport->AddComponent<engine::RectTransform>();
  viewRect->SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
  // Stretched anchors make the size relative to the column, so the delta is minus the space left
  // out. On a 1280-high canvas the viewport runs from 140 to 810 above the bottom; its centre,
  // 475, is 165 below the column's, which is (140 - 470) * 0.5.
  viewRect->SetSizeDelta({-20.0f, -(kListTop + kBarHeight)});
  viewRect->SetAnchoredPosition({0.0f, (kBarHeight - kListTop) * 0.5f});
  view->scrollView = viewport;
  engine::GameObject* content = UiFactory::ScrollContent(viewport, 0.35f, {680.0f, kRowHeight});
  auto* list = content->AddComponent<SongListView>();
  list->mainView = view;
  list->itemSizeDelta = {680.0f, kRowHeight};
  // The list calls this whenever it needs another row object; rows are then reused for other songs
  // as the list scrolls.
  list->itemTemplate = [](engine::Transform* parentRow) { return SongItem::Build(parentRow); };
  list->BindScrollView(viewport);
  view->songListView = list;

  // The My songs tab's add button in a strip under the list, and its hint while the list is empty.
  engine::Button* add = UiFactory::HandlerButton("AddSongBtnClick", column, {0.0f, 0.0f}, {330.0f, 80.0f}, "btn_green",
                                                 "+  Add a song", 32, call(&MainView::AddSongBtnClick));
  auto* addRect = engine::RectTransform::Of(add->gameObject());
  addRect->SetAnchors({0.5f, 0.0f}, {0.5f, 0.0f});
  // Centred in the strip: 140 + 52 = 192, so the 80-high button spans 152 to 232 inside the
  // strip's 140 to 244. LayOutMySongs raises the list's lower edge to 244 to make room.
  addRect->SetAnchoredPosition({0.0f, kBarHeight + kAddStrip * 0.5f});
  add->gameObject()->SetActive(false);
  view->addSongBtn = add->gameObject();
  engine::Text* hint = UiFactory::Label("MySongsHint", viewport, {0.0f, 0.0f}, {600.0f, 220.0f},
                                        "No songs of your own yet.\nDrop an audio file (WAV, OGG, FLAC or MP3) or a "
                                        "chart (.sm, .ssc, .osu, .osz) onto the window, or press Add a song.",
                                        28, glm::vec4(0.85f, 0.88f, 1.0f, 1.0f));
  hint->SetWrap(true);
  hint->SetRaycastTarget(false);
  hint->gameObject()->SetActive(false);
  view->mySongsHint = hint->gameObject();

  // Bottom bar: themes, tasks, battle, daily challenge, more games.
  engine::Image* bar = UiFactory::Picture("Buttom", column, {0.0f, 0.0f}, {720.0f, kBarHeight}, "ui_bar");
  auto* barRect = engine::RectTransform::Of(bar->gameObject());
  barRect->SetAnchors({0.5f, 0.0f}, {0.5f, 0.0f});
  barRect->SetAnchoredPosition({0.0f, kBarHeight * 0.5f});
  engine::GameObject* barNode = bar->gameObject();
  view->buttom = barNode;
  engine::Button* shop = BarButton("ShopBtnClick", barNode, -284.0f, "btn_purple", "icon_shop", "Themes", call(&MainView::ShopBtnClick));
  view->shopRedSP = RedDot("RedDot", shop->gameObject(), {50.0f, 42.0f});
  engine::Button* task = BarButton("TaskBtnClick", barNode, -142.0f, "btn_blue", "icon_task", "Tasks", call(&MainView::TaskBtnClick));
  view->taskRedSP = RedDot("RedDot", task->gameObject(), {50.0f, 42.0f});
  engine::Button* battle = BarButton("BattleBtnClick", barNode, 0.0f, view->onlineBtnSp[0], view->onlineBtnSp[2], "Battle",
                                     call(&MainView::BattleBtnClick));
  view->onlineBtn = battle;
  // BarButton returns just the button, so its icon is found by child name; the name "icon" there
  // and here must stay the same.
  view->onlineBtnIcon = battle->gameObject()->transform().Find("icon")->gameObject()->GetComponent<engine::Image>();
  engine::Button* daily = BarButton("DailySongBtnClick", barNode, 142.0f, "btn_orange", "icon_daily", "Daily",
                                    call(&MainView::DailySongBtnClick));
  view->dailyRedSP = RedDot("RedDot", daily->gameObject(), {50.0f, 42.0f});
  engine::Button* more = BarButton("MoreGameBtnClick", barNode, 284.0f, "btn_green", "icon_more", "More",
                                   call(&MainView::MoreGameBtnClick));
  engine::GameObject* moreDot = RedDot("RedDot", more->gameObject(), {50.0f, 42.0f});
  // This dot carries a number. RefreshMoreGameRed finds the label by the name "Text" and writes
  // the count into it.
  UiFactory::Label("Text", moreDot, {0.0f, 0.0f}, {26.0f, 26.0f}, "", 16);
  view->moreGameRed = moreDot;

  // Left inactive and without player data; RefreshUI fills it in when the panel is shown.
  root->SetActive(false);
  return root;
}

// The one-time part of showing the menu, called by RefreshUI while isInit is false: first texts
// and list, subscriptions, and the daily panel when it is due.
void MainView::FirstShow() {
  // The canvas grows with the screen's shape instead of scaling to a matched side, and the list's
  // viewport is anchored between the tabs and the bottom bar, so it takes whatever height there is.
  const float r = 1280.0f * static_cast<float>(engine::Screen::width()) / (720.0f * std::max(1, engine::Screen::height()));
  // The ratio goes to the log and drives no layout. It is 1 at 720 x 1280 or 1080 x 1920 and about
  // 3.16 at 1920 x 1080; the max keeps a zero screen height from dividing by zero.
  engine::Log::Infof(kTag, "动态缩放动画:{} 分辨率h:{}", r, engine::Screen::height());
  ShowAvatar();
  if (VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance()) {
    engine::Ref<MainView> self(this);
    // The service can announce a new avatar at a later time, so the picture is set again then as
    // well as on this first show.
    fb->refreshAvatar.Add(this, [self] {
      if (MainView* view = self.Get()) view->ShowAvatar();
    });
  }
  RefreshDataText();
  // This must run before isInit is set: ShowSongList returns at once for the tab that is already
  // current when isInit is true, and the list would stay empty.
  ShowSongList(curSongType);
  isInit = true;
  if (auto* label = videoAddCoinText.Get()) label->SetText("+" + std::to_string(GameConfig::addVideoCoin));
  RegisterEvents();
  // The daily panel opens over the menu by itself, but only when it is due and its prefab exists.
  if (PlayerLocalData::CanShowDaily() && engine::Resources::HasPrefab(UIManager::uiPath + "DailyPanel")) {
    UIManager::Instance()->ShowPanel(UIType::DAILY, true);
  }
}

void MainView::ShowAvatar() {
  engine::Image* image = avatar.Get();
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  if (!image) return;
  std::shared_ptr<engine::Sprite> picture = fb && fb->IsLoggedIn() ? fb->GetAvatarSp() : nullptr;
  // A signed-in player may have no picture yet, or one without a texture; both fall back to the
  // default avatar, as does being signed out.
  if (picture && picture->texture) {
    image->SetTexture(picture->texture);
  } else {
    image->SetSprite("avatar_default");
  }
}

// Subscribes to the events that change what the menu shows, so coins, stars and red dots stay
// current without the panel being reopened. Each listener looks the view up through a reference
// and does nothing once it has gone.
void MainView::RegisterEvents() {
  using Bus = EventManager<MainSceneEvent>;
  engine::Ref<MainView> self(this);
  Bus::AddListener(MainSceneEvent::RefreshCoinLife, this, [self](engine::Component*) {
    if (MainView* view = self.Get()) view->RefreshDataText();
  });
  Bus::AddListener(MainSceneEvent::DailyRedRefresh, this, [self](engine::Component*) {
    if (MainView* view = self.Get(); view && view->dailyRedSP) {
      view->dailyRedSP.Get()->SetActive(ChallengeManager::Instance()->HaveGetReward());
    }
  });
  Bus::AddListener(MainSceneEvent::TaskRedRefresh, this, [self](engine::Component*) {
    MainView* view = self.Get();
    if (!view) return;
    if (view->taskRedSP) view->taskRedSP.Get()->SetActive(TaskManager::Instance()->GetCanReward());
    view->RefreshMoreGameRed();
  });
}

// Brings the whole menu up to date from the saved profile and the managers. It restarts the
// background music, which OnHide pauses, and recomputes each red dot instead of trusting its last
// state.
void MainView::RefreshUI() {
  // The template is built before its children exist, so the first show does the setting up.
  if (!isInit) FirstShow();
  if (AudioManager* audio = AudioManager::Instance()) audio->PlayBGM();
  RefreshDataText();
  RefreshNextSong();
  if (SongListView* list = songListView.Get()) list->RefreshItems();
  if (auto* dot = newSP.Get()) dot->SetActive(NewSongDotShown());
  // The same comparison guards BattleBtnClick, so look and behaviour agree: with a threshold of
  // 20, 19 stars are locked and 20 are open. In onlineBtnSp, entries 0 and 1 are the open and
  // locked button, 2 and 3 the open and locked icon.
  const bool locked = PlayerLocalData::PlayerStar() < GameConfig::unlockMatchNum;
  if (engine::Button* battle = onlineBtn.Get()) {
    battle->gameObject()->GetComponent<engine::Image>()->SetSprite(locked ? onlineBtnSp[1] : onlineBtnSp[0]);
  }
  if (auto* icon = onlineBtnIcon.Get()) icon->SetSprite(locked ? onlineBtnSp[3] : onlineBtnSp[2]);
  if (auto* dot = taskRedSP.Get()) dot->SetActive(TaskManager::Instance()->GetCanReward());
  if (auto* dot = dailyRedSP.Get()) dot->SetActive(ChallengeManager::Instance()->HaveGetReward());
  if (auto* dot = shopRedSP.Get()) dot->SetActive(PlayerLocalData::ShowShopRed());
  RefreshMoreGameRed();
}

bool MainView::NewSongDotShown() const {
  const int count = static_cast<int>(DataManager::Instance()->GetNewSongList().size());
  // Compares counts, not songs, and a change in either direction counts: with 12 stored, both 15
  // and 10 new songs show the dot. NewSongBtnClick stores the current count to clear it.
  return count != PlayerLocalData::GetNewSongNum();
}

void MainView::RefreshView() {
  RefreshDataText();
  // Goes to the list directly, because ShowSongList would return early for the current tab.
  if (SongListView* list = songListView.Get()) list->ReloadData(curSongType);
}

void MainView::RefreshDataText() {
  if (auto* text = coinText.Get()) text->SetText(engine::Text::FormatN0(PlayerLocalData::Coin()));
  if (auto* text = starText.Get()) text->SetText(engine::Text::FormatN0(PlayerLocalData::PlayerStar()));
}

void MainView::RefreshNextSong() {
  // Kept in the member because PLAY and the preview button act on it later. Null means there is
  // nothing to play next; the card is then emptied and both buttons do nothing with it.
  nextSongData = PlayerLocalData::GetNextPlaySongDataMain(PlayerLocalData::GetPlayingSongIdx());
  engine::Image* pic = curSongPic.Get();
  engine::Text* name = curSongNameText.Get();
  if (!nextSongData) {
    if (pic) pic->SetSprite(deSongPic);
    if (name) name->SetText("");
    return;
  }
  const int songId = nextSongData->SongID;
  if (pic) {
    // Covers are tried in order: the built-in picture, the one the list already holds, the
    // downloaded file, and the default picture when none of these gives a texture.
    if (SongListView::BuiltInCoverExists(songId)) {
      pic->SetSprite("Pictures/" + std::to_string(songId));
    } else {
      // The card shows a downloaded cover when there is one, and never downloads.
      pic->SetSprite(deSongPic);
      const std::string path = SongItem::CoverFilePath(songId);
      SongListView* list = songListView.Get();
      std::shared_ptr<engine::Texture> texture = list ? list->FileCover(songId) : nullptr;
      if (!texture && engine::FileSystem::Exists(path)) {
        std::shared_ptr<engine::Sprite> sprite = VorniskTools::FileTool::GetSprite2dFromFile(path);
        texture = sprite ? sprite->texture : nullptr;
        if (VorniskTools::FileTool::IsBrokenPicture(texture.get())) {
          // A broken file is deleted, or each later refresh would find it and try to decode it
          // again.
          engine::FileSystem::Remove(path);
          texture = nullptr;
        } else if (list) {
          // Handed to the list's store so that the next refresh gets it from FileCover without
          // reading the file.
          list->KeepFileCover(songId, texture);
        }
      }
      if (texture) {
        delectSp = texture;
        pic->SetTexture(texture);
      }
    }
  }
  if (name) {
    name->SetText(nextSongData->SongName);
    if (engine::Button* listen = btnListenPlay.Get()) {
      auto* rect = engine::RectTransform::Of(listen->gameObject());
      // Measured after the new name is set, since the width depends on it. A name 200 wide reaches
      // 100 left of centre, so the button's right edge goes to -100 - 20 = -120.
      rect->SetAnchoredPosition({-(name->preferredWidth() * 0.5f) - 20.0f, rect->anchoredPosition().y});
    }
  }
}

// Shows how many new apps the promotion service reports. Without that service the count is 0,
// which hides the dot and clears its number.
void MainView::RefreshMoreGameRed() {
  VorniskTools::PromoManager* promo = VorniskTools::PromoManager::GetInstance();
  const int n = promo ? promo->GetNewAppNum() : 0;
  engine::GameObject* dot = moreGameRed.Get();
  if (!dot) return;
  dot->SetActive(n > 0);
  if (engine::Transform* text = dot->transform().Find("Text")) {
    if (auto* label = text->gameObject()->GetComponent<engine::Text>()) label->SetText(n > 0 ? std::to_string(n) : "");
  }
}

void MainView::ShowSongList(int index) {
  // Tapping the current tab again keeps the list and its scroll position. While isInit is false
  // the check is passed, which FirstShow and ShowMySongs rely on to force a load.
  if (index == curSongType && isInit) return;
  curSongType = index;
  RefreshListBtn();
  // The viewport takes its new height before the list reloads, because the number of rows the list
  // keeps depends on that height.
  LayOutMySongs();
  if (SongListView* list = songListView.Get()) list->ReloadData(index);
  if (engine::GameObject* hint = mySongsHint.Get()) {
    SongListView* list = songListView.Get();
    // Read after ReloadData, which rebuilds songList; earlier it would still describe the previous
    // tab.
    hint->SetActive(index == SongListView::kMine && list && list->songList.empty());
  }
}

void MainView::LayOutMySongs() {
  const bool mine = curSongType == SongListView::kMine;
  if (engine::GameObject* add = addSongBtn.Get()) add->SetActive(mine);
  if (auto* viewRect = engine::RectTransform::Of(scrollView.Get())) {
    // On My songs the lower edge rises from 140 to 140 + 104 = 244, so a 1280-high canvas gives
    // the list 566 units instead of 670. The offset moves with it, from -165 to -113, which keeps
    // the top edge where it was.
    const float bottom = kBarHeight + (mine ? kAddStrip : 0.0f);
    viewRect->SetSizeDelta({-20.0f, -(kListTop + bottom)});
    viewRect->SetAnchoredPosition({0.0f, (bottom - kListTop) * 0.5f});
  }
}

void MainView::ShowMySongs() {
  // Forced: the tab may be the one shown already, with the list before the change.
  isInit = false;
  ShowSongList(SongListView::kMine);
  // Restored straight away, since Update and RefreshUI also read the flag; left false, the next
  // RefreshUI would run FirstShow again and subscribe twice.
  isInit = true;
}

void MainView::TakeDroppedFiles() {
  if (!engine::TextInput::Get().HasDroppedFiles()) return;
  const std::vector<std::string> files = engine::TextInput::Get().TakeDroppedFiles();
  auto* panel = dynamic_cast<AddSongPanel*>(UIManager::Instance()->GetPanel(UIType::ADDSONG));
  // The panel object may exist while hidden, so being found is not enough: it is shown unless
  // already active, and files then join whatever an open panel holds.
  if (!panel || !UIManager::Instance()->IsActive(UIType::ADDSONG)) {
    panel = dynamic_cast<AddSongPanel*>(UIManager::Instance()->ShowPanel(UIType::ADDSONG, true));
  }
  if (!panel) return;
  for (const std::string& file : files) panel->AddFile(file);
}

// Swaps in a song list that was downloaded after the menu had loaded the old one. Update calls
// this each frame, so an early return just puts the swap off.
void MainView::TakeNewerSongList() {
  DataManager* data = DataManager::Instance();
  if (!data->HasNewerSongList()) return;
  UIManager* ui = UIManager::Instance();
  // The catalogue is not replaced under a panel that belongs to starting, playing or ending a song
  // or match; the menu tries again once they are closed.
  for (UIType holder : {UIType::DOWNLOAD, UIType::MATCH, UIType::GAMEOVER, UIType::REVIVE, UIType::BATTLEEND}) {
    if (ui->IsActive(holder)) return;
  }
  // The catalogue is loaded first, then everything drawn from it is fetched again: the current
  // tab's rows, the card's song and the new-song dot.
  data->LoadDataList();
  engine::Log::Info(kTag, "the refreshed song list is in the menu");
  RefreshView();
  RefreshNextSong();
  if (auto* dot = newSP.Get()) dot->SetActive(NewSongDotShown());
}

void MainView::RefreshListBtn() {
  for (size_t i = 0; i < songListBtn.size(); ++i) {
    engine::Button* tab = songListBtn[i].Get();
    if (!tab) continue;
    if (engine::Transform* on = tab->gameObject()->transform().Find("On")) {
      // The highlight is a picture of its own over the plain tab, so switching its image on or off
      // leaves the label and the button untouched.
      if (auto* image = on->gameObject()->GetComponent<engine::Image>()) image->SetEnabled(static_cast<int>(i) == curSongType);
    }
  }
}

// One button starts and stops the card's preview, with isPlay as the switch. Without a next song
// or a clip it returns before changing anything, so the icon and the flag stay at stopped.
void MainView::PlayMusic() {
  PanelTools::PlayTap();
  if (isPlay) {
    StopMusic();
    return;
  }
  if (!nextSongData) return;
  std::shared_ptr<engine::AudioClip> clip = SongPreview::Clip(*nextSongData, kTag);
  if (!clip) return;
  // Row previews are stopped before the card's own starts, so that two songs are not heard
  // together.
  if (SongListView* list = songListView.Get()) list->StopAllItemListen();
  if (auto* icon = listenBtnSp.Get()) icon->SetSprite(listenSp[1]);
  isPlay = true;
  // Start returns how long the preview may run, in seconds; Update counts it down and calls
  // StopMusic at zero.
  listenct = SongPreview::Start(audioSoure.Get(), clip);
}

void MainView::StopMusic() {
  // Remembered before the flag is cleared, because SongPreview::Stop is told whether a preview was
  // really running. StopMusic is also called from OnHide, when there may be none.
  const bool wasPlaying = isPlay;
  isPlay = false;
  listenct = 0.0f;
  if (auto* icon = listenBtnSp.Get()) icon->SetSprite(listenSp[0]);
  SongPreview::Stop(audioSoure.Get(), wasPlaying);
}

void MainView::Update() {
  // Files dropped onto the window become own songs while the menu is up; during a run they wait.
  if (IsShown()) TakeDroppedFiles();
  if (IsShown() && isInit) TakeNewerSongList();
  // Unscaled time keeps the cover turning and the preview ending on schedule even if the game's
  // time scale is changed.
  const float dt = static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  if (engine::Image* pic = curSongPic.Get()) {
    glm::vec3 angles = pic->transform()->localEulerAngles();
    // Takes off whole turns so the angle cannot grow without limit: -362 becomes -2, which looks
    // the same.
    angles.z = std::fmod(angles.z - kCardTurnSpeed * dt, 360.0f);
    pic->transform()->SetLocalEulerAngles(angles);
  }
  if (!isPlay) return;
  listenct -= dt;
  if (listenct <= 0.0f) StopMusic();
}

void MainView::OnHide(bool animation) {
  UIBase::OnHide(animation);
  if (SongListView* list = songListView.Get()) list->StopAllItemListen();
  StopMusic();
  // Paused last, so the background music is left paused whatever stopping the previews did to it.
  // RefreshUI plays it again when the menu returns.
  if (AudioManager* audio = AudioManager::Instance()) audio->PauseBGM();
}

void MainView::OpenDownload(const SongDataPtr& level) {
  // The card has no song when nextSongData is null, and PLAY then does nothing beyond its tap
  // sound.
  if (!level) return;
  DownLoadPanel::Show(level, true);
}

// Opens a panel if its prefab is present, and otherwise shows the coming-soon tip. The result
// tells the caller whether the panel opened, which SetBtnClick needs before it configures the
// settings.
bool MainView::ShowLaterPanel(UIType type, bool animation) {
  UIManager* manager = UIManager::Instance();
  // The enum's value is the index into the name table, so the two must keep the same order.
  const std::string& asset = UITypes::AssetNames()[static_cast<size_t>(type)];
  if (!engine::Resources::HasPrefab(UIManager::uiPath + asset)) {
    manager->ShowTip(kComingSoon, 1.5f);
    return false;
  }
  return manager->ShowPanel(type, animation) != nullptr;
}

void MainView::ShowTab(int index) {
  PanelTools::PlayTap();
  ShowSongList(index);
}

void MainView::PlayGameBtnClick() {
  PanelTools::PlayTap();
  OpenDownload(nextSongData);
}

void MainView::NewSongBtnClick() {
  ShowTab(SongListView::kNew);
  if (engine::GameObject* dot = newSP.Get(); dot && dot->activeSelf()) {
    dot->SetActive(false);
    // Storing the count makes NewSongDotShown answer false until the number of new songs changes
    // again; hiding the dot alone would last only until the next refresh.
    PlayerLocalData::SetNewSongNum(static_cast<int>(DataManager::Instance()->GetNewSongList().size()));
  }
}

void MainView::AllSongBtnClick() { ShowTab(SongListView::kAll); }
void MainView::HotSongBtnClick() { ShowTab(SongListView::kHot); }
void MainView::FavSongBtnClick() { ShowTab(SongListView::kFavourite); }
void MainView::MySongBtnClick() { ShowTab(SongListView::kMine); }

void MainView::AddSongBtnClick() {
  PanelTools::PlayTap();
  UIManager::Instance()->ShowPanel(UIType::ADDSONG, true);
}
void MainView::AvatarBtnClick() { PanelTools::PlayTap(); }

void MainView::CoinBtnClick() {
  PanelTools::PlayTap();
  ShowLaterPanel(UIType::COINSHOP, true);
}

void MainView::MoreGameBtnClick() {
  PanelTools::PlayTap();
  Analytics::Event("moregame");
  ShowLaterPanel(UIType::MOREGAME, true);
}

void MainView::SetBtnClick() {
  PanelTools::PlayTap();
  if (!ShowLaterPanel(UIType::SETTING, true)) return;
  // The settings panel is told that it was opened from the menu and not during a run. This comes
  // after showing it, when the panel can be looked up.
  if (auto* settings = UIManager::Instance()->GetPanel<SettingPanel>(UIType::SETTING)) settings->SetIsGameing(false);
}

void MainView::CoinVideoBtnClick() {
  PanelTools::PlayTap();
  engine::Ref<MainView> self(this);
  // The coins are the player's even if the menu went away while the video played.
  RewardedOffer::Play([self] {
    TaskManager::Count(TaskData::TaskType::VIDEO, 1);
    Analytics::Event("video_get_coin_main");
    // The total is raised before the view is refreshed, so the label shows the new sum: 500 coins
    // and a reward of 80 read 580.
    PlayerLocalData::SetCoin(PlayerLocalData::Coin() + GameConfig::addVideoCoin);
    if (MainView* view = self.Get()) view->RefreshDataText();
    UIManager::Instance()->ShowTip("Got " + std::to_string(GameConfig::addVideoCoin) + " coins.", 1.5f);
  }, "video_get_coin_main");
}

void MainView::ShopBtnClick() {
  PanelTools::PlayTap();
  const std::string asset = UIManager::uiPath + UITypes::AssetNames()[static_cast<size_t>(UIType::THEME_MAIN)];
  // Checked before anything is hidden or marked as seen; otherwise a missing panel would leave the
  // player without a menu and with the red dot already spent. The other panels must be hidden in
  // between, so ShowLaterPanel does not fit here.
  if (!engine::Resources::HasPrefab(asset)) {
    UIManager::Instance()->ShowTip(kComingSoon, 1.5f);
    return;
  }
  if (engine::GameObject* dot = shopRedSP.Get(); dot && dot->activeSelf()) {
    PlayerLocalData::SetShowShopRed(false);
    // The saved flag is cleared along with the dot, because RefreshUI sets the dot from that flag
    // on the next show.
    dot->SetActive(false);
  }
  UIManager::Instance()->HideAllPanel(false);
  UIManager::Instance()->ShowPanel(UIType::THEME_MAIN, true);
}

void MainView::TaskBtnClick() {
  PanelTools::PlayTap();
  ShowLaterPanel(UIType::TASK, true);
}

// Stars, network and prefab are checked in turn, each refusal with its own tip and the menu left
// as it was. Only after the last check are the panels hidden and a match begun.
void MainView::BattleBtnClick() {
  PanelTools::PlayTap();
  if (PlayerLocalData::PlayerStar() < GameConfig::unlockMatchNum) {
    UIManager::Instance()->ShowTip("Get " + std::to_string(GameConfig::unlockMatchNum) + " stars to unlock!", 3.0f);
    return;
  }
  if (!NetworkTool::IsNetworkReachability()) {
    UIManager::Instance()->ShowTip("Please check your network!", 4.0f);
    return;
  }
  const std::string asset = UIManager::uiPath + UITypes::AssetNames()[static_cast<size_t>(UIType::MATCH)];
  if (!engine::Resources::HasPrefab(asset)) {
    UIManager::Instance()->ShowTip(kComingSoon, 1.5f);
    return;
  }
  UIManager::Instance()->HideAllPanel(false);
  BattleManager::Instance()->Match(false);
  UIManager::Instance()->ShowPanel(UIType::MATCH, false);
}

void MainView::DailySongBtnClick() {
  PanelTools::PlayTap();
  ShowLaterPanel(UIType::CHALLENGE, true);
  // Runs whether or not the challenge panel opened, so a row's preview does not play on beneath
  // it.
  if (SongListView* list = songListView.Get()) list->StopAllItemListen();
}
