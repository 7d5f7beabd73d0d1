/*
 * Runs the title screen from profile set-up to the hand-over into the game scene. Awake readies
 * the profile, OnEnable begins loading the game scene with its activation held, and StartBtnClick
 * releases it. The load's completion callback then picks the first screen: the main menu, or the
 * first level for a new player. The load and the start each have a flag that lets them happen
 * once.
 */
#include "ui/LoginPanel.h"

#include <cmath>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/DataManager.h"
#include "ui/DownLoadPanel.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Input.h"
#include "ui/ProtocolPanel.h"
#include "engine/ui/Text.h"
#include "content/GameConfig.h"
#include "platform/Loom.h"
#include "platform/Vibration.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"
#include "player/SaveManager.h"
#include "player/SignInReward.h"
#include "base/EventManager.h"
#include "ui/FocusNavigator.h"
#include "base/MainSceneEvent.h"
#include "ui/UIManager.h"

namespace {
constexpr const char* kTag = "Login";
// The backdrop sways with the device's tilt after the title has settled.
constexpr float kTiltDelaySeconds = 1.8f;
}  // namespace

namespace {
bool SignedIn() {
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  return fb && fb->IsLoggedIn();
}
}  // namespace

void LoginPanel::Awake() {
  Loom::Initialize();
  Vibration::Init();
  // The profile comes before the rest: OnEnable, StartBtnClick and OnGameSceneLoaded read their
  // values from PlayerLocalData.
  PlayerLocalData::InitData();
  TellProfileTrouble();
  SaveManager::Instance()->GetGameDataFromHttp();
  if (engine::GameObject* background = bg.Get()) bgX_ = background->transform().position().x;
}

void LoginPanel::TellProfileTrouble() {
  const engine::KeyValueStore& store = engine::Engine::Get().prefs();
  // At most one tip is shown, and a profile that was replaced takes precedence over one that
  // cannot be written.
  if (store.startedFresh()) {
    engine::Log::Warnf(kTag, "profile unreadable; kept as {}", store.damagedCopy().string());
    UIManager::Instance()->ShowTip(kProfileDamagedTip, 5.0f);
  } else if (!store.saving()) {
    UIManager::Instance()->ShowTip(kCannotSaveTip, 5.0f);
  }
}

void LoginPanel::OnEnable() {
  // OnEnable can run again when the object is switched off and on; without the flag a second load
  // of the game scene would begin.
  if (loadStarted_) return;
  loadStarted_ = true;
  load_ = engine::Engine::Get().scenes().LoadSceneAsync(kGameScene);
  // Held until StartBtnClick, so a load that finishes early does not pull the player off the
  // title.
  load_->allowSceneActivation = false;
  load_->completed = [] { OnGameSceneLoaded(); };
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->SetBgmVolume(PlayerLocalData::BgmVolume());
    audio->PlayBGM();
  }
}

// After the scene's builder has wired the buttons.
void LoginPanel::Start() {
  if (engine::Text* coins = facebookCoinText.Get()) coins->SetText("+" + std::to_string(GameConfig::facebookCoin));
  // Offered to signed-out players; a null login service counts as signed out, and FacebookTouch
  // then logs an error.
  if (engine::GameObject* button = facebookBtn.Get()) button->SetActive(!SignedIn());
}

void LoginPanel::Update() {
  // Enter starts, once the terms notice (when it is up) has been accepted with it; once the keys
  // have moved the focus ring, Enter belongs to the button it marks.
  const bool ringShown = UIManager::HasInstance() && UIManager::Instance()->Focus() &&
                         UIManager::Instance()->Focus()->ringShown();
  if (!ringShown && engine::Input::GetKeyDown(engine::KeyCode::Return)) {
    auto* notice = gameObject()->GetComponentInChildren<ProtocolPanel>();
    if (notice) {
      notice->AcceptTouch();
    } else {
      StartBtnClick();
    }
  }
  shownSeconds_ += static_cast<float>(engine::Time::Get().deltaTime());
  if (shownSeconds_ < kTiltDelaySeconds) return;
  // No accelerometer on the desktop: the backdrop drifts gently instead, within its 2 units.
  if (engine::GameObject* background = bg.Get()) {
    glm::vec3 p = background->transform().position();
    // The sine starts from 0 when the delay ends, so the backdrop leaves bgX_ without a jump. One
    // full sway takes 2 * pi / 0.3, about 21 seconds.
    p.x = bgX_ + 2.0f * std::sin((shownSeconds_ - kTiltDelaySeconds) * 0.3f);
    background->transform().SetPosition(p);
  }
}

void LoginPanel::StartBtnClick() {
  // Enter and the button both lead here, and the key does not look at the button's interactable
  // state, so the flag is what stops a second start.
  if (starting_) return;
  starting_ = true;
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  if (load_) load_->allowSceneActivation = true;
  if (engine::Button* button = startBtn.Get()) button->SetInteractable(false);
  // A new player gets no loading panel here, because OnGameSceneLoaded opens it for the first
  // level instead.
  if (!PlayerLocalData::IsFirstPlay()) DownLoadPanel::Show(nullptr);
}

void LoginPanel::FacebookTouch() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(MusicName::btn);
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  if (!fb) {
    engine::Log::Error(kTag, "no social login service");
    return;
  }
  if (fb->IsLoggedIn()) return;
  // The login may be answered after this panel has gone, so the callback holds a reference to the
  // button and checks it, and does not capture the panel.
  const engine::Ref<engine::GameObject> button = facebookBtn;
  fb->Login([button](bool ok) {
    SignInReward::Handle(ok, [button] {
      if (engine::GameObject* shown = button.Get()) shown->SetActive(false);
    });
  });
}

void LoginPanel::OnGameSceneLoaded() {
  engine::Log::Info(kTag, "加载完毕:");
  UIManager* ui = UIManager::Instance();
  if (!PlayerLocalData::IsFirstPlay()) {
    if (ui->GetPanel(UIType::DOWNLOAD)) ui->HidePanel(UIType::DOWNLOAD, false);
    ui->ShowPanel(UIType::MAIN, true);
    EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::ReScene, nullptr);
    return;
  }
  // A new player goes straight into the first level of the first song.
  const auto& songs = DataManager::Instance()->GetAllSongList();
  SongDataPtr first;
  if (!songs.empty()) {
    const auto& levels = DataManager::Instance()->GetLevelListBySongID(songs.front()->SongID);
    // A song without separate levels is played as its own entry; first stays null when the
    // catalogue is empty, and the player then lands on the main menu.
    first = levels.empty() ? songs.front() : levels.front();
  }
  ui->HideAllPanel(false);
  if (!first) {
    engine::Log::Error(kTag, "no song in the catalogue");
    ui->ShowPanel(UIType::MAIN, true);
    return;
  }
  DownLoadPanel::Show(first, true);
}
