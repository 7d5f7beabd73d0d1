/*
 * Builds the leaderboard panel and keeps its list, own row, level label and arrows in step with
 * curSong and curRankType. InitData finds where the passed level stands, then ShowRankList loads
 * that level's board, enters the player if signed in and ends in RefreshMyRank. Arrow presses
 * reach the same ShowRankList through NextRankClick and ShowPosition, and a finished sign-in calls
 * it too. Build has to run first, because it fills the references that the other methods use.
 */
#include "ui/RankPanel.h"

#include <memory>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "meta/ChallengeManager.h"
#include "ui/GameOverPanel.h"
#include "ui/RankItem.h"
#include "ui/RankListView.h"
#include "meta/RankManager.h"
#include "player/FBManager.h"
#include "player/SignInReward.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr const char* kTag = "Rank";
constexpr float kRowHeight = 84.0f;
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);

// Gives the login service only if it exists and has a signed-in user, so that callers need a
// single null check for both cases.
VorniskTools::FBManager* SignedIn() {
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  return fb && fb->IsLoggedIn() ? fb : nullptr;
}

void BuildList(RankPanel* panel, engine::GameObject* frame) {
  engine::GameObject* viewport = UiFactory::Node("ScrollView", frame, {0.0f, -15.0f}, {640.0f, 700.0f});
  engine::GameObject* content = UiFactory::ScrollContent(viewport, 0.35f, {620.0f, kRowHeight});
  auto* list = content->AddComponent<RankListView>();
  // This size equals the 620 by 84 root node that RankItem::Build makes, so the two have to be
  // changed together.
  list->itemSizeDelta = {620.0f, kRowHeight};
  list->itemTemplate = [](engine::Transform* parent) { return RankItem::Build(parent); };
  list->BindScrollView(viewport);
  panel->listView = list;
}

// The columns repeat the x positions of RankItem::Build (-260, -185, -20 and 185), so that the
// player's own row lines up with the rows of the list above it.
void BuildMyRow(RankPanel* panel, engine::GameObject* frame) {
  engine::GameObject* area = UiFactory::Node("MyRank", frame, {0.0f, -425.0f}, {620.0f, 90.0f});
  UiFactory::Picture("Bg", area, {0.0f, 0.0f}, {620.0f, 88.0f}, "ui_row_mine");
  panel->myRankArea = area;
  panel->myMedal = UiFactory::Picture("Medal", area, {-260.0f, 0.0f}, {52.0f, 52.0f}, RankItem::medalSp[0]);
  panel->myPlaceText = UiFactory::Label("Place", area, {-260.0f, 0.0f}, {80.0f, 60.0f}, "99+", 28);
  panel->myAvatar = UiFactory::Picture("Avatar", area, {-185.0f, 0.0f}, {58.0f, 58.0f}, "default_avatar_ui");
  panel->myNameText = UiFactory::Label("Name", area, {-20.0f, 0.0f}, {250.0f, 60.0f}, "", 28, glm::vec4(1.0f),
                                       engine::TextAnchor::MiddleLeft);
  panel->myScoreText = UiFactory::Label("Score", area, {185.0f, 0.0f}, {200.0f, 60.0f}, "", 28, kGold,
                                        engine::TextAnchor::MiddleRight);

  // The button's own label stays empty because its icon, text and coin reward are separate
  // children. The reward is read from GameConfig::facebookCoin once, when the panel is built.
  engine::Button* offer = UiFactory::HandlerButton("FacebookTouch", frame, {0.0f, -425.0f}, {520.0f, 84.0f}, "btn_blue",
                                                   "", 0, [panel] { panel->FacebookTouch(); });
  UiFactory::Picture("icon", offer->gameObject(), {-210.0f, 0.0f}, {56.0f, 56.0f}, "default_avatar_ui");
  UiFactory::Label("Text", offer->gameObject(), {-10.0f, 0.0f}, {320.0f, 60.0f}, "Sign in to join", 30);
  UiFactory::Picture("icon_coin", offer->gameObject(), {170.0f, 0.0f}, {40.0f, 40.0f}, "ui_coin");
  UiFactory::Label("Text_num", offer->gameObject(), {220.0f, 0.0f}, {70.0f, 50.0f},
                   "+" + std::to_string(GameConfig::facebookCoin), 26, glm::vec4(1.0f, 0.9f, 0.5f, 1.0f),
                   engine::TextAnchor::MiddleLeft);
  panel->loginOffer = offer->gameObject();
}
}  // namespace

engine::GameObject* RankPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<RankPanel>("RankPanel", parent, {680.0f, 1120.0f});
  RankPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  UiFactory::Label("Title", frame, {0.0f, 500.0f}, {500.0f, 60.0f}, "Leaderboard", 42)
      ->SetFontStyle(engine::FontStyle::Bold);
  panel->songNameText = UiFactory::Label("SongName", frame, {0.0f, 445.0f}, {460.0f, 46.0f}, "", 32);
  // The icon is a child of the name label, which lets InitData place it relative to the text.
  panel->musicIcon = UiFactory::Picture("MusicIcon", panel->songNameText.Get()->gameObject(), {-40.0f, 0.0f},
                                        {36.0f, 36.0f}, "icon_headphones");
  panel->leftBtn = UiFactory::HandlerButton("LeftRankClick", frame, {-230.0f, 400.0f}, {80.0f, 56.0f}, "btn_blue",
                                            "<", 34, [panel] { panel->NextRankClick(0); });
  panel->rightBtn = UiFactory::HandlerButton("RightRankClick", frame, {230.0f, 400.0f}, {80.0f, 56.0f}, "btn_blue",
                                             ">", 34, [panel] { panel->NextRankClick(1); });
  panel->levelText = UiFactory::Label("Level", frame, {0.0f, 400.0f}, {300.0f, 50.0f}, "", 30, kGold);
  BuildList(panel, frame);
  BuildMyRow(panel, frame);
  UiFactory::HandlerButton("CloseClick", frame, {300.0f, 520.0f}, {70.0f, 70.0f}, "icon_close", "", 0,
                           [panel] { panel->CloseClick(); });
  parts.root->SetActive(false);
  return parts.root;
}

// With n = 4, positions 0, 1, 2, 3 give the indexes 0, 1, 3, 2. With fewer than two levels there
// is nothing to swap and t comes back unchanged, even for an empty list, so ShowPosition still
// checks the result against the list's size.
int RankPanel::LevelIndexAt(int t, int n) {
  if (n < 2 || t < n - 2) return t;
  return t == n - 2 ? n - 1 : n - 2;
}

// Searches through LevelIndexAt instead of having a formula of its own, so the two cannot
// disagree. With n = 4, index 3 is found at position 2. An index that no position shows gives 0,
// and so does an empty list.
int RankPanel::PositionOf(int index, int n) {
  for (int t = 0; t < n; ++t) {
    if (LevelIndexAt(t, n) == index) return t;
  }
  return 0;
}

void RankPanel::InitData(const SongDataPtr& data) {
  if (!data) return;
  // The server's board of the level shown may arrive after the panel opened.
  RankManager::Instance()->WatchBoard(engine::Ref<engine::Object>(this), [this] {
    // By the time the board arrives the panel may be hidden or the switcher may have moved on, so
    // it is drawn only while the level shown is the one RankManager's curSongID names.
    if (IsShown() && curSong && curSong->LevelID == RankManager::Instance()->curSongID) ShowRankList(curSong->Difficulty);
  });
  // Levels and RefreshFbLogin both read curSong, so it has to be set before they run.
  curSong = data;
  // The switcher starts where the passed level stands, so each arrow moves to another level.
  const std::vector<SongDataPtr> levels = Levels();
  const int n = static_cast<int>(levels.size());
  // Stays 0 if the passed level is not in the list.
  int index = 0;
  for (int i = 0; i < n; ++i) {
    if (levels[static_cast<size_t>(i)]->LevelID == data->LevelID) index = i;
  }
  curRankType = PositionOf(index, n);
  RefreshFbLogin();
  if (engine::Text* name = songNameText.Get()) {
    name->SetText(data->SongName);
    if (engine::Image* icon = musicIcon.Get()) {
      // Half the text's width plus 20 to the left puts the icon before the name: a width of 200
      // gives x = -120. The width is read after SetText, so it is that of the new name.
      icon->transform()->SetLocalPosition({-name->preferredWidth() / 2.0f - 20.0f, 0.0f, 0.0f});
    }
  }
  if (engine::Text* level = levelText.Get()) level->SetText(GameOverPanel::Capitalised(data->Difficulty));
  // With one level or none, both arrows are off.
  SetArrows(curRankType > 0, curRankType < n - 1);
  ShowRankList(data->Difficulty);
}

void RankPanel::ShowRankList(const std::string&) {
  RankListView* list = listView.Get();
  if (!list || !curSong) return;
  // Each level has its own board, scaled to what a perfect run of it scores.
  list->ReloadLevel(*curSong);
  if (SignedIn()) {
    // myData is one object used for all levels, so it must take this level's score before
    // UpdateMyRank; otherwise it would carry the previous level's score into this board.
    myData->score = curSong->LevelScore;
    RankManager::Instance()->UpdateMyRank(myData);
    // The list shows the player's row where its score puts it.
    list->ReloadData(0);
  }
  // Comes last because it reads the place and score from the board that was just loaded and
  // updated.
  RefreshMyRank();
}

void RankPanel::RefreshMyRank() {
  if (!curSong) return;
  RankManager* ranks = RankManager::Instance();
  // MyPlace is asked only if the board holds the player's entry; otherwise the place is 0 and the
  // row shows "99+".
  const int place = ranks->Holds(myData) ? ranks->MyPlace() : 0;
  shownPlace = place;
  // The place counts from 1, unlike the index in RankItem: place 2 takes medalSp[1], and place 4
  // shows its number instead of a medal.
  const bool medalled = place >= 1 && place <= static_cast<int>(RankItem::medalSp.size());
  if (engine::Image* medal = myMedal.Get()) {
    medal->gameObject()->SetActive(medalled);
    if (medalled) medal->SetSprite(RankItem::medalSp[static_cast<size_t>(place - 1)]);
  }
  if (engine::Text* text = myPlaceText.Get()) {
    text->gameObject()->SetActive(!medalled);
    text->SetText(place > 0 ? std::to_string(place) : "99+");
  }
  // A board of real players shows the verified best, which the player's entry holds.
  const int score = ranks->ShowsRealBoard() ? myData->score : curSong->LevelScore;
  if (engine::Text* text = myScoreText.Get()) text->SetText(RankItem::ScoreLabel(score));
}

// An empty result is an ordinary case: InitData then turns both arrows off, and ShowPosition
// returns before it indexes the list.
std::vector<SongDataPtr> RankPanel::Levels() const {
  if (!curSong) return {};
  // A daily song's levels are in the daily list, not in the catalogue.
  if (curSong->isDailySong) return ChallengeManager::Instance()->GetLevelListBySongID(curSong->SongID);
  if (!DataManager::Instance()) return {};
  return DataManager::Instance()->GetLevelListBySongID(curSong->SongID);
}

void RankPanel::ShowPosition(const std::vector<SongDataPtr>& levels) {
  const int index = LevelIndexAt(curRankType, static_cast<int>(levels.size()));
  if (index < 0 || index >= static_cast<int>(levels.size())) return;
  // curSong has to change before ShowRankList, which takes the level from it and ignores its
  // argument.
  curSong = levels[static_cast<size_t>(index)];
  if (engine::Text* level = levelText.Get()) level->SetText(GameOverPanel::Capitalised(curSong->Difficulty));
  ShowRankList(curSong->Difficulty);
}

// With three levels, a step right from position 1 reaches position 2, which shows level index 1
// and turns the right arrow off. The opposite arrow comes on because the level just left now lies
// on that side. Any type other than 1 counts as left.
void RankPanel::NextRankClick(int type) {
  PanelTools::PlayTap();
  const std::vector<SongDataPtr> levels = Levels();
  const int n = static_cast<int>(levels.size());
  if (type == 1) {
    if (curRankType < n - 1) {
      ++curRankType;
      ShowPosition(levels);
    }
    SetArrows(true, curRankType != n - 1);
  } else {
    if (curRankType > 0) {
      --curRankType;
      ShowPosition(levels);
    }
    SetArrows(curRankType != 0, true);
  }
}

void RankPanel::SetArrows(bool left, bool right) {
  if (engine::Button* b = leftBtn.Get()) b->SetInteractable(left);
  if (engine::Button* b = rightBtn.Get()) b->SetInteractable(right);
}

void RankPanel::RefreshFbLogin() {
  VorniskTools::FBManager* fb = SignedIn();
  if (engine::GameObject* area = myRankArea.Get()) area->SetActive(fb != nullptr);
  if (engine::GameObject* offer = loginOffer.Get()) offer->SetActive(fb == nullptr);
  // Signed out, myData keeps its old contents; ShowRankList does not hand it to the board in that
  // state.
  if (!fb) return;
  myData->score = curSong ? curSong->LevelScore : 0;
  myData->Person.name = fb->GetUserInfo().name;
  // This is the id that RankItem::InitData compares with to find the player's row.
  myData->Person.userId = GameConfig::myLocalId;
  if (engine::Text* name = myNameText.Get()) name->SetText(myData->Name());
  std::shared_ptr<engine::Sprite> picture = fb->GetAvatarSp();
  if (engine::Image* avatar = myAvatar.Get(); avatar && picture && picture->texture) avatar->SetTexture(picture->texture);
}

void RankPanel::FacebookTouch() {
  PanelTools::PlayTap();
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  if (!fb) {
    engine::Log::Error(kTag, "no social login service");
    return;
  }
  if (fb->IsLoggedIn()) return;
  // The panel may be gone when the login answers, so the callback holds an engine::Ref and checks
  // it before use. The result passes through SignInReward::Handle, and the panel is refreshed in
  // the callback given to it.
  fb->Login([self = engine::Ref<RankPanel>(this)](bool ok) {
    SignInReward::Handle(ok, [self] {
      RankPanel* panel = self.Get();
      if (!panel) return;
      // The entry gets its name and id here, before ShowRankList enters it in the board.
      panel->RefreshFbLogin();
      // The player's row joins the board shown now.
      if (panel->curSong) panel->ShowRankList(panel->curSong->Difficulty);
    });
  });
}

void RankPanel::CloseClick() {
  PanelTools::PlayTap();
  UIManager::Instance()->HidePanel(UIType::RANK, true);
}
