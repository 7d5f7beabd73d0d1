/*
 * Runs the screen that gathers the four players of a battle, draws its song and passes the chosen
 * level on to be downloaded and played. RefreshUI resets the state of an opening and picks one of
 * two paths: MatchAction reveals simulated players on random delays, while UpdateOnline waits for
 * the server's match and ShowServerMatch displays it. Update advances matchTime, and half a second
 * past matchSucesTime both paths meet in AnnounceSong. From there the disc's animation completions
 * drive OnSongAnimComplete, which ends in PlayGame. Delayed callbacks carry the value of opening_
 * they were queued under and do nothing once it has changed.
 */
#include "ui/MatchPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "ui/DownLoadPanel.h"
#include "content/SongDifficulty.h"
#include "engine/tween/Ease.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/anim/SkeletonData.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/random/Random.h"
#include "engine/render/Sprite.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/BattleManager.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"

namespace {
constexpr const char* kTag = "Match";
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);
// Degrees per second of the searching ring.
constexpr float kSearchTurn = -180.0f;

// The song draw: "animation" spins the disc in, "animation2" spins it on while the song is
// picked, "animation3" beats it while the name shows.
void AddSongAnimation(engine::GameObject* disc) {
  // The skeleton data holds just names and lengths in seconds; the movement itself comes from the
  // poser below, which turns and scales the disc's transform.
  auto data = std::make_shared<engine::SkeletonData>();
  data->animations = {{"animation", 0.6f}, {"animation2", 0.5f}, {"animation3", 0.8f}};
  auto* skeleton = disc->AddComponent<engine::SkeletonAnimation>();
  skeleton->SetSkeletonData(data);
  skeleton->poser = [disc](engine::SkeletonAnimation& s) {
    engine::TrackEntry* e = s.GetCurrent(0);
    if (!e) return;
    // Progress through the clip, from 0 to 1. The floor of 0.01 guards the division against a zero
    // length.
    const float t = std::min(1.0f, e->trackTime / std::max(e->duration, 0.01f));
    float scale = 1.0f;
    float angle = 0.0f;
    if (e->animation == "animation") {
      scale = engine::SmoothStep(t);
      // A full turn ends at the angle it began with, so the change to "animation2" shows no jump.
      // Halfway through, at t = 0.5, the angle is -180.
      angle = -360.0f * t;
    } else if (e->animation == "animation2") {
      angle = -360.0f * t;
    } else {
      // One sine wave per pass: the scale is 1.08 at t = 0.25, 0.92 at t = 0.75, and 1 at both
      // ends, so repeats join smoothly.
      scale = 1.0f + 0.08f * std::sin(t * 6.2831853f);
    }
    disc->transform().SetLocalScale(glm::vec3(scale));
    disc->transform().SetLocalEulerAngles({0.0f, 0.0f, angle});
  };
  skeleton->Initialize(true);
}
}  // namespace

engine::GameObject* MatchPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<MatchPanel>("MatchPanel", parent, {640.0f, 960.0f});
  MatchPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  UiFactory::Label("Title", frame, {0.0f, 420.0f}, {560.0f, 60.0f}, "Online Battle", 42)
      ->SetFontStyle(engine::FontStyle::Bold);
  engine::Image* ring = UiFactory::Picture("Searching", frame, {0.0f, 300.0f}, {130.0f, 130.0f}, "ui_disc_hole");
  ring->SetRaycastTarget(false);
  panel->searchAnim = ring->gameObject();
  panel->timeText = UiFactory::Label("Time", frame, {0.0f, 300.0f}, {120.0f, 60.0f}, "0", 40);
  for (int i = 0; i < 4; ++i) {
    // Row centres fall at 160, 45, -70 and -185; with rows 100 high that leaves gaps of 15.
    const float y = 160.0f - 115.0f * static_cast<float>(i);
    engine::GameObject* row = UiFactory::Node("Player" + std::to_string(i), frame, {0.0f, y}, {560.0f, 100.0f});
    UiFactory::Picture("Bg", row, {0.0f, 0.0f}, {560.0f, 100.0f}, i == 0 ? "ui_row_mine" : "ui_row");
    Row& r = panel->rows[static_cast<size_t>(i)];
    r.root = row;
    r.avatar = UiFactory::Picture("Avatar", row, {-215.0f, 0.0f}, {80.0f, 80.0f}, "default_avatar_ui");
    r.name = UiFactory::Label("Name", row, {-30.0f, 0.0f}, {260.0f, 60.0f}, "", 30, glm::vec4(1.0f),
                              engine::TextAnchor::MiddleLeft);
    r.winRate = UiFactory::Label("Win", row, {190.0f, 0.0f}, {160.0f, 60.0f}, "", 28, kGold,
                                 engine::TextAnchor::MiddleRight);
  }
  engine::Image* disc = UiFactory::Picture("SongAnim", frame, {0.0f, -310.0f}, {150.0f, 150.0f}, "ui_disc");
  disc->SetRaycastTarget(false);
  AddSongAnimation(disc->gameObject());
  panel->songAnim = disc->gameObject()->GetComponent<engine::SkeletonAnimation>();
  // The listener holds a Ref and tests it before use, so a completion that comes after the panel
  // is gone does nothing.
  engine::Ref<MatchPanel> self(panel);
  panel->songAnim.Get()->Complete.AddListener([self](engine::TrackEntry& entry) {
    if (MatchPanel* p = self.Get()) p->OnSongAnimComplete(entry.animation);
  });
  panel->songNameText = UiFactory::Label("SongName", frame, {0.0f, -420.0f}, {580.0f, 56.0f}, "", 36, kGold);
  parts.root->SetActive(false);
  return parts.root;
}

void MatchPanel::RefreshUI() {
  // Invalidates the callbacks still queued by an earlier opening, which would otherwise reveal
  // rows or start play in this one. It must come before any new delay is queued.
  ++opening_;
  userList = BattleManager::Instance()->UserList;
  aimLoopNum = 0;
  matchTime = 0.0f;
  // Also the moment the last simulated player appears. On the online path ShowServerMatch replaces
  // it.
  matchSucesTime = engine::Random::Get().Range(5.0f, 10.0f);
  engine::Log::Infof(kTag, "the last opponent is found after {:.2f} s", matchSucesTime);
  isSelectSong = false;
  PanelTools::SetShown(searchAnim.Get(), true);
  if (engine::Text* t = timeText.Get()) PanelTools::SetShown(t->gameObject(), true);
  if (engine::Text* t = songNameText.Get()) PanelTools::SetShown(t->gameObject(), false);
  if (engine::SkeletonAnimation* anim = songAnim.Get()) {
    // Drops the clip left from an earlier draw, so that AnnounceSong starts the disc afresh.
    anim->ClearTracks();
    PanelTools::SetShown(anim->gameObject(), false);
  }
  PanelTools::SetText(timeText, "0");
  SetPersonData();
  BattleManager* battle = BattleManager::Instance();
  online_ = battle->online();
  if (!online_) {
    // The server's people are there, but only for a player signed in to it.
    if (!GameConfig::matchUrl().empty() && !BattleLink::Available()) {
      UIManager::Instance()->ShowTip("Sign in to meet other players: you race simulated players.", 3.0f);
    }
    MatchAction();
    return;
  }
  // Only the player is known until the server has formed the match; a rematch may be formed already.
  shownMatch_ = 0;
  for (size_t i = 1; i < rows.size(); ++i) PanelTools::SetShown(rows[i].root.Get(), false);
  // A match that is formed and not yet settled is shown at once. Otherwise shownMatch_ stays 0 and
  // UpdateOnline shows the match when its serial arrives.
  if (battle->link().match().seat >= 0 && battle->matchSerial() > 0 && !battle->link().settled()) ShowServerMatch();
}

void MatchPanel::UpdateOnline() {
  BattleManager* battle = BattleManager::Instance();
  // A lost connection counts only while no match is shown; after that, only unreachable() makes
  // the panel fall back.
  if (battle->link().unreachable() || (!battle->link().connected() && shownMatch_ == 0)) {
    engine::Log::Warn(kTag, "the match service cannot be reached; simulated players instead");
    battle->FallBackToDevice();
    UIManager::Instance()->ShowTip("The battle server cannot be reached: you race simulated players.", 3.0f);
    // Starts the opening over, reading the user list and online() again after the fallback.
    RefreshUI();
    return;
  }
  if (shownMatch_ != battle->matchSerial() && battle->matchSerial() > 0 && !isSelectSong) ShowServerMatch();
}

void MatchPanel::ShowServerMatch() {
  BattleManager* battle = BattleManager::Instance();
  // Remembering the serial keeps UpdateOnline from showing the same match again on the next frame.
  shownMatch_ = battle->matchSerial();
  userList = battle->UserList;
  SetPersonData();
  // The players found appear one by one, then the server's song is drawn.
  engine::Ref<MatchPanel> self(this);
  const uint64_t opening = opening_;
  for (size_t i = 0; i < rows.size(); ++i) {
    // An entry with an empty id has no player in it yet, so its row is not revealed.
    const bool filled = i < userList.size() && !userList[i]->id.empty();
    if (!filled) continue;
    engine::Engine::Get().delays().AfterUnscaled(
        0.25 * static_cast<double>(i + 1),
        [self, opening, i] {
          MatchPanel* panel = self.Get();
          if (!panel || panel->opening_ != opening) return;
          PanelTools::SetShown(panel->rows[i].root.Get(), true);
          panel->RefreshAvatar(static_cast<int>(i));
        },
        engine::Ref<engine::Object>(this));
  }
  // The four rows appear after 0.25, 0.5, 0.75 and 1 second, so this is when the last one shows;
  // the song draw follows half a second later.
  matchSucesTime = matchTime + 1.0f;
  const int levelId = battle->link().match().levelId;
  SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(levelId);
  if (!level) {
    engine::Log::Errorf(kTag, "the server's level {} is not in the catalogue; simulated players instead", levelId);
    battle->FallBackToDevice();
    // The row reveals queued above are dropped as well, because RefreshUI changes opening_.
    RefreshUI();
    return;
  }
  curSong = level;
}

// Fills as many rows as both lists cover. Entries of userList must not be null, as they are
// dereferenced unchecked.
void MatchPanel::SetPersonData() {
  for (size_t i = 0; i < rows.size() && i < userList.size(); ++i) {
    RefreshAvatar(static_cast<int>(i));
    PanelTools::SetText(rows[i].name, userList[i]->userName);
    PanelTools::SetText(rows[i].winRate, "Win: " + std::to_string(userList[i]->winRate));
  }
}

void MatchPanel::RefreshAvatar(int idx) {
  if (idx < 0 || idx >= static_cast<int>(userList.size()) || idx >= static_cast<int>(rows.size())) return;
  const BattleUserData& user = *userList[static_cast<size_t>(idx)];
  BattleManager::ShowAvatar(rows[static_cast<size_t>(idx)].avatar.Get(), user, user.DefaultAvatar());
}

void MatchPanel::MatchAction() {
  engine::Random& random = engine::Random::Get();
  // Each range starts where the previous delay ended, so the rows appear in order. With
  // matchSucesTime at 6, d1 lies between 0.25 and 2, and d2 between d1 and 3. The minimum of 5
  // keeps the upper bound of d1 above 0.25.
  const float d1 = random.Range(0.25f, matchSucesTime / 3.0f);
  const float d2 = random.Range(d1, matchSucesTime / 2.0f);
  const std::array<float, 4> delays{0.25f, d1, d2, matchSucesTime};
  engine::Ref<MatchPanel> self(this);
  const uint64_t opening = opening_;
  for (size_t i = 0; i < rows.size(); ++i) {
    PanelTools::SetShown(rows[i].root.Get(), false);
    engine::Engine::Get().delays().AfterUnscaled(
        delays[i],
        [self, opening, i] {
          MatchPanel* panel = self.Get();
          if (!panel || panel->opening_ != opening) return;
          PanelTools::SetShown(panel->rows[i].root.Get(), true);
          panel->RefreshAvatar(static_cast<int>(i));
        },
        engine::Ref<engine::Object>(this));
  }
}

void MatchPanel::Update() {
  // Avatars still on their way when a row appeared show as soon as they arrive.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (engine::GameObject* row = rows[i].root.Get(); row && row->activeSelf()) RefreshAvatar(static_cast<int>(i));
  }
  if (online_) {
    UpdateOnline();
    // online_ is tested again because UpdateOnline may have fallen back and restarted the opening.
    // The level was already set by ShowServerMatch, so nothing is drawn here.
    if (online_ && shownMatch_ > 0 && matchTime >= matchSucesTime + 0.5f && !isSelectSong) {
      isSelectSong = true;
      AnnounceSong();
    }
  } else if (matchTime >= matchSucesTime + 0.5f && !isSelectSong) {
    SelectSong();
  }
  // Unscaled time, like the row delays, so the clock and the reveals stay in step when the game's
  // time scale changes.
  matchTime += static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  // Rounded to the nearest second, so "1" appears from 0.5 s on.
  PanelTools::SetText(timeText, std::to_string(static_cast<int>(std::lround(matchTime))));
}

void MatchPanel::SelectSong() {
  isSelectSong = true;
  DataManager* data = DataManager::Instance();
  const std::vector<SongDataPtr>& songs = data->GetAllSongList();
  if (!songs.empty()) {
    const int drawn = engine::Random::Get().Range(0, static_cast<int>(songs.size()));
    // A drawn song without an online level keeps the previous battle level; with none drawn
    // yet, the next song of the list that has one is taken, so the match can always start.
    for (size_t k = 0; k < songs.size(); ++k) {
      // Walks on from the drawn song and wraps round: with 5 songs and 3 drawn, the order is 3, 4,
      // 0, 1, 2.
      const SongDataPtr& song = songs[(static_cast<size_t>(drawn) + k) % songs.size()];
      SongDataPtr online;
      for (const SongDataPtr& level : data->GetLevelListBySongID(song->SongID)) {
        if (level->Difficulty == SongDifficulty::Expert) {
          online = level;
          break;
        }
      }
      if (online) {
        curSong = online;
        break;
      }
      // curSong survives RefreshUI, so a level from an earlier battle ends the search after the
      // first song.
      if (curSong) break;
    }
  }
  AnnounceSong();
}

void MatchPanel::AnnounceSong() {
  PanelTools::SetShown(searchAnim.Get(), false);
  if (engine::SkeletonAnimation* anim = songAnim.Get()) PanelTools::SetShown(anim->gameObject(), true);
  // The name is set now but its text stays hidden until ShowSongName, which keeps the result back
  // while the disc spins.
  PanelTools::SetText(songNameText, curSong ? curSong->SongName : "");
  if (engine::Text* t = timeText.Get()) PanelTools::SetShown(t->gameObject(), false);
  if (engine::SkeletonAnimation* anim = songAnim.Get()) anim->SetAnimation(0, "animation", false);
}

void MatchPanel::OnSongAnimComplete(const std::string& animation) {
  engine::SkeletonAnimation* anim = songAnim.Get();
  if (!anim) return;
  if (animation == "animation") {
    anim->SetAnimation(0, "animation2", true);
    return;
  }
  // Completions of "animation3" leave at the first test and are not counted. The second completion
  // of "animation2" goes on: with one pass of 0.6 s and two of 0.5 s, the name shows about 1.6 s
  // after the draw starts.
  if (animation != "animation2" || ++aimLoopNum < 2) return;
  aimLoopNum = 0;
  ShowSongName();
  anim->SetAnimation(0, "animation3", true);
  engine::Ref<MatchPanel> self(this);
  const uint64_t opening = opening_;
  engine::Engine::Get().delays().AfterUnscaled(
      kPlayDelay,
      [self, opening] {
        // The panel may have been hidden or reopened during the delay; in either case play must
        // not start from here.
        if (MatchPanel* panel = self.Get(); panel && panel->opening_ == opening && panel->IsShown()) panel->PlayGame();
      },
      engine::Ref<engine::Object>(this));
}

void MatchPanel::ShowSongName() {
  if (engine::Text* t = songNameText.Get()) PanelTools::SetShown(t->gameObject(), true);
}

void MatchPanel::PlayGame() {
  UIManager* ui = UIManager::Instance();
  ui->HideAllPanel(false);
  // Reached when no song has an Expert level and no earlier battle left one. The panels are
  // already hidden, so the menu has to be shown again.
  if (!curSong) {
    engine::Log::Error(kTag, "no song with an online level; back to the menu");
    ui->ShowPanel(UIType::MAIN, false);
    return;
  }
  DownLoadPanel::Show(curSong);
}
