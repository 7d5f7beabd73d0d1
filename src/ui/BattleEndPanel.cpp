/*
 * Shows how a battle ended, keeps the race running until the places are known, then offers a
 * rematch. RefreshUI resets the state and picks a path through online_. On the device, Update
 * raises the opponents' scores by chance and GameSettlement ranks them; online, UpdateOnline waits
 * for the server's standing and SettleOnline shows it. On both paths isSettlement ends the race
 * and starts the countdown in againTime, and isTimeEnd ends that. Rows are filled by their
 * position in userList, so both sorts redraw them. A connection lost before the standing moves the
 * battle to the device path.
 */
#include "ui/BattleEndPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/NetworkTool.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/random/Random.h"
#include "engine/render/Sprite.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteManager.h"
#include "gameplay/Run.h"
#include "meta/BattleManager.h"
#include "meta/BattleUserItem.h"
#include "ui/MatchPanel.h"
#include "meta/TaskManager.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr const char* kTag = "BattleEnd";
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);
// Seconds CloseClick waits after hiding the panel before GoToMain opens the main screen.
constexpr double kGoToMainDelay = 0.2;
// Odds (per cent) that an opponent who is out asks for a rematch.
constexpr int kAskAgainPercent = 25;
const std::string kNoNetwork = "Please check your network!";

}  // namespace

engine::GameObject* BattleEndPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<BattleEndPanel>("BattleEndPanel", parent, {640.0f, 1000.0f});
  BattleEndPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  UiFactory::Label("Title", frame, {0.0f, 440.0f}, {500.0f, 60.0f}, "Battle Over", 42)
      ->SetFontStyle(engine::FontStyle::Bold);
  UiFactory::HandlerButton("CloseClick", frame, {280.0f, 450.0f}, {70.0f, 70.0f}, "icon_close", "", 0,
                           [panel] { panel->CloseClick(); });
  panel->songIcon = UiFactory::Picture("SongIcon", frame, {-120.0f, 370.0f}, {44.0f, 44.0f}, "ui_disc");
  panel->songNameText = UiFactory::Label("SongName", frame, {0.0f, 370.0f}, {460.0f, 50.0f}, "", 32, kGold);
  panel->updatingText = UiFactory::Label("Updating", frame, {0.0f, 305.0f}, {300.0f, 44.0f}, "Updating", 28);
  // Rows are 108 high and 120 apart, which leaves a gap of 12: y is 205, 85, -35 and -155. A row
  // belongs to a place and not to a player, so SetPersonData fills it again after a sort.
  for (int i = 0; i < 4; ++i) {
    const float y = 205.0f - 120.0f * static_cast<float>(i);
    engine::GameObject* row = UiFactory::Node("Player" + std::to_string(i), frame, {0.0f, y}, {580.0f, 108.0f});
    Row& r = panel->rows[static_cast<size_t>(i)];
    r.root = row;
    r.bg = UiFactory::Picture("Bg", row, {0.0f, 0.0f}, {580.0f, 108.0f}, "ui_row");
    engine::Image* badge = UiFactory::Picture("Badge", row, {-245.0f, 0.0f}, {64.0f, 64.0f}, "medal_1");
    r.badge = badge->gameObject();
    // The number is a child of the badge, so ShowBadges shows and hides the two together.
    r.place = UiFactory::Label("Place", badge->gameObject(), {0.0f, 0.0f}, {64.0f, 64.0f}, std::to_string(i + 1), 30,
                               glm::vec4(0.15f, 0.1f, 0.05f, 1.0f));
    r.avatar = UiFactory::Picture("Avatar", row, {-165.0f, 0.0f}, {80.0f, 80.0f}, "default_avatar_ui");
    r.name = UiFactory::Label("Name", row, {-10.0f, 16.0f}, {210.0f, 44.0f}, "", 28, glm::vec4(1.0f),
                              engine::TextAnchor::MiddleLeft);
    r.score = UiFactory::Label("Score", row, {-10.0f, -24.0f}, {210.0f, 40.0f}, "0", 28, kGold,
                               engine::TextAnchor::MiddleLeft);
    engine::Image* chat = UiFactory::Picture("Chat", row, {205.0f, 0.0f}, {150.0f, 56.0f}, "btn_green");
    UiFactory::Label("Text", chat->gameObject(), {0.0f, 0.0f}, {150.0f, 56.0f}, "Rematch!", 24);
    r.chat = chat->gameObject();
  }
  panel->againTip = UiFactory::Label("AgainTip", frame, {0.0f, -290.0f}, {580.0f, 50.0f}, "", 30);
  panel->againBtn = UiFactory::HandlerButton("AgainClick", frame, {-150.0f, -400.0f}, {250.0f, 96.0f}, "btn_orange",
                                             "Rematch", 36, [panel] { panel->AgainClick(); });
  UiFactory::HandlerButton("MatchClick", frame, {150.0f, -400.0f}, {250.0f, 96.0f}, "btn_blue", "New match", 34,
                           [panel] { panel->MatchClick(); });
  parts.root->SetActive(false);
  return parts.root;
}

// Without a NoteManager the total is 0, and AutoAddScore then cuts an opponent's first gain back
// to 0 and puts that opponent out.
int BattleEndPanel::TotalScore() {
  NoteManager* spawner = NoteManager::Instance();
  return spawner ? spawner->TotalScore : 0;
}

// Resets the flags and timers first, because Update reads them on both paths. The run's score and
// extra coins are booked here on each call, so it must run once per finished run.
void BattleEndPanel::RefreshUI() {
  isSettlement = isTimeEnd = false;
  GameManager* game = GameManager::Instance();
  curSong = game ? game->GetPlayingSong() : nullptr;
  upScoreTime = textTime = 0.0f;
  againTime = kRematchTime;
  PanelTools::SetShown(againTip, false);
  PanelTools::SetShown(updatingText, true);
  PanelTools::SetText(updatingText, "Updating");
  userList = BattleManager::Instance()->UserList;
  myUserData = BattleManager::Instance()->LocalPlayer();
  SetAgainButton(true);
  if (game) {
    TaskManager::Count(TaskData::TaskType::SCORE, game->run().Score);
    PlayerLocalData::SetCoin(PlayerLocalData::Coin() + game->run().ExtraCoinNum);
  }
  ShowBadges(false);
  BattleManager* battle = BattleManager::Instance();
  // Both are needed: an online battle whose link has already dropped is finished on the device
  // from the start.
  online_ = battle->online() && battle->link().connected();
  againPending_ = false;
  if (online_) {
    // Kept so that UpdateOnline can tell a rematch by a serial that differs from this one.
    matchSerial_ = battle->matchSerial();
    if (game) {
      myUserData->score = game->run().Score;
      battle->link().ReportFinish(GlobalColck::GetTrackTime(), game->run().Score);
    }
    SortOnline();
    ShowSongName();
    // The standing may already be here when the panel opens; settling now spares a frame of
    // "Updating".
    if (battle->link().settled()) SettleOnline();
    return;
  }
  // In score order from the first frame, not only from the first simulation step.
  SortUsers();
  ShowSongName();
  if (IsGameEnd()) GameSettlement();
  if (isSettlement) {
    PanelTools::SetShown(updatingText, false);
    // A race that is over at once skips AutoAddScore, so the opponents who are out get their one
    // chance to ask for a rematch here.
    for (int idx = 0; idx < static_cast<int>(userList.size()); ++idx) AutoAgain(idx);
  }
}

// The text is set before its width is read, as the icon's place depends on it. A title 200 wide
// starts at -100, so the icon's centre goes to -130 and its 44 wide picture ends at -108, just
// left of the title.
void BattleEndPanel::ShowSongName() {
  PanelTools::SetText(songNameText, curSong ? curSong->SongName : "");
  engine::Text* name = songNameText.Get();
  engine::Image* icon = songIcon.Get();
  if (!name || !icon) return;
  const glm::vec3 p = icon->transform()->localPosition();
  icon->transform()->SetLocalPosition({-name->preferredWidth() / 2.0f - 30.0f, p.y, p.z});
}

// Stops at the shorter of the rows and the list, so fewer than four players leave the remaining
// rows as they were. It also takes myUserData from the list again, which is what GameSettlement
// reads the place from.
void BattleEndPanel::SetPersonData() {
  for (size_t i = 0; i < rows.size() && i < userList.size(); ++i) {
    const BattleUserData& user = *userList[i];
    if (user.IsLocalPlayer()) myUserData = userList[i];
    const Row& r = rows[i];
    BattleManager::ShowAvatar(r.avatar.Get(), user, user.DefaultAvatar());
    // 210 is the width given to the name label in Build; change the two together.
    if (engine::Text* n = r.name.Get()) n->SetText(BattleUserItem::FitName(*n, user.userName, 210.0f));
    PanelTools::SetText(r.score, engine::Text::FormatN0(user.score));
    if (engine::Image* bg = r.bg.Get()) bg->SetSprite(user.IsLocalPlayer() ? "ui_row_mine" : "ui_row");
  }
}

// Matches bubbles to players by index, so it has to run after a sort as well as after a change of
// isAgain.
void BattleEndPanel::ShowChat() {
  for (size_t i = 0; i < rows.size() && i < userList.size(); ++i) PanelTools::SetShown(rows[i].chat.Get(), userList[i]->isAgain);
}

// A local player who is not out ends the race at once, whatever the opponents do. One who is out
// has to wait until no opponent is left in it.
bool BattleEndPanel::IsGameEnd() const {
  if (myUserData && !myUserData->isDeath) return true;
  // Every opponent, wherever the sort has put it: one in the lead is still in the race.
  for (size_t i = 0; i < userList.size(); ++i) {
    if (!userList[i]->IsLocalPlayer() && !userList[i]->isDeath) return false;
  }
  return true;
}

// Players who both have a rank above 0 are ordered by it; otherwise the board position decides.
// The rows are redrawn even when the order stays the same, since scores and rematch requests may
// have changed.
void BattleEndPanel::SortOnline() {
  BattleManager* battle = BattleManager::Instance();
  // The standing's places once given, else the server's last board: the same order on every screen.
  std::stable_sort(userList.begin(), userList.end(), [battle](const BattleUserDataPtr& a, const BattleUserDataPtr& b) {
    if (a->rank > 0 && b->rank > 0) return a->rank < b->rank;
    return battle->BoardPosition(*a) < battle->BoardPosition(*b);
  });
  SetPersonData();
  ShowChat();
}

// Takes the place from ApplyStanding and the length of the countdown from the link, in
// milliseconds: 6000 becomes 6 s. It writes no coins itself, unlike GameSettlement, and shows just
// the tip.
void BattleEndPanel::SettleOnline() {
  const int place = BattleManager::Instance()->ApplyStanding();
  isSettlement = true;
  againTime = static_cast<float>(BattleManager::Instance()->link().rematchMs()) / 1000.0f;
  PanelTools::SetShown(updatingText, false);
  // Sorted again after ApplyStanding, so that the rows follow the places and not the last board.
  SortOnline();
  if (place == 1 || place == 2) {
    const int coins = place == 1 ? kFirstCoins : kSecondCoins;
    UIManager::Instance()->ShowTip("You got " + std::to_string(coins) + " coins.", 1.5f);
  }
  engine::Log::Infof(kTag, "online battle over: place {}", place);
  ShowBadges(true);
  // A rematch asked for during the race was held back by AgainClick; it is sent here, once, now
  // that the standing is in.
  if (againPending_) {
    againPending_ = false;
    BattleManager::Instance()->link().AskAgain();
  }
}

// Runs each frame while online_ is set. It may clear online_, in which case Update goes on with
// the device path in the same frame.
void BattleEndPanel::UpdateOnline(float dt) {
  BattleManager* battle = BattleManager::Instance();
  BattleLink& link = battle->link();
  // Comes before the other checks so that a rematch is entered at whatever stage it is drawn, even
  // after isTimeEnd, which makes the code below return early.
  if (battle->matchSerial() != matchSerial_) {
    // The server drew the rematch, for those who asked only.
    AutoAgainPlay();
    return;
  }
  if (!isSettlement) {
    if (link.settled()) {
      SettleOnline();
    } else if (!link.connected()) {
      // The server is gone: the race ends on the device, as a battle without it does.
      engine::Log::Warn(kTag, "the match service is gone; the race ends on the device");
      // isSettlement is still false here, so Update carries on from the present scores and
      // GameSettlement gives the places.
      online_ = false;
      return;
    } else {
      SortOnline();
    }
    return;
  }
  ShowChat();
  if (isTimeEnd) return;
  // Held at 0 and not closed by the clock: the panel stays on "Time:0" until the match is closed,
  // the link drops or a new serial arrives.
  againTime = std::max(0.0f, againTime - dt);
  PanelTools::SetShown(againTip, true);
  PanelTools::SetText(againTip, "Time:" + std::to_string(std::lround(againTime)));
  if (link.closedMatch() || !link.connected()) {
    isTimeEnd = true;
    PanelTools::SetText(againTip, "All players have exited.");
    SetAgainButton(false);
  }
}

void BattleEndPanel::Update() {
  const float dt = static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  if (online_) {
    UpdateOnline(dt);
    // Tested a second time because UpdateOnline may just have given up the server.
    if (online_) return;
  }
  if (isSettlement && !isTimeEnd) {
    againTime -= dt;
    PanelTools::SetShown(againTip, true);
    // Rounded to the nearest second, so 5.6 s left reads "Time:6". The lower bound keeps a long
    // last frame from showing a negative number.
    PanelTools::SetText(againTip, "Time:" + std::to_string(std::max(0L, std::lround(againTime))));
  }
  // againTime falls only after the settlement, so this cannot fire during the race. On the device
  // the player's own request is enough for a rematch; the opponents' bubbles do not decide it.
  if (againTime < 0.0f && !isTimeEnd) {
    isTimeEnd = true;
    if (myUserData && myUserData->isAgain) {
      AutoAgainPlay();
    } else {
      PanelTools::SetText(againTip, "All players have exited.");
      SetAgainButton(false);
    }
    return;
  }
  // After the settlement just the countdown above is left to do; going on would rank the players
  // and pay the coins again.
  if (isSettlement) return;
  if (IsGameEnd()) {
    PanelTools::SetShown(updatingText, false);
    GameSettlement();
    return;
  }
  upScoreTime += dt;
  textTime += dt;
  // Scores move once per kScoreStep and not per frame, and the rows are sorted right after, so the
  // order on screen follows the new scores.
  if (upScoreTime >= kScoreStep) {
    upScoreTime = 0.0f;
    AutoAddScore();
    SortUsers();
  }
  if (engine::Text* t = updatingText.Get(); t && t->gameObject()->activeSelf()) {
    // Tested from the longest time down, since a time of 1.6 s would also pass the 0.5 s test. The
    // dots go from one to three in steps of half a second and start over at 2 s.
    if (textTime >= 2.0f) {
      t->SetText("Updating.");
      textTime = 0.0f;
    } else if (textTime >= 1.5f) {
      t->SetText("Updating...");
    } else if (textTime >= 1.0f) {
      t->SetText("Updating..");
    } else if (textTime >= 0.5f) {
      t->SetText("Updating.");
    }
  }
}

// Moves each opponent still in the race one step on and may take them out of it. The list is not
// sorted inside the loop, so the index given to AutoAgain still fits.
void BattleEndPanel::AutoAddScore() {
  engine::Random& random = engine::Random::Get();
  const int total = TotalScore();
  for (size_t i = 0; i < userList.size(); ++i) {
    BattleUserData& user = *userList[i];
    if (user.IsLocalPlayer() || user.isDeath) continue;
    user.score += random.Range(100, 500);
    // Drops the last digit, so scores stay multiples of ten: 1237 becomes 1230.
    user.score -= user.score % 10;
    // The limit is drawn anew at each step, between 0.3 and 0.8 of the total. With a total of
    // 10000, a score under 3000 stays in the race, while one above 8000 passes the test and leaves
    // it to the second draw.
    if (random.Range(0.3f, 0.8f) * static_cast<float>(total) < static_cast<float>(user.score)) {
      if (random.Range(0, 2) == 0) user.isDeath = true;
    }
    // The total is the ceiling: an opponent who would pass it stops there and is out, so the race
    // comes to an end.
    if (user.score > total) {
      user.score = total;
      user.isDeath = true;
    }
    // Opponents already out were skipped above, so this is reached for the last time in the step
    // that puts them out.
    AutoAgain(static_cast<int>(i));
  }
}

// Does nothing for the local player, for an opponent still racing or for one who has already
// asked.
void BattleEndPanel::AutoAgain(int idx) {
  if (idx < 0 || idx >= static_cast<int>(userList.size())) return;
  BattleUserData& user = *userList[static_cast<size_t>(idx)];
  if (user.IsLocalPlayer() || !user.isDeath || user.isAgain) return;
  if (engine::Random::Get().Range(0, 100) < kAskAgainPercent) {
    user.isAgain = true;
    ShowChat();
  }
}

// Highest score first. The sort is stable, so players with equal scores keep their order and do
// not swap rows from step to step.
void BattleEndPanel::SortUsers() {
  std::stable_sort(userList.begin(), userList.end(),
                   [](const BattleUserDataPtr& a, const BattleUserDataPtr& b) { return a->score > b->score; });
  SetPersonData();
  ShowChat();
}

// Ends a battle on the device. SortUsers has to come first, because a place is the index in the
// sorted list plus one; equal scores therefore still get different places.
void BattleEndPanel::GameSettlement() {
  SortUsers();
  isSettlement = true;
  for (size_t i = 0; i < userList.size(); ++i) userList[i]->rank = static_cast<int>(i) + 1;
  const int place = myUserData ? myUserData->rank : 0;
  // First place pays 50 coins and second 25, and both count as a win. A place of 0, without a
  // local player, pays nothing.
  if (place == 1 || place == 2) {
    const int coins = place == 1 ? kFirstCoins : kSecondCoins;
    PlayerLocalData::SetCoin(PlayerLocalData::Coin() + coins);
    PlayerLocalData::SetBattleGameNumWin(PlayerLocalData::BattleGameNumWin() + 1);
    UIManager::Instance()->ShowTip("You got " + std::to_string(coins) + " coins.", 1.5f);
  }
  engine::Log::Infof(kTag, "battle over: place {}", place);
  ShowBadges(true);
}

// The badges stay hidden until the places are final. Fourth place borrows the bronze sprite and
// tints it grey.
void BattleEndPanel::ShowBadges(bool shown) {
  for (size_t i = 0; i < rows.size(); ++i) {
    engine::GameObject* badge = rows[i].badge.Get();
    PanelTools::SetShown(badge, shown);
    if (!badge || !shown) continue;
    // Gold, silver and bronze; the fourth place has a plain grey disc.
    auto* image = badge->GetComponent<engine::Image>();
    image->SetSprite(i < 3 ? "medal_" + std::to_string(i + 1) : "medal_3");
    image->SetColor(i < 3 ? glm::vec4(1.0f) : glm::vec4(0.55f, 0.55f, 0.6f, 1.0f));
  }
}

// The sprite is changed along with the state, so that the button looks as it behaves.
void BattleEndPanel::SetAgainButton(bool enabled) {
  engine::Button* button = againBtn.Get();
  if (!button) return;
  button->SetInteractable(enabled);
  if (auto* look = button->gameObject()->GetComponent<engine::Image>()) look->SetSprite(enabled ? "btn_orange" : "btn_grey");
}

// Records the wish in isAgain, which the device path reads when the countdown ends. Online the
// request also goes to the server, at once after the standing or through againPending_ before it.
void BattleEndPanel::AgainClick() {
  if (!NetworkTool::IsNetworkReachability()) {
    UIManager::Instance()->ShowTip(kNoNetwork, 4.0f);
    return;
  }
  if (myUserData) myUserData->isAgain = true;
  ShowChat();
  if (online_) {
    if (isSettlement) {
      BattleManager::Instance()->link().AskAgain();
    } else {
      againPending_ = true;
    }
  }
  if (!isSettlement) {
    PanelTools::SetShown(againTip, true);
    PanelTools::SetText(againTip, "Wait for other players to finish.");
  }
}

// Enters the rematch for both paths. It differs from MatchClick in passing true to Match and in
// not checking the network first.
void BattleEndPanel::AutoAgainPlay() {
  UIManager* ui = UIManager::Instance();
  ui->HideAllPanel(false);
  BattleManager::Instance()->Match(true);
  ui->ShowPanel(UIType::MATCH, false);
}

void BattleEndPanel::MatchClick() {
  if (!NetworkTool::IsNetworkReachability()) {
    UIManager::Instance()->ShowTip(kNoNetwork, 4.0f);
    return;
  }
  UIManager* ui = UIManager::Instance();
  ui->HideAllPanel(false);
  BattleManager::Instance()->Match(false);
  ui->ShowPanel(UIType::MATCH, false);
}

void BattleEndPanel::CloseClick() {
  UIManager::Instance()->HidePanel(UIType::BATTLEEND, true);
  // The panel may be gone when the delay ends, so the callback holds a Ref and checks it instead
  // of keeping a bare pointer.
  engine::Engine::Get().delays().After(kGoToMainDelay, [self = engine::Ref<BattleEndPanel>(this)] {
    if (BattleEndPanel* panel = self.Get()) panel->GoToMain();
  }, engine::Ref<engine::Object>(this));
}

// Leaves the online battle before the main screen opens, then posts the events that end the game
// scene and refresh the main one.
void BattleEndPanel::GoToMain() {
  BattleManager::Instance()->LeaveOnline();
  UIManager::Instance()->ShowPanel(UIType::MAIN, true);
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, this);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::ReScene, this);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::TaskRedRefresh, this);
}
