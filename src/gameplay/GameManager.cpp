/*
 * Takes one play of a level from the GamePlay event to its results and puts each change on the
 * HUD. Events come in over the bus, Run works out what they mean for score, hearts, stars and
 * fever, and the Show methods draw the outcome it returns. IsPlay says that the run is advancing,
 * IsCanTouch that it may be started or resumed. runId_ grows when a run starts, finishes or is
 * left, and steps planned with AfterInRun are dropped once it has moved on.
 */
#include "gameplay/GameManager.h"

#include <cmath>
#include <optional>
#include <algorithm>
#include <string>

#include "gameplay/SoundManager.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/ui/Gamepad.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/random/Random.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Screen.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GameAnimations.h"
#include "gameplay/GameSceneRes.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/HudLayout.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/ReplayTape.h"
#include "gameplay/Run.h"
#include "gameplay/RunRequest.h"
#include "gameplay/RunScreens.h"
#include "gameplay/SceneConfig.h"
#include "gameplay/TouchLogic.h"
#include "base/Analytics.h"
#include "base/PanelHost.h"
#include "platform/Vibration.h"
#include "player/InputBindings.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "content/GameStrings.h"
#include "engine/io/Resources.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"

namespace {
// A weak handle: an engine torn down without lifecycle calls leaves no dangling instance.
engine::Ref<GameManager> g_instance;
constexpr const char* kTag = "GameManager";
constexpr float kOnlineCountdown = 3.5f;
constexpr double kReviveDecisionDelay = 2.0;
constexpr double kResultsDelay = 3.0;
// Without a revive panel a lost run ends after a moment to read the last heart going.

template <class T>
T* Get(engine::GameObject* object) {
  // Null passes through, so a chain such as Get<Image>(FindChild(...)) needs one test at its end,
  // and a missing HUD part simply shows nothing.
  return object ? object->GetComponent<T>() : nullptr;
}

void SetText(engine::GameObject* object, const std::string& text) {
  if (auto* t = Get<engine::Text>(object)) t->SetText(text);
}

void SetFill(engine::GameObject* object, float fill) {
  if (auto* image = Get<engine::Image>(object)) image->SetFillAmount(fill);
}

void PlayParticle(engine::GameObject* object, bool play) {
  if (auto* p = Get<engine::ParticleSystem>(object)) {
    if (play) {
      p->Play();
    } else {
      p->Stop();
    }
  }
}

engine::GameObject* FindChild(engine::GameObject* root, const char* path) {
  if (!root) return nullptr;
  // The path starts below root and may go down several levels, as in "StartHint/StartText".
  engine::Transform* t = root->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}
}  // namespace

GameManager::GameManager() : run_(std::make_unique<Run>()) {}

GameManager::~GameManager() = default;

GameManager* GameManager::Instance() { return g_instance.Get(); }

void GameManager::Awake() {
  g_instance = this;
  FindSceneObjects();
  RegisterListeners();
}

void GameManager::OnDestroy() {
  // Clears the handle only if it still names this object: a manager destroyed after a newer one
  // has woken must not take the newer one's place away.
  if (g_instance.Is(this)) g_instance = nullptr;
}

void GameManager::FindSceneObjects() {
  using engine::GameObject;
  bgCamera_ = GameObject::Find("BGCamera");
  noteCamera_ = GameObject::Find("NoteCamera");
  canvas_ = GameObject::FindIncludingInactive("Canvas");
  // FindChild hands null on, so without a canvas the parts below it stay null and the code that
  // draws them skips them.
  GameObject* dynamic = FindChild(canvas_, "Canvas Dynamic");
  scoreText_ = FindChild(dynamic, "Score");
  comboText_ = FindChild(dynamic, "Combo");
  progress_ = FindChild(dynamic, "Progress");
  missMask_ = FindChild(canvas_, "MissMask");
  clickMask_ = FindChild(canvas_, "ClickMask");
  startHint_ = FindChild(canvas_, "StartHint");
  startText_ = FindChild(canvas_, "StartHint/StartText");
  progressStar_ = FindChild(canvas_, "ProgressStar");
  btnPause_ = FindChild(canvas_, "BtnPause");
  feverProgress_ = FindChild(canvas_, "FeverProgress");
  feverProgressBg_ = FindChild(canvas_, "FeverProgressBg");
  onlineCountDown_ = FindChild(canvas_, "OnlineCountDown");
  resumeCountDown_ = FindChild(canvas_, "ResumeCountDown");
  fullCombo_ = GameObject::FindIncludingInactive("FullCombo");
}

// Connects the buses to the handlers. The player's own choices here (resume, revive, extra hit
// points) first ask ReplayTape::Admit, and a refusal ends the handler before anything changes.
void GameManager::RegisterListeners() {
  using engine::Component;
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::Restart, this,
                                            [this](Component*) { OnRestart(); });
  EventManager<MainSceneEvent, GamePlayList>::AddListener(
      MainSceneEvent::GamePlay, this, [this](Component*, GamePlayList list) { OnGamePlay(list); });
  EventManager<GameSceneEvent, bool>::AddListener(GameSceneEvent::GameStart, this,
                                                  [this](Component*, bool reborn) { GameStart(reborn); });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::ResumeTouch, this, [this](Component*) {
    if (!ReplayTape::Admit(ReplayEvent::Kind::Resume)) return;
    IsCanTouch = true;
    // No drag starts an online match: it goes on after its count down, as it began.
    if (run_->IsOnlineMode && IsRunActive() && !IsPlay && run_->HP > 0) StartCountdown();
  });
  EventManager<GameSceneEvent, int>::AddListener(GameSceneEvent::MinusHP, this, [this](Component*, int num) {
    // The first run of a new player cannot be lost.
    if (!ReplayTape::IsFirstPlay()) MinusHp(num);
  });
  EventManager<GameSceneEvent, NoteObject*>::AddListener(
      GameSceneEvent::NoteMiss, this, [this](Component*, NoteObject* n) { OnNoteMiss(n); });
  EventManager<GameSceneEvent, NoteType>::AddListener(GameSceneEvent::NoteCool, this,
                                                      [this](Component*, NoteType t) { OnNoteCool(t); });
  EventManager<GameSceneEvent, NoteType>::AddListener(GameSceneEvent::NotePerfect, this,
                                                      [this](Component*, NoteType t) { OnNotePerfect(t); });
  EventManager<GameSceneEvent, bool>::AddListener(GameSceneEvent::Resurrect, this, [this](Component* sender, bool revived) {
    // The controller's own "no revive left" is no choice of the player's.
    if (sender != this && !ReplayTape::Admit(ReplayEvent::Kind::Revive, revived ? 1.0f : 0.0f)) return;
    OnResurrect(revived);
  });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::AddStar, this, [this](Component*) { AddStar(); });
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::ReScene, this,
                                            [this](Component*) { OnReScene(); });
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::Preview, this, [this](Component*) {
    engine::Engine::Get().delays().After(
        0.1, [this] { isCanRoll = true; }, engine::Ref<engine::Object>(this));
  });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::OverGame, this,
                                            [this](Component*) { OnOverGame(); });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::GetHp, this, [this](Component*) {
    if (ReplayTape::Admit(ReplayEvent::Kind::GetHp)) OnGetHp();
  });
}

// ---- run set-up -------------------------------------------------------------------------------

bool GameManager::StartRun(const RunRequest& request) {
  // Through the bus, so that whoever counts a run (the recorder) hears its start first-hand.
  EventManager<MainSceneEvent, GamePlayList>::PostNotification(
      MainSceneEvent::GamePlay, request.from, GamePlayList{request.song, request.clip, request.look});
  // The answer relies on OnGamePlay having run within the post above, since it reads the
  // levelReadFailed set there. Without a song OnGamePlay returns before it resets that flag, which
  // is why request.song is tested here as well.
  GameManager* game = Instance();
  if (!game) engine::Log::Error(kTag, "no game scene to start a run in");
  return game && request.song && !game->levelReadFailed;
}

void GameManager::OnGamePlay(const GamePlayList& list) {
  if (!list.song) {
    engine::Log::Error(kTag, "GamePlay without a level");
    return;
  }
  ReplayTape::Get().RunStarted(*list.song);
  // Steps still pending for an earlier run (its countdown, its revive decision) end here.
  ++runId_;
  runOver_ = false;
  backInMenu_ = false;
  keptResultsShown_ = false;
  // Minus one stands for no interlude; IntoEndless sets zero to begin one.
  interludeTime_ = -1.0f;
  playingSong = list.song;
  backMusic = list.clip;
  HideFinishAnimation();
  // Has to come before Begin, which takes its level from playingSong, so that the run works with
  // the shortened end time.
  CapEndTimeAtMusic();
  // Acts on what the last run left behind, before Begin is given the new level, so a fever still
  // on gets its look and scene colours switched back.
  ExitFever();
  run_->Begin(Run::LevelOf(*playingSong));
  IsCanTouch = true;
  resumesByCount_ = false;
  // Any value below zero means that no resume count is running.
  resumeCountLeft_ = -1.0f;
  ShowResumeCount();

  if (run_->IsOnlineMode) StartCountdown();

  LoadSceneObj(list.sceneIndex);
  levelReadFailed = false;
  // Loop 0 is the first pass through the song; AdvanceInterlude loads the later ones with
  // endlessLoopCount.
  if (NoteManager* spawner = NoteManager::Instance()) levelReadFailed = !spawner->SetNoteList(*playingSong, 0);
  if (levelReadFailed) {
    // An unreadable level would play as an empty song and count as a win: the run does not
    // start (a pending online countdown dies with the run id) and the menu comes back.
    ++runId_;
    IsCanTouch = false;
    engine::Log::Errorf(kTag, "level {} cannot be read; the run does not start", playingSong->LevelID);
    OpenPanel("MAIN");
    // The spawner is known to exist here, because levelReadFailed becomes true only through its
    // own SetNoteList.
    ShowRefusal(NoteManager::Instance()->levelError);
    return;
  }
  if (SoundManager* sound = SoundManager::Instance()) {
    sound->SetGunInterval(playingSong->SongBPM);
    // A song without a download address plays its built-in music.
    sound->SetBackMusic(list.clip, playingSong->SongUrl.empty());
  } else {
    GlobalColck::ResetTrackTime();
  }
  ResetUi();
}

// The star sits on the bar's filled end, wherever the HUD's layout put the bar and however wide.
void GameManager::PlaceProgressStar(float fill) {
  if (!progressStar_ || !progress_) return;
  const engine::Transform& bar = progress_->transform();
  const auto* rect = engine::RectTransform::Of(progress_);
  // A bar without a RectTransform counts as 500 wide; its scale applies in both cases.
  const float width = (rect ? rect->sizeDelta().x : 500.0f) * bar.localScale().x;
  const glm::vec3 p = progressStar_->transform().localPosition();
  // The bar's position is its middle, so the fill is shifted by a half. With a width of 500 and
  // the bar at x = 0, fill 0 puts the star at -250, 0.5 at 0 and 1 at 250.
  progressStar_->transform().SetLocalPosition({bar.localPosition().x + (fill - 0.5f) * width, p.y, p.z});
}

// Puts the HUD back to the start of a run. It also enables the canvas again, which GameFinish,
// LeaveReplay and OnReScene switch off.
void GameManager::ResetUi() {
  SetFill(feverProgress_, 0.0f);
  SetFill(progress_, 0.0f);
  PlaceProgressStar(0.0f);
  SetText(scoreText_, "0");
  if (auto* hud = Get<engine::Canvas>(canvas_)) hud->SetEnabled(true);
  GameSceneRes* res = GameSceneRes::Instance();
  // The hearts past HPLimit hold the extra hit points; a new run hides them again.
  for (int i = 1; i <= HPLimit + 2; ++i) {
    if (engine::GameObject* heart = FindChild(canvas_, ("HP/HP" + std::to_string(i)).c_str())) {
      // Hearts are numbered from 1: a level with 3 hit points shows HP1 to HP3 and hides the
      // others.
      heart->SetActive(playingSong && playingSong->HP >= i);
    }
  }
  for (int i = 1; i <= 3; ++i) {
    if (auto* star = Get<engine::Image>(FindChild(canvas_, ("Star" + std::to_string(i)).c_str()));
        star && res) {
      star->SetSprite(res->DarkStar);
    }
  }
  // Activating a heart does not change its sprite, so those darkened in the last run are lit again
  // here.
  ShowBrightHearts(playingSong ? playingSong->HP : 0);
  if (TouchLogic* touch = TouchLogic::Instance(); touch && touch->SightObj) {
    glm::vec3 p = touch->SightObj->transform().localPosition();
    // Only x is centred; the sight keeps its height and depth.
    touch->SightObj->transform().SetLocalPosition({0.0f, p.y, p.z});
  }
  ShowStartHint(true);
  ShowBattleBoard();
  if (run_->IsEndlessMode) OpenPanel("GETHP");
}

void GameManager::ShowBattleBoard() {
  if (RunScreens* screens = RunScreens::Serving()) screens->ShowBattleBoard(run_->IsOnlineMode);
}

void GameManager::CapEndTimeAtMusic() {
  // Without a clip, or with a length of zero or less, there is nothing to cap by and the end time
  // stays as it is.
  if (!playingSong || !backMusic || backMusic->lengthMilliseconds() <= 0) return;
  const int64_t musicMs = backMusic->lengthMilliseconds();
  if (playingSong->EndTime <= musicMs) return;
  // Past the music the run would go on in silence until the record's end time, however far.
  engine::Log::Warnf("GameManager", "level {} ends at {} ms, after its music ({} ms); ending with the music",
                     playingSong->LevelID, playingSong->EndTime, musicMs);
  // Changes the level record itself, so a restart with the same record finds it already capped. An
  // end of 95000 ms with 90000 ms of music becomes 90000.
  playingSong->EndTime = static_cast<int>(musicMs);
}

void GameManager::ShowBrightHearts(int count) {
  // The display has HPLimit + 2 hearts; a count beyond them has nothing more to light.
  for (int i = 1; i <= std::min(count, HPLimit + 2); ++i) SetHeart(i, true);
}

void GameManager::SetHeart(int number, bool bright) {
  engine::GameObject* heart = FindChild(canvas_, ("HP/HP" + std::to_string(number)).c_str());
  GameSceneRes* res = GameSceneRes::Instance();
  if (auto* image = Get<engine::Image>(heart); image && res) {
    image->SetSprite(bright ? res->BrightHeart : res->DarkHeart);
    // Follows each change of sprite, so that the image takes the size of the one now shown.
    image->SetNativeSize();
  }
}

void GameManager::ShowStartHint(bool shown) {
  if (startHint_) startHint_->SetActive(shown);
  if (startText_) startText_->transform().SetLocalScale(glm::vec3(shown ? 1.0f : 0.0f));
}

// ---- starting and pausing ---------------------------------------------------------------------

void GameManager::GameStart(bool reborn) {
  // Serves the first start, a resume and the next endless loop alike; reborn adds the immunity
  // that follows a revive.
  IsPlay = true;
  resumesByCount_ = false;
  isCanRoll = true;
  PlayParticle(lineEffect_, true);
  ShowStartHint(false);
  PlayParticle(progressStar_, true);
  if (reborn) SetIsImmune(true, RunRules::kReviveImmunity);
}

void GameManager::GamePause() {
  IsPlay = false;
  PlayParticle(lineEffect_, false);
  PlayParticle(progressStar_, false);
  isCanRoll = false;
  // Posted last, so that listeners find IsPlay already false and the particles stopped.
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GamePause, this);
}

void GameManager::PauseNoShowUi() {
  GamePause();
  ShowStartHint(true);
}

void GameManager::ClickPauseBtn() {
  if (!ReplayTape::Admit(ReplayEvent::Kind::Pause)) {
    // A viewer's pause ends the replay: back to the menu (its own pauses are on the tape).
    if (ReplayTape::ReplayedRun() && IsRunActive()) LeaveReplay();
    return;
  }
  // One press locks touch until ResumeTouch unlocks it, so a second press cannot open the form
  // again, and no countdown can start the run behind it.
  if (!IsCanTouch) return;
  IsCanTouch = false;
  // A count down running to the start of an online match stops with the pause.
  ++countdownId_;
  // Marks this stop as a pause; GameStart, ResumeInterlude or the end of the resume count clears
  // the mark.
  resumesByCount_ = true;
  resumeCountLeft_ = -1.0f;
  ShowResumeCount();
  PauseNoShowUi();
  OpenPanel("SETTING");
}

void GameManager::StartCountdown() {
  GameAnimations::FireTrigger(onlineCountDown_, "Start");
  // Each countdown takes a fresh number, and a pause raises it too. If countdown 4 is paused after
  // 2 s the number becomes 5, and the step due at 3.5 s finds that its 4 is out of date and does
  // nothing.
  const uint64_t countdown = ++countdownId_;
  AfterInRun(kOnlineCountdown, [this, countdown] {
    if (countdown != countdownId_ || IsPlay || !IsCanTouch) return;
    EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::GameStart, this, false);
  });
}

void GameManager::BeginResumeCount(bool reborn) {
  // A count already running is left alone, so repeated calls do not start it over. The other tests
  // match those in AdvanceResumeCount, which would end the count on the next frame.
  if (resumeCountLeft_ >= 0.0f || IsPlay || !IsCanTouch || !IsRunActive()) return;
  resumeReborn_ = reborn;
  resumeCountLeft_ = kResumeCount;
  ShowStartHint(false);
  ShowResumeCount();
}

void GameManager::AdvanceResumeCount(float dt) {
  if (resumeCountLeft_ < 0.0f) return;
  // Whatever takes the run away meanwhile (the pause form again, a restart, the menu) ends the count.
  if (IsPlay || !IsCanTouch || !IsRunActive()) {
    resumeCountLeft_ = -1.0f;
    ShowResumeCount();
    return;
  }
  resumeCountLeft_ -= dt;
  // A frame can carry the count past zero, so anything at or below zero counts as finished.
  if (resumeCountLeft_ > 0.0f) {
    ShowResumeCount();
    return;
  }
  // Reset before the post, so that a GameStart handler finds no count in progress.
  resumeCountLeft_ = -1.0f;
  resumesByCount_ = false;
  ShowResumeCount();
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::GameStart, this, resumeReborn_);
}

void GameManager::ShowResumeCount() {
  if (!resumeCountDown_) return;
  const bool counting = resumeCountLeft_ > 0.0f;
  resumeCountDown_->SetActive(counting);
  if (!counting) return;
  // Rounded up to show the seconds still to go: 2.3 left reads 3 and 0.2 left reads 1. Zero is
  // never shown, because the text is hidden by then.
  if (auto* text = resumeCountDown_->GetComponent<engine::Text>())
    text->SetText(std::to_string(static_cast<int>(std::ceil(resumeCountLeft_))));
}

void GameManager::LeaveReplay() {
  // The kept results fit only if they belong to the level now replayed and the run is not online.
  // Otherwise the replay leaves for the menu by the usual events.
  const bool known =
      lastFinished_ && playingSong && lastFinished_->levelId == playingSong->LevelID && !run_->IsOnlineMode;
  if (!known) {
    OpenPanel("MAIN");
    EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, this);
    EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::ReScene, this);
    return;
  }
  // The replay stops where it is; the results it replays come back as they were, granting nothing
  // again (they are a replay's).
  ++runId_;
  runOver_ = true;
  interludeTime_ = -1.0f;
  // Unlike GameFinish, this reports the run as left, not ended, and keeps lastFinished_ unchanged
  // for the next time.
  ReplayTape::Get().RunLeft();
  CloseFeverParticle();
  ExitFever();
  run_->endlessLoopCount = 0;
  if (NoteManager* spawner = NoteManager::Instance()) spawner->ClearSceneNote();
  if (auto* hud = Get<engine::Canvas>(canvas_)) hud->SetEnabled(false);
  GamePause();
  // The replay's own figures are overwritten before the panel opens, so the panel finds the kept
  // ones in the run.
  run_->Score = lastFinished_->score;
  run_->Star = lastFinished_->star;
  run_->ExtraCoinNum = lastFinished_->extraCoins;
  run_->HP = lastFinished_->hp;
  run_->stats = lastFinished_->stats;
  run_->Finish(lastFinished_->won);
  keptResultsShown_ = true;
  OpenPanel("GAMEOVER");
}

// Sets IsPlay so that AdvanceInterlude counts on from where it stopped. No GameStart is posted,
// because the last step of the interlude does that.
void GameManager::ResumeInterlude(bool reborn) {
  IsPlay = true;
  resumesByCount_ = false;
  isCanRoll = true;
  PlayParticle(lineEffect_, true);
  ShowStartHint(false);
  if (reborn) SetIsImmune(true, RunRules::kReviveImmunity);
}

void GameManager::OnApplicationFocus(bool focused) {
  if (!ReplayTape::Admit(ReplayEvent::Kind::Focus, focused ? 1.0f : 0.0f)) return;
  if (!IsPlay) return;
  // Losing the focus stops the clock but leaves IsPlay true, which lets the call for its return
  // get past the test above. An online match then simply runs on, while any other run is paused
  // and shows the start hint.
  if (!focused) {
    GlobalColck::stopwatch().Stop();
  } else if (run_->IsOnlineMode) {
    GlobalColck::stopwatch().Start();
  } else {
    GamePause();
    ShowStartHint(true);
  }
}

// ---- hits and misses --------------------------------------------------------------------------

void GameManager::OnNotePerfect(NoteType type) {
  // Run has applied the hit by the time it returns; the rest of the method only shows the result.
  const Run::FeverGain gain = run_->Perfect(type);
  ShowCombo();
  ShowFeverGain(gain.applied, gain.started, gain.gauge);
  if (type == NoteType::Normal) SoundManager::PlayEffect("passGold");
  ShowScore();
  ClickMaskEffect();
  // The combo effects go by judgement: 0 for perfect, 1 for cool, 2 for a miss.
  if (EffectManager* fx = EffectManager::Instance()) fx->PlayComboEffect(0);
}

void GameManager::OnNoteCool(NoteType type) {
  run_->Cool(type);
  if (type == NoteType::Normal) SoundManager::PlayEffect("passCool");
  ShowScore();
  ClickMaskEffect();
  if (EffectManager* fx = EffectManager::Instance()) fx->PlayComboEffect(1);
}

void GameManager::OnNoteMiss(NoteObject* note) {
  // A miss without its note counts like a plain note's.
  const Run::MissOutcome miss = run_->Miss(note ? note->Type : NoteType::Normal);
  // The star is shown before the test for counted, because it belongs to the outcome even when the
  // miss itself does not count.
  if (miss.star == Run::StarAward::Awarded || miss.star == Run::StarAward::LoopColour) {
    ShowStarAward(miss.star == Run::StarAward::Awarded);
  }
  if (!miss.counted) return;
  SoundManager::PlayEffect("miss");
  if (miss.feverGauge) ShowFeverGauge(*miss.feverGauge);
  VibrateDevice(2 * PlayerLocalData::Vibration());
  // Goes over the bus instead of calling MinusHp, so that the listener's exception for a first
  // play covers misses too.
  EventManager<GameSceneEvent, int>::PostNotification(GameSceneEvent::MinusHP, this, 1);
  if (EffectManager* fx = EffectManager::Instance()) {
    fx->PlayComboEffect(2);
    fx->PlayMissEffect();
  }
}

void GameManager::AddScore(int num) {
  run_->AddScore(num);
  ShowScore();
}

void GameManager::ShowScore() {
  if (run_->IsOnlineMode) {
    // The order on the battle board depends on the score, so it is sorted again whenever the score
    // is shown.
    if (RunScreens* screens = RunScreens::Serving()) screens->SortBattleBoard();
  }
  SetText(scoreText_, std::to_string(run_->Score));
  // The score pulses around the size the HUD's layout gave it.
  if (scoreText_) {
    GameAnimations::Pulse(scoreText_, 1.2f, 0.05f, 0.05f, HudLayout::RowScale(engine::Screen::width(), engine::Screen::height()));
  }
}

void GameManager::AddCombo(int num) {
  run_->AddCombo(num);
  ShowCombo();
}

void GameManager::ShowCombo() {
  SetText(comboText_, "x" + std::to_string(run_->Combo));
  if (comboText_) GameAnimations::ShowThenFade(comboText_, 0.1f, 0.5f, 0.5f);
}

void GameManager::ClickMaskEffect() {
  if (clickMask_) GameAnimations::FlashGroup(clickMask_, 0.2f, 0.2f, 0.1f, 1);
}

void GameManager::FlashMask(engine::GameObject* mask, float in, float hold, float out, int loops) {
  if (mask) GameAnimations::FlashGroup(mask, in, hold, out, loops);
}

void GameManager::VibrateDevice(int ms) { Vibration::Vibrate(ms); }

// ---- hit points -------------------------------------------------------------------------------

void GameManager::MinusHp(int num) {
  const Run::HpLoss loss = run_->MinusHp(num);
  if (loss == Run::HpLoss::Ignored) return;
  // The hit points have already dropped, so the heart to darken is the next one up: after going
  // from 3 to 2 it is heart 3.
  SetHeart(run_->HP + 1, false);
  if (loss == Run::HpLoss::Out) {
    GamePause();
    // Keeps the lost run from being started again; OnResurrect unlocks touch if the player is
    // revived.
    IsCanTouch = false;
    FlashMask(missMask_, 0.3f, 0.2f, 0.3f, 3);
    // Planned for this run only: a restart or an exit within the 2 s drops the decision.
    AfterInRun(kReviveDecisionDelay, [this] { ReviveDecision(); });
  } else {
    FlashMask(missMask_, 0.2f, 0.2f, 0.1f, 1);
    // The blink takes its length from run_->immuneTime, so it has to follow the run's own MinusHp.
    AnnounceImmunity();
  }
}

void GameManager::ReviveDecision() {
  if (!run_->CanOfferRevive()) {
    // With no revive to offer, the refusal takes the same event as a player's answer. Passing this
    // as the sender is what lets it by the tape's check in the listener.
    EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, this, false);
  } else {
    OpenPanel("REVIVE");
  }
}

void GameManager::OnResurrect(bool revived) {
  if (!revived) {
    GameFinish(false);
    return;
  }
  // Revive tells whether a star is due, but the star is added only after the hearts and touch are
  // back.
  const bool starDue = run_->Revive();
  ShowBrightHearts(run_->HP);
  IsCanTouch = true;
  // The run is still stopped at this point: IsPlay stays false until a GameStart event arrives.
  ShowStartHint(true);
  if (starDue) ShowStarAward(run_->AddStar() == Run::StarAward::Awarded);
}

void GameManager::OnGetHp() {
  run_->GrantExtraHp();
  // ResetUi hid the hearts beyond the level's own hit points, so they must be made active as well
  // as lit.
  for (int i = 1; i <= std::min(run_->HP, HPLimit + 2); ++i) {
    if (engine::GameObject* heart = FindChild(canvas_, ("HP/HP" + std::to_string(i)).c_str()))
      heart->SetActive(true);
  }
  ShowBrightHearts(run_->HP);
}

void GameManager::SetIsImmune(bool flag, float time) {
  run_->SetImmune(flag, time);
  if (flag) AnnounceImmunity();
}

void GameManager::AnnounceImmunity() {
  // The sight blinks for as long as the immunity lasts.
  if (TouchLogic* touch = TouchLogic::Instance()) touch->SightObjBlink(run_->immuneTime);
}

// ---- stars and fever --------------------------------------------------------------------------

void GameManager::AddStar() { ShowStarAward(run_->AddStar() == Run::StarAward::Awarded); }

void GameManager::ShowStarAward(bool lit) {
  EffectManager* fx = EffectManager::Instance();
  const int star = run_->Star;
  if (!lit) {
    // An unlit award only recolours the scene, counted within the current loop: in loop 1, star 4
    // gives 4 - 3 = 1, which is night, and star 5 gives 2, which is day.
    if (fx) fx->SwitchSceneColor(star - 3 * run_->endlessLoopCount);
    return;
  }
  GameSceneRes* res = GameSceneRes::Instance();
  if (auto* image = Get<engine::Image>(FindChild(canvas_, ("Star" + std::to_string(star)).c_str()));
      image && res) {
    image->SetSprite(res->BrightStar);
  }
  // Stars 1 and 2 change the scene colour; the third only lights its image.
  if (star <= 2 && fx) fx->SwitchSceneColor(star);
}

void GameManager::AddFeverEnergy(int num) {
  const Run::FeverGain gain = run_->AddFeverEnergy(num);
  ShowFeverGain(gain.applied, gain.started, gain.gauge);
}

void GameManager::ShowFeverGain(bool applied, bool started, float gauge) {
  if (!applied) return;
  // Started only when idle, so that gains in quick succession do not restart the particles.
  if (auto* bg = Get<engine::ParticleSystem>(feverProgressBg_); bg && !bg->isPlaying()) bg->Play();
  ShowFeverGauge(gauge);
  // The sound, the darker colours and look 1 belong to the one gain that starts the fever.
  if (!started) return;
  SoundManager::PlayEffect("fever");
  if (EffectManager* fx = EffectManager::Instance()) fx->FeverSwitch(true);
  SetFeverLook(1);
}

void GameManager::ShowFeverGauge(float fill) { SetFill(feverProgress_, fill); }

void GameManager::SubFeverEnergy(int num) {
  // An empty result means that there is no new gauge value to draw.
  if (const std::optional<float> gauge = run_->SubFeverEnergy(num)) ShowFeverGauge(*gauge);
}

void GameManager::ExitFever() {
  // The looks are switched back only if the run reports that the fever was ended by this call.
  if (run_->ExitFever()) ShowFeverEnded();
}

void GameManager::ShowFeverEnded() {
  CloseFeverParticle();
  if (EffectManager* fx = EffectManager::Instance()) fx->FeverSwitch(false);
}

void GameManager::CloseFeverParticle() { SetFeverLook(0); }

void GameManager::SetFeverLook(int index) {
  GameSceneRes* res = GameSceneRes::Instance();
  if (!res) return;
  // Index 0 is the plain look and 1 the fever look; the index is not checked here, so pass no
  // other value.
  const FeverImg& look = res->feverImgs[static_cast<size_t>(index)];
  if (auto* fill = Get<engine::Image>(feverProgress_)) fill->SetSprite(look.progressBar);
  if (auto* bg = Get<engine::Image>(feverProgressBg_)) bg->SetSprite(look.bg);
  for (const char* name : {"blue_collect1", "blue_collect2"}) {
    if (auto* collect = Get<engine::ParticleSystem>(FindChild(feverProgressBg_, name))) {
      if (collect->material()) collect->material()->SetMainTextureName(look.collect);
      // The plain look does not stop the collect effects, it only takes their looping away; the
      // fever look loops them and starts them.
      collect->loop = index == 1;
      if (index == 1) collect->Play();
    }
  }
}

// ---- every frame ------------------------------------------------------------------------------

void GameManager::Update() {
  // The background and the resume count must go on while the run is stopped, so both come before
  // the test of IsPlay.
  if (isCanRoll) BackgroundRoll();
  AdvanceResumeCount(static_cast<float>(engine::Time::Get().deltaTime()));
  if (!IsPlay) return;
  // The pause key (P or Space unless rebound) and button (Start), as the pause button.
  if (InputBindings::Pressed(InputBindings::Action::Pause)) {
    ClickPauseBtn();
    return;
  }
  const float dt = static_cast<float>(engine::Time::Get().deltaTime());
  // Read before Tick, which may end the fever. The gauge is then drawn once more in that frame,
  // ahead of ShowFeverEnded.
  const bool feverOn = run_->IsFever;
  const Run::TickOutcome tick = run_->Tick(dt);
  if (feverOn) ShowFeverGauge(run_->FeverFill());
  if (tick.feverEnded) ShowFeverEnded();
  if (InEndlessInterlude()) {
    AdvanceInterlude(dt);
    if (!IsPlay) return;
  }
  // The end of the song is judged like its notes, so a late player's last note still counts.
  const int track = GlobalColck::GetJudgedTime();
  // The bar follows the first pass only; from the first endless loop on it is no longer moved.
  if (run_->endlessLoopCount == 0 && playingSong) {
    const float fill = run_->ProgressAt(track);
    SetFill(progress_, fill);
    PlaceProgressStar(fill);
  }
  if (!playingSong) return;
  switch (run_->EndAt(track)) {
    case Run::End::NextLoop:
      IntoEndless();
      break;
    case Run::End::Finish:
      GameFinish(true);
      break;
    case Run::End::None:
      break;
  }
}

void GameManager::BackgroundRoll() {
  const float songSpeed = NoteManager::Instance() ? NoteManager::Instance()->SongSpeed : 0.0f;
  // The step applies per call. With a song speed of 2 and a backgroundSpeed of 0.1 it is 0.3 in
  // play and 0.1 while stopped; without a song speed, backgroundSpeed is used alone.
  const float step =
      (songSpeed > 0.0f ? songSpeed * backgroundSpeed : backgroundSpeed) * (IsPlay ? 1.5f : 0.5f);
  if (!bgCamera_) return;
  auto forward = [step](engine::GameObject* o) {
    if (!o) return;
    glm::vec3 p = o->transform().localPosition();
    o->transform().SetLocalPosition({p.x, p.y, p.z + step});
  };
  forward(bgCamera_);
  forward(ground_);
  if (!part1_ || !part2_) return;
  // The two parts leapfrog. With pos at 100 and the parts at 0 and 100, the camera reaching 100
  // sends the rear part to 200. The swap makes the part at 100 the rear one, and the next move is
  // due at 200.
  if (bgCamera_->transform().localPosition().z >= pos * static_cast<float>(partIndex)) {
    part1_->transform().SetLocalPosition(part2_->transform().localPosition() + glm::vec3(0.0f, 0.0f, pos));
    std::swap(part1_, part2_);
    partIndex += 1;
  }
}

// ---- endless and finish -----------------------------------------------------------------------

void GameManager::IntoEndless() {
  // Posts the event without calling GamePause(), because IsPlay has to stay true: Update advances
  // the interlude only while it is.
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GamePause, this);
  if (btnPause_) btnPause_->SetActive(false);
  run_->IntoNextLoop();
  // Update goes on passing the track time to EndAt during the interlude, so the time of the
  // finished loop must not linger.
  GlobalColck::ResetTrackTime();
  interludeTime_ = 0.0f;
  interludeSteps_ = 0;
}

void GameManager::AdvanceInterlude(float dt) {
  // Counted only while playing: a pause, a lost heart or a lost focus holds the next loop back, so
  // it never starts behind the pause form or the revive offer.
  interludeTime_ += dt;
  // The step number lets each action happen once and in order. A single long frame that passes
  // several marks performs them one after another in the same call.
  if (interludeSteps_ == 0 && interludeTime_ >= 0.5f) {
    ++interludeSteps_;
    if (NoteManager* spawner = NoteManager::Instance()) spawner->CreateExtraBonus();
  }
  if (interludeSteps_ == 1 && interludeTime_ >= 6.0f) {
    ++interludeSteps_;
    GameSceneRes* res = GameSceneRes::Instance();
    if (engine::GameObject* banner = res && canvas_ ? res->InstantiateEndlessBanner(&canvas_->transform()) : nullptr) {
      SetText(FindChild(banner, "Endless/Text"), std::to_string(run_->endlessLoopCount));
      engine::Ref<engine::GameObject> held(banner);
      // Planned directly, not through AfterInRun, so that the banner is removed even if the run
      // ends within these 2.1 s.
      engine::Engine::Get().delays().After(2.1, [held] {
        if (held) engine::Destroy(held.Get());
      });
    }
  }
  if (interludeSteps_ == 2 && interludeTime_ >= 7.0f) {
    // Cleared before GameStart is posted, so that its listeners find the interlude over.
    interludeTime_ = -1.0f;
    if (btnPause_) btnPause_->SetActive(true);
    if (NoteManager* spawner = NoteManager::Instance(); spawner && playingSong) {
      spawner->SetNoteList(*playingSong, run_->endlessLoopCount);
    }
    EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::GameStart, this, false);
  }
}

void GameManager::AfterInRun(double seconds, std::function<void()> step) {
  // Copies the id as the step is planned. A step planned in run 7 finds 8 after a restart and is
  // dropped. The manager is handed to the delay as well, because the step uses this.
  const uint64_t run = runId_;
  engine::Engine::Get().delays().After(
      seconds,
      [this, run, step = std::move(step)] {
        if (run == runId_) step();
      },
      engine::Ref<engine::Object>(this));
}

void GameManager::GameFinish(bool isWin) {
  // Steps still pending for the run (an endless loop's start, a revive decision) end with it.
  ++runId_;
  runOver_ = true;
  interludeTime_ = -1.0f;
  CloseFeverParticle();
  // Must precede the reads below: the tape, the kept results and the choice of animation use what
  // Finish leaves in the run.
  run_->Finish(isWin);
  if (NoteManager* spawner = NoteManager::Instance()) spawner->ClearSceneNote();
  if (auto* hud = Get<engine::Canvas>(canvas_)) hud->SetEnabled(false);
  // Besides telling the listeners, this clears IsPlay, without which the next Update would ask
  // EndAt again and could finish the run twice.
  GamePause();
  const Run& run = *run_;
  ReplayTape::Get().RunEnded(run.Score, isWin);
  if (playingSong) {
    // Kept for LeaveReplay, which can bring these figures back without playing the run to its end.
    lastFinished_ = FinishedRun{playingSong->LevelID, run.Score, run.Star, run.ExtraCoinNum, run.HP, isWin, run.stats};
  }
  const std::string panel = run.IsOnlineMode ? "BATTLEEND" : "GAMEOVER";
  const int levelId = playingSong ? playingSong->LevelID : 0;
  // A lost run shows its panel at once, while a won one leaves kResultsDelay for the closing
  // animation.
  if (!isWin) {
    OpenPanel(panel);
    engine::Log::Infof(kTag, "level failed: {}", levelId);
    Analytics::LevelFail(std::to_string(levelId));
    return;
  }
  if (run.isAllClear && fullCombo_) {
    fullCombo_->SetActive(true);
    // isAllClear decides whether the animation appears at all; isFullCombo only chooses its skin.
    GameAnimations::ShowFinishAnimation(fullCombo_, run.isFullCombo ? "full_combo" : "all_combo");
    SoundManager::PlayEffect("fullCombo");
  }
  if (engine::GameObject* particle = FindChild(fullCombo_, "Particle"); particle && bgCamera_) {
    // Placed 20 units ahead of where the camera is now, before the camera starts its own move of 5
    // units.
    particle->transform().SetLocalPosition(bgCamera_->transform().localPosition() +
                                           glm::vec3(0.0f, 0.0f, 20.0f));
    PlayParticle(particle, true);
  }
  if (bgCamera_) GameAnimations::MoveLocalZ(bgCamera_, bgCamera_->transform().localPosition().z + 5.0f, 2.0f);
  SoundManager::PlayEffect("complete");
  // Planned after the id was raised above, so this step survives the end of the run. A restart or
  // a return to the menu within 3 s still drops it, together with the analytics call.
  AfterInRun(kResultsDelay, [this, panel, levelId] {
    OpenPanel(panel);
    engine::Log::Infof(kTag, "level finished: {}", levelId);
    Analytics::LevelFinish(std::to_string(levelId));
  });
}

void GameManager::OpenPanel(const std::string& panel) {
  // A replay makes the recorded choices itself: no pause menu, revive or extra-hit-point offer.
  if (ReplayTape::ReplayedRun() && (panel == "SETTING" || panel == "REVIVE" || panel == "GETHP")) return;
  engine::Log::Info(kTag, "open panel " + panel);
  // An opener that has been set takes over completely; RunScreens is then not asked.
  if (panelOpener) {
    panelOpener(panel);
    return;
  }
  ShowRunPanel(panel);
}

void GameManager::ShowRefusal(const std::string& reason) {
  refusalTip = GameStrings::levelRefused + reason + ".";
  // Over the menu that has just come back; long enough to read the reason.
  PanelHost::ShowTip(refusalTip, kRefusalTipSeconds);
}

void GameManager::ShowRunPanel(const std::string& panel) {
  if (RunScreens* screens = RunScreens::Serving()) {
    screens->OpenRunPanel(panel);
  } else {
    engine::Log::Warnf(kTag, "no screens to open panel {} on", panel);
  }
}

// ---- scene looks ------------------------------------------------------------------------------

void GameManager::LoadSceneObj(int index) {
  isCanRoll = false;
  if (scenery_) engine::Destroy(scenery_.Get());
  scenery_ = nullptr;
  // These point into the scenery just destroyed and must not outlive it. If the load below fails
  // they stay null, and BackgroundRoll then moves only the camera.
  ground_ = part1_ = part2_ = lineEffect_ = nullptr;
  // A look is loaded from its prefab once per index and reused afterwards. A failed load is not
  // entered, so the next request tries again.
  auto cached = sceneDict.find(index);
  if (cached == sceneDict.end()) {
    // Built-in looks are registered in code, so the load completes within the call.
    const std::string path = "SceneConfig/Scene" + std::to_string(index) + "Config";
    engine::GameObject* loaded =
        engine::Resources::HasPrefab(path) ? engine::Resources::InstantiatePrefab(path) : nullptr;
    SceneConfig* config = loaded ? loaded->GetComponent<SceneConfig>() : nullptr;
    if (!config) {
      // A prefab without a SceneConfig is of no use here and would otherwise stay behind in the
      // scene.
      if (loaded) engine::Destroy(loaded);
      engine::Log::Error(kTag, "加载失败");
      return;
    }
    // Kept for the life of the scene, out of sight.
    loaded->SetActive(false);
    // The entry is a component of the hidden object, so destroying that object would take the
    // cached look with it.
    cached = sceneDict.emplace(index, config).first;
  }
  InitSceneData(cached->second, index);
}

void GameManager::InitSceneData(SceneConfig* asset, int index) {
  CurrentSceneIndex = index;
  // Goes with the camera's return to z = 0 below: the first leapfrog is due one part length ahead.
  partIndex = 1;
  if (GameSceneRes* res = GameSceneRes::Instance()) res->SetSceneAsset(asset);
  // The run uses a copy, so moving its parts leaves the configuration's own scenery as it was for
  // the next load.
  engine::GameObject* scenery = asset && asset->SceneObj ? engine::Instantiate(asset->SceneObj) : nullptr;
  if (scenery) scenery->SetActive(true);
  scenery_ = scenery;
  ground_ = FindChild(scenery, "ground");
  part1_ = FindChild(scenery, "part1");
  part2_ = FindChild(scenery, "part2");
  lineEffect_ = FindChild(scenery, "particle/line");
  if (bgCamera_) {
    bgCamera_->transform().SetLocalPosition({0.0f, 1.0f, 0.0f});
    bgCamera_->transform().SetLocalEulerAngles({11.0f, 0.0f, 0.0f});
  }
  if (noteCamera_) noteCamera_->transform().SetLocalEulerAngles({11.0f, 0.0f, 0.0f});
  // The length of a part is the distance between the two as they were placed, so it must be
  // measured before BackgroundRoll moves them.
  pos =
      part1_ && part2_ ? part2_->transform().localPosition().z - part1_->transform().localPosition().z : 0.0f;
  if (EffectManager* fx = EffectManager::Instance()) {
    fx->SetSceneData(asset ? asset->MaterialDatas : std::vector<MaterialStruct>{}, index);
    // Comes after SetSceneData, so that the colours go to the materials of the new look.
    fx->SetDefaultColor();
  }
}

// ---- other handlers ---------------------------------------------------------------------------

void GameManager::OnRestart() {
  if (NoteManager* spawner = NoteManager::Instance()) spawner->ClearSceneNote();
  // Takes the music from the sound manager if there is one, in preference to the clip this run was
  // given. Going through StartRun means that a restart is announced on the bus like any other run.
  StartRun(RunRequest{playingSong, SoundManager::Instance() ? SoundManager::Instance()->GetBackMusic() : backMusic,
                      CurrentSceneIndex, this});
}

// Ends the run without results: neither the run's Finish nor RunEnded is called, and lastFinished_
// keeps the run finished before.
void GameManager::OnOverGame() {
  ReplayTape::Get().RunLeft();
  // Steps still pending for the run left (an online count down) end with it.
  ++runId_;
  runOver_ = true;
  backInMenu_ = true;
  keptResultsShown_ = false;
  interludeTime_ = -1.0f;
  CloseFeverParticle();
  HideFinishAnimation();
  if (NoteManager* spawner = NoteManager::Instance()) spawner->ClearSceneNote();
  if (SoundManager* sound = SoundManager::Instance()) sound->RecycleAudio();
}

void GameManager::HideFinishAnimation() {
  // The last run's "FULL COMBO" belongs to its end, not to the next run or the menu.
  if (fullCombo_) fullCombo_->SetActive(false);
}

void GameManager::OnReScene() {
  if (bgCamera_) bgCamera_->transform().SetLocalPosition({0.0f, 1.0f, 0.0f});
  if (auto* hud = Get<engine::Canvas>(canvas_)) hud->SetEnabled(false);
  LoadSceneObj(engine::Random::Get().Range(2, 7));
  // LoadSceneObj has switched the rolling off. This turns it on again so that the scenery moves
  // behind the menu, at the slower pace while IsPlay is false.
  engine::Engine::Get().delays().After(
      0.1, [this] { isCanRoll = true; }, engine::Ref<engine::Object>(this));
}
