/*
 * Builds the results screen once, hidden, and refills it when RefreshUI runs. RefreshUI clears the
 * last results, then InitData takes the song and the run from GameManager, saves a new best, stars
 * and coins, and starts the timed effects; BtnRefresh then settles the next-step buttons. That
 * order matters: old records are read before they are overwritten, and the buttons are placed only
 * after their visibility is decided. The handlers lead on through DownLoadPanel, a Restart event
 * or the main panel. A replayed run is shown the same way, but its score, stars and coins are not
 * saved again.
 */
#include "ui/GameOverPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/DataManager.h"
#include "ui/DownLoadPanel.h"
#include "ui/HitErrorStrip.h"
#include "meta/ChallengeManager.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/tween/Ease.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/anim/SkeletonData.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/Sprite.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/CollectCoinsEff.h"
#include "gameplay/GameManager.h"
#include "gameplay/NoteManager.h"
#include "meta/TaskManager.h"
#include "gameplay/ReplayTape.h"
#include "gameplay/Run.h"
#include "gameplay/RunStats.h"
#include "platform/AppIcon.h"
#include "base/Analytics.h"
#include "platform/PromoManager.h"
#include "ui/RankItem.h"
#include "meta/RankManager.h"
#include "ui/RankPanel.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/RatePanel.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/RewardedOffer.h"

namespace {
constexpr const char* kTag = "GameOver";
// When each star lights up after the panel opens, and its sound.
constexpr float kStarTimes[3] = {0.9f, 1.2f, 1.8f};
// Indexed by star number minus one, as kStarTimes is; PlayStarSound checks the range first.
constexpr const char* kStarSounds[3] = {MusicName::star_01, MusicName::star_02, MusicName::star_03};
// In seconds. The third star lights at 1.8 and needs 0.3 to settle, so the state must last at
// least 2.1; raise this if kStarTimes or the pop in StarController grows.
constexpr float kStarAnimLength = 2.4f;
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);
const glm::vec4 kSoft(0.78f, 0.82f, 0.95f, 1.0f);
const glm::vec4 kCleared(0.55f, 0.95f, 0.6f, 1.0f);
const glm::vec4 kFailed(1.0f, 0.42f, 0.38f, 1.0f);
// The results frame: taller than the rating prompt that may open over its middle, so that the
// run's figures below the prompt and the verdict above it stay in sight.
constexpr glm::vec2 kFrameSize{660.0f, 1160.0f};
constexpr float kFrameY = -30.0f;
// The next-step buttons share one row; their centres are spread over the shown ones.
constexpr float kButtonsY = -536.0f;
// Four buttons at LayOutButtons' narrow step of 160 leave 10 units between neighbours, so a wider
// button needs a wider step there.
constexpr glm::vec2 kButtonSize{150.0f, 80.0f};

// A badge that pops in (with an overshoot) over its animation "animation".
void AddPopAnimation(engine::GameObject* badge, float seconds) {
  auto data = std::make_shared<engine::SkeletonData>();
  data->animations = {{"animation", seconds}};
  auto* skeleton = badge->AddComponent<engine::SkeletonAnimation>();
  skeleton->SetSkeletonData(data);
  skeleton->poser = [badge](engine::SkeletonAnimation& s) {
    engine::TrackEntry* e = s.GetCurrent(0);
    // Without a current track the badge counts as finished and stands at scale 1. The 0.01 floor
    // keeps a zero duration from dividing by zero.
    const float t = e ? std::min(1.0f, e->trackTime / std::max(e->duration, 0.01f)) : 1.0f;
    const float pop = t < 0.4f ? 1.25f * engine::SmoothStep(t / 0.4f) : 1.25f - 0.25f * engine::SmoothStep(std::min(1.0f, (t - 0.4f) / 0.3f));
    badge->transform().SetLocalScale(glm::vec3(pop));
  };
  skeleton->Initialize(true);
}

// The stars light up one after another: "starN" lights the first N at their times.
std::shared_ptr<engine::AnimatorController> StarController() {
  auto controller = std::make_shared<engine::AnimatorController>();
  const auto pose = [](engine::GameObject& stars, float seconds, int lit) {
    for (int k = 1; k <= 3; ++k) {
      engine::Transform* bright = stars.transform().Find("Bright" + std::to_string(k));
      if (!bright) continue;
      const float since = seconds - kStarTimes[k - 1];
      float scale = 0.0f;
      if (k <= lit && since >= 0.0f) {
        // A star grows from 0 to 1.35 in its first 0.15 s and shrinks to 1 in the next 0.15 s. The
        // second star, for example, starts at 1.2 s, peaks at 1.35 s and rests from 1.5 s.
        scale = since < 0.15f ? 1.35f * engine::SmoothStep(since / 0.15f) : 1.35f - 0.35f * engine::SmoothStep(std::min(1.0f, (since - 0.15f) / 0.15f));
      }
      bright->SetLocalScale(glm::vec3(scale));
    }
  };
  // With no stars lit every bright star gets scale 0. RefreshUI plays this state first, which
  // clears the stars of the previous results.
  controller->AddState("idle", 1.0f, true).sample = [pose](engine::GameObject& o, float) { pose(o, 0.0f, 0); };
  for (int n = 1; n <= 3; ++n) {
    const std::string state = "star" + std::to_string(n);
    // The sampler's time is a fraction of the state, so it is turned into seconds before it is
    // compared with kStarTimes.
    controller->AddState(state, kStarAnimLength).sample = [pose, n](engine::GameObject& o, float t) {
      pose(o, t * kStarAnimLength, n);
    };
    // Trigger and state share one name, so InitData's SetTrigger with "star2" leads to the state
    // that lights two stars.
    controller->AddTransition("", state, state);
  }
  return controller;
}

// The handler names GamePlayNext, GameAgain and CloseClick also stand in FocusNavigator's
// kPreferred, which is compared with object names to pick the first focus. Change them in both
// places.
engine::Button* Button(const std::string& handler, engine::GameObject* parent, glm::vec2 at, glm::vec2 size,
                       const std::string& sprite, const std::string& label, int fontSize, std::function<void()> click) {
  return UiFactory::HandlerButton(handler, parent, at, size, sprite, label, fontSize, std::move(click));
}

void BuildStars(GameOverPanel* panel, engine::GameObject* frame) {
  engine::GameObject* stars = UiFactory::Node("Stars", frame, {0.0f, 325.0f}, {520.0f, 200.0f});
  const glm::vec2 at[3] = {{-165.0f, -10.0f}, {0.0f, 20.0f}, {165.0f, -10.0f}};
  const float size[3] = {130.0f, 165.0f, 130.0f};
  for (int i = 0; i < 3; ++i) {
    // Each grey star lies at the same spot and size as its bright one and shows wherever the
    // bright one stays at scale 0.
    panel->greyStars[i] = UiFactory::Picture("Grey" + std::to_string(i + 1), stars, at[i], glm::vec2(size[i]), "star_grey");
    // StarController finds these by the names Bright1 to Bright3 directly from the stars node, and
    // skips a name it cannot find. A renamed or moved picture would simply never light.
    engine::Image* bright = UiFactory::Picture("Bright" + std::to_string(i + 1), stars, at[i], glm::vec2(size[i]), "star_gold");
    bright->transform()->SetLocalScale(glm::vec3(0.0f));
    panel->brightStars[i] = bright;
  }
  panel->starAnim = stars->AddComponent<engine::Animator>(StarController());
}

// Row 0 is the player's own entry with its own background; rows 1 to 4 take the first entries of
// the board. RefreshRank relies on this split.
void BuildRank(GameOverPanel* panel, engine::GameObject* frame) {
  engine::Button* area = Button("BtnRankClick", frame, {0.0f, -85.0f}, {600.0f, 250.0f}, "ui_row", "", 0,
                                [panel] { panel->BtnRankClick(); });
  // Under the five rows, between the board and the next-song card.
  UiFactory::Label("Hint", area->gameObject(), {0.0f, -141.0f}, {560.0f, 24.0f}, "Tap for the leaderboard", 22, kSoft);
  for (int i = 0; i < 5; ++i) {
    GameOverPanel::RankRow& row = panel->rankRows[static_cast<size_t>(i)];
    // The rows sit at 96, 48, 0, -48 and -96; at 46 high they leave a gap of 2.
    engine::GameObject* node = UiFactory::Node("Row" + std::to_string(i), area->gameObject(), {0.0f, 96.0f - 48.0f * i},
                                               {580.0f, 46.0f});
    if (i == 0) UiFactory::Picture("Mine", node, {0.0f, 0.0f}, {580.0f, 46.0f}, "ui_row_mine");
    row.root = node;
    // The medal and the place number share one position, and ShowPlace shows just one of them.
    row.medal = UiFactory::Picture("Medal", node, {-250.0f, 0.0f}, {38.0f, 38.0f}, "medal_1");
    row.place = UiFactory::Label("Place", node, {-250.0f, 0.0f}, {70.0f, 44.0f}, "", 26, glm::vec4(1.0f));
    row.avatar = UiFactory::Picture("Avatar", node, {-190.0f, 0.0f}, {38.0f, 38.0f}, "default_avatar_ui");
    row.name = UiFactory::Label("Name", node, {-50.0f, 0.0f}, {240.0f, 44.0f}, "", 26, glm::vec4(1.0f),
                                engine::TextAnchor::MiddleLeft);
    row.score = UiFactory::Label("Score", node, {180.0f, 0.0f}, {200.0f, 44.0f}, "", 26, kGold,
                                 engine::TextAnchor::MiddleRight);
  }
}

void BuildNextSong(GameOverPanel* panel, engine::GameObject* frame) {
  engine::Image* card = UiFactory::Picture("NextSong", frame, {0.0f, -442.0f}, {600.0f, 90.0f}, "ui_row");
  // The card is kept as a whole so that ShowNextSong can hide its texts and its play button
  // together when there is no next song.
  panel->nextSongItem = card->gameObject();
  UiFactory::Picture("Cover", card->gameObject(), {-245.0f, 0.0f}, {76.0f, 76.0f}, "cover_default");
  UiFactory::Label("Caption", card->gameObject(), {-40.0f, 27.0f}, {320.0f, 26.0f}, "Next song", 22, kSoft,
                   engine::TextAnchor::MiddleLeft);
  panel->nextSongName = UiFactory::Label("Name", card->gameObject(), {-40.0f, 0.0f}, {320.0f, 34.0f}, "", 28,
                                         glm::vec4(1.0f), engine::TextAnchor::MiddleLeft);
  panel->nextSongArtist = UiFactory::Label("Artist", card->gameObject(), {-40.0f, -27.0f}, {320.0f, 26.0f}, "", 22,
                                           kSoft, engine::TextAnchor::MiddleLeft);
  engine::Button* play = Button("BtnPlayClick", card->gameObject(), {225.0f, 0.0f}, {110.0f, 70.0f}, "btn_green", "", 0,
                                [panel] { panel->BtnPlayClick(); });
  UiFactory::Picture("Icon", play->gameObject(), {0.0f, 0.0f}, {46.0f, 46.0f}, "icon_play");
}

// The x positions here are only starting values: Again and Next even share one. LayOutButtons
// spreads the visible buttons each time their set changes.
void BuildButtons(GameOverPanel* panel, engine::GameObject* frame) {
  panel->closeBtn = Button("CloseClick", frame, {-210.0f, kButtonsY}, kButtonSize, "btn_blue", "Home", 32,
                           [panel] { panel->CloseClick(); })
                        ->gameObject();
  panel->againBtn = Button("GameAgain", frame, {0.0f, kButtonsY}, kButtonSize, "btn_green", "Again", 32,
                           [panel] { panel->GameAgain(); })
                        ->gameObject();
  engine::Button* next = Button("GamePlayNext", frame, {0.0f, kButtonsY}, kButtonSize, "btn_purple", "", 0,
                                [panel] { panel->GamePlayNext(); });
  panel->nextBtn = next->gameObject();
  UiFactory::Picture("Icon", next->gameObject(), {-50.0f, 0.0f}, {40.0f, 40.0f}, "icon_crown");
  panel->nextModeText = UiFactory::Label("Mode", next->gameObject(), {20.0f, 0.0f}, {100.0f, 76.0f}, "", 24);
  panel->nextModeText.Get()->SetWrap(true);
  engine::Button* video = Button("CoinVideoBtnClick", frame, {210.0f, kButtonsY}, kButtonSize, "btn_orange", "", 0,
                                 [panel] { panel->CoinVideoBtnClick(); });
  panel->videoBtn = video->gameObject();
  UiFactory::Picture("Coin", video->gameObject(), {-35.0f, 0.0f}, {42.0f, 42.0f}, "ui_coin");
  panel->videoText = UiFactory::Label("Text", video->gameObject(), {25.0f, 0.0f}, {80.0f, 76.0f}, "X3", 34);
  // The cross-promotion item takes the video button's place when there is no video to offer: a
  // promoted app's tile at the button's size.
  engine::GameObject* promo = AppIcon::BuildIcon(&frame->transform());
  promo->SetName("AdItem");
  engine::RectTransform::Of(promo)->SetAnchoredPosition({210.0f, kButtonsY});
  promo->transform().SetLocalScale(glm::vec3(0.48f));
  auto* icon = promo->GetComponent<AppIcon>();
  icon->isInitData = false;
  icon->isShowNewIcon = false;
  panel->adItem = promo;
  panel->adIcon = icon;
  // It stays hidden until ShowPromotion finds an app to promote.
  promo->SetActive(false);
}

// The run's figures, below where the rating prompt may stand: accuracy, the level's best and the
// longest combo, the judgement counts, the hit-error strip with its mean and spread.
void BuildFigures(GameOverPanel* panel, engine::GameObject* frame) {
  // Three cells of 210, centred at -210, 0 and 210, take 630 of the frame's 660 width.
  const float cell = 210.0f;
  panel->accuracyText = UiFactory::Label("AccuracyText", frame, {-cell, -272.0f}, {cell, 64.0f}, "", 26, glm::vec4(1.0f));
  panel->bestLineText = UiFactory::Label("BestLine", frame, {0.0f, -272.0f}, {cell, 64.0f}, "", 26, glm::vec4(1.0f));
  panel->maxComboText = UiFactory::Label("MaxComboText", frame, {cell, -272.0f}, {cell, 64.0f}, "", 26, glm::vec4(1.0f));
  panel->judgedText = UiFactory::Label("JudgedText", frame, {0.0f, -321.0f}, {600.0f, 28.0f}, "", 24, kSoft);
  panel->hitErrorStrip = HitErrorStrip::Build(frame, {0.0f, -350.0f}, {560.0f, 20.0f});
  UiFactory::Label("Early", frame, {-240.0f, -377.0f}, {100.0f, 26.0f}, "Early", 22, kSoft, engine::TextAnchor::MiddleLeft);
  UiFactory::Label("Late", frame, {240.0f, -377.0f}, {100.0f, 26.0f}, "Late", 22, kSoft, engine::TextAnchor::MiddleRight);
  panel->hitErrorText = UiFactory::Label("HitErrorText", frame, {0.0f, -377.0f}, {360.0f, 26.0f}, "", 22, kSoft);
}

// The tip hangs on the root and not on the frame, because ShowThemeTip slides it in from above the
// panel's upper edge.
void BuildThemeTip(GameOverPanel* panel, engine::GameObject* root) {
  engine::Image* tip = UiFactory::Picture("ThemeTip", root, {0.0f, 740.0f}, {620.0f, 160.0f}, "ui_panel_light");
  panel->themeTip = tip->gameObject();
  for (int i = 0; i < 2; ++i) {
    // Both pictures lie at the same spot; ShowThemeTip shows the one whose index matches the theme
    // being collected for.
    panel->themePictures[i] = UiFactory::Picture("Theme" + std::to_string(i + 1), tip->gameObject(), {-225.0f, 0.0f},
                                                 {120.0f, 120.0f}, "theme_star_" + std::to_string(i + 1))
                                  ->gameObject();
  }
  panel->themeTipText = UiFactory::Label("Text", tip->gameObject(), {65.0f, 35.0f}, {420.0f, 44.0f}, "", 28,
                                         glm::vec4(1.0f), engine::TextAnchor::MiddleLeft);
  UiFactory::Picture("BarBg", tip->gameObject(), {40.0f, -25.0f}, {370.0f, 30.0f}, "ui_bar_bg");
  engine::Image* bar = UiFactory::Picture("Bar", tip->gameObject(), {40.0f, -25.0f}, {370.0f, 30.0f}, "ui_bar_fill");
  bar->SetType(engine::Image::Type::Filled);
  bar->SetFillMethod(engine::Image::FillMethod::Horizontal);
  bar->SetFillAmount(0.0f);
  panel->themeBar = bar;
  panel->themeCountText = UiFactory::Label("Count", tip->gameObject(), {250.0f, -25.0f}, {90.0f, 40.0f}, "", 26, kGold);
  engine::Text* complete = UiFactory::Label("Complete", tip->gameObject(), {150.0f, 50.0f}, {220.0f, 50.0f}, "UNLOCKED!", 30, kGold);
  complete->SetFontStyle(engine::FontStyle::Bold);
  panel->themeComplete = complete->gameObject();
  AddPopAnimation(complete->gameObject(), 0.8f);
}
}  // namespace

// Only creates the widgets and stores the references that the other methods fill. Texts start
// empty or with placeholders, and the root is left inactive, so nothing shows before the panel is
// opened.
engine::GameObject* GameOverPanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<GameOverPanel>("GameOverPanel", parent, kFrameSize, 0.75f);
  parts.frame->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0.0f, kFrameY});
  GameOverPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;

  engine::Image* coins = UiFactory::Picture("CoinBar", parts.root, {-200.0f, 590.0f}, {250.0f, 64.0f}, "ui_row");
  panel->coinIcon = UiFactory::Picture("Coin", coins->gameObject(), {-95.0f, 0.0f}, {50.0f, 50.0f}, "ui_coin")->gameObject();
  // GrantTripleCoins looks this component up on the panel's own object to fly the coins to the
  // coin bar.
  parts.root->AddComponent<CollectCoinsEff>();
  panel->coinText = UiFactory::Label("CoinText", coins->gameObject(), {20.0f, 0.0f}, {170.0f, 50.0f}, "0", 32,
                                     glm::vec4(1.0f), engine::TextAnchor::MiddleLeft);

  engine::Text* name = UiFactory::Label("SongName", frame, {0.0f, 545.0f}, {600.0f, 50.0f}, "", 40);
  name->SetFontStyle(engine::FontStyle::Bold);
  panel->songNameText = name;
  panel->difficultyText = UiFactory::Label("Difficulty", frame, {0.0f, 500.0f}, {300.0f, 34.0f}, "", 26, kGold);
  engine::Text* verdict = UiFactory::Label("Verdict", frame, {0.0f, 458.0f}, {400.0f, 40.0f}, "", 34, kCleared);
  verdict->SetFontStyle(engine::FontStyle::Bold);
  panel->verdictText = verdict;
  BuildStars(panel, frame);
  engine::Text* score = UiFactory::Label("ScoreText", frame, {0.0f, 190.0f}, {500.0f, 90.0f}, "0", 76);
  score->SetFontStyle(engine::FontStyle::Bold);
  panel->scoreText = score;
  panel->bestText = UiFactory::Label("BestText", frame, {0.0f, 130.0f}, {400.0f, 40.0f}, "Best:0", 30, kSoft);
  engine::Text* badge = UiFactory::Label("NewBest", frame, {215.0f, 240.0f}, {200.0f, 50.0f}, "NEW BEST!", 30,
                                         glm::vec4(1.0f, 0.45f, 0.4f, 1.0f));
  badge->SetFontStyle(engine::FontStyle::Bold);
  badge->transform()->SetLocalEulerAngles({0.0f, 0.0f, 12.0f});
  panel->newBest = badge->gameObject();
  AddPopAnimation(badge->gameObject(), 0.8f);
  UiFactory::Picture("RunCoin", frame, {-50.0f, 80.0f}, {44.0f, 44.0f}, "ui_coin");
  panel->runCoinText = UiFactory::Label("RunCoinText", frame, {40.0f, 80.0f}, {140.0f, 44.0f}, "+ 0", 32, kGold,
                                        engine::TextAnchor::MiddleLeft);
  BuildRank(panel, frame);
  BuildFigures(panel, frame);
  BuildNextSong(panel, frame);
  BuildButtons(panel, frame);
  BuildThemeTip(panel, parts.root);
  panel->replayBtn = Button("WatchReplayClick", parts.root, {200.0f, 590.0f}, {250.0f, 64.0f}, "btn_purple",
                            "Watch replay", 28, [panel] { panel->WatchReplayClick(); })
                         ->gameObject();
  parts.root->SetActive(false);
  return parts.root;
}

void GameOverPanel::Start() {
  // Registered under this panel so that OnDestroy can remove it. The callback holds a bare pointer
  // to the panel and must not outlive it.
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::RefreshCoinLife, this,
                                            [this](engine::Component*) { RefreshCoin(); });
}

void GameOverPanel::OnDestroy() { EventManager<MainSceneEvent>::RemoveListener(this); }

// The panel is reused, so everything the last results may have changed is reset here before
// InitData runs. InitData must come before BtnRefresh, which reads the saved star count: a first
// three-star run then offers the endless level at once.
void GameOverPanel::RefreshUI() {
  PanelTools::SetShown(themeTip, false);
  PanelTools::SetShown(newBest, false);
  referralSong = nullptr;
  PanelTools::SetShown(videoBtn, true);
  if (AudioManager* audio = AudioManager::Instance()) audio->PlayBGM();
  // Must come before InitData, which sets the trigger that starts the star animation.
  if (engine::Animator* anim = starAnim.Get()) anim->Play("idle");
  InitData();
  BtnRefresh();
  PanelTools::SetShown(replayBtn, curSong && ReplayTape::Get().last().has_value());
  // InitData clears the song when there is no played level, so the offers and star pictures below
  // can count on having one.
  if (!curSong) return;
  // The offer's check uses it up, so it is asked only once the offer panel exists.
  const bool trialOffer = engine::Resources::HasPrefab(UIManager::uiPath + UITypes::AssetNames()[static_cast<size_t>(UIType::TRIAL)]);
  if (ReplayTape::ReplayedRun()) {
    // A replay's results offer nothing: the offers were made when the run was played.
  } else if (trialOffer && PlayerLocalData::CanShowTrialTheme(curSong->SongName)) {
    UIManager::Instance()->ShowPanel(UIType::TRIAL, true);
  } else if (!PlayerLocalData::IsFirstPlay() && PlayerLocalData::CanShowRate()) {
    engine::Engine::Get().delays().After(kRateDelay, [self = engine::Ref<GameOverPanel>(this)] {
      // Only over the results: a run started meanwhile must not be covered by the prompt.
      if (GameOverPanel* panel = self.Get(); panel && panel->IsShown()) panel->ShowRate();
    }, engine::Ref<engine::Object>(this));
  }
  // Cleared only after the check above has read it; the other way round, the first results could
  // already ask for a rating.
  if (PlayerLocalData::IsFirstPlay()) PlayerLocalData::SetIsFirstPlay(false);
  DressStars(curSong->Difficulty == SongDifficulty::Endless);
}

void GameOverPanel::OnHide(bool animation) {
  UIBase::OnHide(animation);
  // Counterpart of the PlayBGM in RefreshUI.
  if (AudioManager* audio = AudioManager::Instance()) audio->PauseBGM();
}

// Sets the sprites in both directions, since the same pictures may have served an endless run as
// crowns the time before.
void GameOverPanel::DressStars(bool crowns) {
  for (size_t i = 0; i < 3; ++i) {
    if (engine::Image* grey = greyStars[i].Get()) grey->SetSprite(crowns ? "crown_grey" : "star_grey");
    if (engine::Image* bright = brightStars[i].Get()) bright->SetSprite(crowns ? "icon_crown" : "star_gold");
  }
}

// Shows the run and saves what it earned. It adds the run's coins on each call, so it must run
// only once for a played run. The old best and star count are needed for the comparisons, the task
// count and the theme progress, and so are read before SetLevelScore and SetLevelStar replace
// them.
void GameOverPanel::InitData() {
  GameManager* game = GameManager::Instance();
  if (!game || !game->playingSong) {
    engine::Log::Error(kTag, "results without a played level");
    curSong = nullptr;
    return;
  }
  if (engine::GameObject* close = closeBtn.Get()) {
    auto* image = close->GetComponent<engine::Image>();
    // Ends a fade left from an earlier opening, so that it cannot work against the new one.
    engine::Tween::KillTarget(image);
    image->SetAlpha(0.0f);
    engine::Tween::Fade(image, 1.0f, 2.5f);
  }
  curSong = game->playingSong;
  // The value picks a "starN" state and indexes the star sounds, which exist for 1 to 3 only.
  star = std::clamp(game->run().Star, 0, 3);
  // Kept in a field because GrantTripleCoins needs the amount again later.
  extraCoins = game->run().ExtraCoinNum;
  PanelTools::SetText(runCoinText, "+ " + std::to_string(extraCoins));
  PanelTools::SetText(videoText, "X3");
  PanelTools::SetText(songNameText, curSong->SongName);
  PanelTools::SetText(difficultyText, Capitalised(curSong->Difficulty));
  // This is still the old best; ShowNewBest replaces the text a second later if the run beat it.
  PanelTools::SetText(bestText, "Best:" + engine::Text::FormatN0(curSong->LevelScore));
  ScoreAction(scoreText.Get(), game->run().Score, 0);
  // A replay shows its run again; what the run earned was granted when it was played.
  const bool replay = ReplayTape::ReplayedRun();
  bestBefore = curSong->LevelScore;
  // ShowFigures below reads both this and bestBefore, so they are set first. Equalling the best
  // does not count as beating it.
  beatBest = !replay && bestBefore < game->run().Score;
  ShowVerdict(game->run());
  ShowFigures(game->run());
  // Counted while LevelStar still holds the count from before this run.
  if (!replay)
    TaskManager::CountResult(game->run().Score, star, curSong->LevelStar, curSong->Difficulty == SongDifficulty::Endless);

  if (star > 0) {
    if (engine::Animator* anim = starAnim.Get()) anim->SetTrigger("star" + std::to_string(star));
  }
  // The sounds follow kStarTimes through growing steps: star 1 adds 0 and plays at 0.9, star 2
  // adds 0.3 for 1.2, star 3 adds 0.6 for 1.8. Change the two together.
  float t = kStarTimes[0];
  for (int k = 1; k <= star; ++k) {
    t += 0.3f * static_cast<float>(k - 1);
    PlayStarSound(k, t);
  }
  if (beatBest) {
    // Saved at once, while only the display waits, so leaving the panel within that second loses
    // nothing.
    SongData::SetLevelScore(*curSong, game->run().Score);
    engine::Engine::Get().delays().After(1.0, [self = engine::Ref<GameOverPanel>(this)] {
      if (GameOverPanel* panel = self.Get()) panel->ShowNewBest();
    }, engine::Ref<engine::Object>(this));
  }
  // Only an improvement counts. Going from 1 star to 3 adds 3 - 1 = 2 to the player's total, so
  // repeating a level cannot collect the same stars twice.
  if (!replay && curSong->LevelStar < star) {
    if (curSong->Difficulty == SongDifficulty::Normal && !curSong->isDailySong) {
      int index = 0;
      // The bar is set before the total grows and ShowThemeTip runs after, so the tip animates
      // from the old progress to the new one.
      if (StarThemeTarget(index) != 0) SetStartFill();
      PlayerLocalData::SetPlayerStar(PlayerLocalData::PlayerStar() + star - curSong->LevelStar);
      ShowThemeTip();
    }
    // Must follow the sum above, which subtracts the old count.
    SongData::SetLevelStar(*curSong, star);
  }
  if (!replay) PlayerLocalData::SetCoin(PlayerLocalData::Coin() + extraCoins);
  RefreshCoin();
  ShowNextSong();
  // No video to triple a run short of three stars: the cross-promotion stands in its place.
  PanelTools::SetShown(videoBtn, star == 3 && !replay);
  ShowPromotion(star != 3 && !replay);
  RefreshRank();
}

bool GameOverPanel::HasPromotions() {
  VorniskTools::PromoManager* promo = VorniskTools::PromoManager::GetInstance();
  return promo && !promo->appList.empty();
}

// Hides the tile when it is not wanted or when the list of apps is empty, and refreshes its
// content only when it is shown. Callers that run after the row is placed must call LayOutButtons
// again.
void GameOverPanel::ShowPromotion(bool wanted) {
  const bool shown = wanted && HasPromotions();
  PanelTools::SetShown(adItem, shown);
  if (AppIcon* icon = adIcon.Get(); icon && shown) icon->RereshData();
}

std::string GameOverPanel::VerdictOf(const Run& run) {
  // A run set up and ended by hand (tests) has not finished: its hit points tell.
  const bool won = run.IsOver() ? run.IsWon() : run.HP > 0;
  if (won) return "Cleared";
  // An endless run always ends by its hit points: that is its end, not a failure.
  return run.IsEndlessMode ? "Game over" : "Failed";
}

void GameOverPanel::ShowVerdict(const Run& run) {
  const std::string verdict = VerdictOf(run);
  PanelTools::SetText(verdictText, verdict);
  // The colour hangs on the exact word that VerdictOf returns, so a new wording there has to be
  // repeated here.
  if (engine::Text* text = verdictText.Get()) text->SetColor(verdict == "Cleared" ? kCleared : kFailed);
}

// Takes a ratio: 0.9567 becomes "95.7%". Without a value it gives a dash.
std::string GameOverPanel::AccuracyLabel(std::optional<double> accuracy) {
  return accuracy ? fmt::format("{:.1f}%", *accuracy * 100.0) : "-";
}

std::string GameOverPanel::HitErrorLabel(std::optional<double> meanMs, std::optional<double> spreadMs) {
  if (!meanMs || !spreadMs) return "No hits";
  // The sign is taken from the rounded value: 3.6 gives "+4", while 0.4 gives a plain "0". A
  // negative mean brings its own minus.
  const long mean = std::lround(*meanMs);
  return fmt::format("Mean {}{} ms   Spread {} ms", mean > 0 ? "+" : "", mean, std::lround(*spreadMs));
}

// Relies on bestBefore and beatBest being set for this run.
void GameOverPanel::ShowFigures(const Run& run) {
  const RunStats& stats = run.stats;
  PanelTools::SetText(accuracyText, "Accuracy\n" + AccuracyLabel(stats.Accuracy()));
  // On a new best this shows the run's own score; otherwise the earlier best, with a negative
  // stored value shown as 0.
  PanelTools::SetText(bestLineText, beatBest ? "New best\n" + engine::Text::FormatN0(run.Score)
                                             : "Best\n" + engine::Text::FormatN0(std::max(bestBefore, 0)));
  if (engine::Text* best = bestLineText.Get()) best->SetColor(beatBest ? kGold : glm::vec4(1.0f));
  PanelTools::SetText(maxComboText, fmt::format("Max combo\n{}", stats.maxCombo()));
  PanelTools::SetText(judgedText,
                      fmt::format("Perfect {}   Cool {}   Miss {}", stats.perfect(), stats.cool(), stats.miss()));
  if (HitErrorStrip* strip = hitErrorStrip.Get()) strip->Show(stats.hitErrorsMs(), stats.MeanErrorMs());
  PanelTools::SetText(hitErrorText, HitErrorLabel(stats.MeanErrorMs(), stats.SpreadMs()));
}

// Runs a second after the results open, when the song's stored score is already the new best. The
// song is checked again because the panel may have been refilled without one by then.
void GameOverPanel::ShowNewBest() {
  if (!curSong) return;
  PanelTools::SetText(bestText, "Best:" + engine::Text::FormatN0(curSong->LevelScore));
  PlayOnce(newBest.Get());
}

// Activates the badge before starting its track from the beginning. The badge stays visible at
// rest size afterwards, until something hides it.
void GameOverPanel::PlayOnce(engine::GameObject* badge) {
  if (!badge) return;
  badge->SetActive(true);
  if (auto* skeleton = badge->GetComponent<engine::SkeletonAnimation>()) skeleton->SetAnimation(0, "animation", false);
}

void GameOverPanel::ShowNextSong() {
  const int last = PlayerLocalData::GetPlayingSongIdx();
  nextSong = DataManager::Instance() ? PlayerLocalData::GetNextPlaySongData(last) : nullptr;
  PanelTools::SetShown(nextSongItem, nextSong != nullptr);
  if (!nextSong) return;
  PanelTools::SetText(nextSongName, nextSong->SongName);
  PanelTools::SetText(nextSongArtist, nextSong->Artist);
}

// Counts the score up by calling itself through a very short tween, with num carrying the amount
// reached. With a score of 250 and a step of 100 it shows 100 and 200; 300 passes the score, so
// the exact 250 is written with a small bounce. ScoreStep has to be positive, or the count would
// never end.
void GameOverPanel::ScoreAction(engine::Text* text, int score, int num) {
  if (!text) return;
  num += ScoreStep(score);
  if (num > score) {
    text->SetText(engine::Text::FormatN0(score));
    engine::Transform* t = text->transform();
    engine::Tween::KillTarget(t);
    engine::Sequence::Create(this)
        .Append(engine::Tween::Scale(t, 1.1f, 0.1f).SetEase(engine::Ease::OutBack))
        .Append(engine::Tween::Scale(t, 1.0f, 0.1f));
    return;
  }
  text->SetText(engine::Text::FormatN0(num));
  // The chain runs over many frames, so it holds references and checks them, and stops if the
  // panel or the text is gone.
  engine::Ref<engine::Text> handle(text);
  engine::Ref<GameOverPanel> self(this);
  // A short fade to full opacity serves as the step's timer.
  engine::Tween::Fade(text, 1.0f, 0.01f).OnComplete([self, handle, score, num] {
    GameOverPanel* panel = self.Get();
    if (panel && handle.Get()) panel->ScoreAction(handle.Get(), score, num);
  });
}

void GameOverPanel::PlayStarSound(int starIndex, float time) {
  if (starIndex < 1 || starIndex > 3) return;
  const char* sound = kStarSounds[starIndex - 1];
  engine::Engine::Get().delays().After(time, [sound] { PanelTools::PlaySound(sound); }, engine::Ref<engine::Object>(this));
}

// Finds the first theme in list order that is still locked, and gives its id and its position,
// which also indexes themeStarValue. When all are unlocked it returns 0 with index -1, so callers
// must test the result before using the index.
int GameOverPanel::StarThemeTarget(int& index) {
  for (size_t i = 0; i < GameConfig::themeStarID.size(); ++i) {
    if (!PlayerLocalData::GetThemeUnlock(GameConfig::themeStarID[i])) {
      index = static_cast<int>(i);
      return GameConfig::themeStarID[i];
    }
  }
  index = -1;
  return 0;
}

void GameOverPanel::SetStartFill() {
  int index = 0;
  const int target = StarThemeTarget(index);
  engine::Image* bar = themeBar.Get();
  if (!target || !bar) return;
  // Progress is the collected stars plus the value GetThemeStarVideo gives for this theme;
  // ShowThemeTip uses the same sum. With 12 of 50 the bar starts at 0.24.
  const int progress = PlayerLocalData::PlayerStar() + PlayerLocalData::GetThemeStarVideo(target);
  bar->SetFillAmount(std::min(1.0f, static_cast<float>(progress) / static_cast<float>(GameConfig::themeStarValue[index])));
}

// Measures the panel's own rectangle, in spite of its name, and falls back to 1280 when there is
// none.
float GameOverPanel::ParentHeight() const {
  const auto* rect = engine::RectTransform::Of(gameObject());
  return rect ? rect->rect().height : 1280.0f;
}

// Slides the tip in, fills the bar and slides it out again. At a height of 1280 it waits at y 740,
// where the 160-high tip lies wholly above the edge at 640, and comes down to 540. It must run
// after the player's star total is updated.
void GameOverPanel::ShowThemeTip() {
  engine::GameObject* tip = themeTip.Get();
  if (!tip) return;
  const float h = ParentHeight();
  engine::Transform& t = tip->transform();
  engine::Tween::KillTarget(&t);
  tip->SetActive(true);
  t.SetLocalPosition({0.0f, h / 2.0f + 100.0f, 0.0f});
  int index = 0;
  const int target = StarThemeTarget(index);
  // With every theme unlocked the tip stays parked above the edge.
  if (!target) return;
  const int goal = GameConfig::themeStarValue[index];
  const int progress = PlayerLocalData::PlayerStar() + PlayerLocalData::GetThemeStarVideo(target);
  for (size_t i = 0; i < themePictures.size(); ++i) PanelTools::SetShown(themePictures[i], static_cast<int>(i) == index);
  PanelTools::SetText(themeTipText, "Collect " + std::to_string(goal) + " stars to unlock");
  PanelTools::SetText(themeCountText, std::to_string(progress) + "/" + std::to_string(goal));
  const float endFill = std::min(1.0f, static_cast<float>(progress) / static_cast<float>(goal));
  const bool reached = progress >= goal;
  engine::Image* bar = themeBar.Get();
  if (reached) {
    // The unlock is saved before the animation starts, so closing the panel midway does not lose
    // it. Target and goal were read earlier because StarThemeTarget skips themes that are
    // unlocked.
    PlayerLocalData::SetThemeUnlock(target, true);
    PlayerLocalData::SetSelectTheme(target, true);
    engine::Log::Infof(kTag, "star theme {} unlocked at {} stars", target, progress);
    // For the second theme the bar fills from empty instead of from the value SetStartFill gave
    // it.
    if (target == GameConfig::themeStarID[1] && bar) bar->SetFillAmount(0.0f);
  }
  PanelTools::SetShown(themeComplete, false);
  engine::Ref<GameOverPanel> self(this);
  engine::Sequence sequence = engine::Sequence::Create(this);
  // Waits until the last star has lit: 1.0 s for one star (lit at 0.9), 1.5 s for two (1.2) and
  // 2.0 s for three (1.8).
  sequence.AppendInterval(0.5f + 0.5f * static_cast<float>(star))
      .Append(engine::Tween::LocalMove(&t, {0.0f, h / 2.0f - 100.0f, 0.0f}, 0.5f));
  if (bar) {
    engine::Tween::KillTarget(bar);
    // Joined to the slide, so the bar begins to fill while the tip is still coming down.
    sequence.Join(engine::Tween::Fill(bar, endFill, 1.0f));
  }
  sequence.AppendCallback([self, reached] {
        GameOverPanel* panel = self.Get();
        if (panel && reached) PlayOnce(panel->themeComplete.Get());
      })
      .AppendInterval(3.0f)
      .Append(engine::Tween::LocalMove(&t, {0.0f, h / 2.0f + 100.0f, 0.0f}, 0.5f));
}

void GameOverPanel::RefreshCoin() { PanelTools::SetText(coinText, engine::Text::FormatN0(PlayerLocalData::Coin())); }

// Runs when the results open and again when the board arrives, so each step must bear repeating.
// It uses the song's saved best, not the run's score, which is why InitData calls it after saving.
void GameOverPanel::RefreshRank() {
  if (!curSong) return;
  RankManager* ranks = RankManager::Instance();
  // The server's board of the level may arrive after the panel opened.
  ranks->WatchBoard(engine::Ref<engine::Object>(this), [this] {
    if (IsShown()) RefreshRank();
  });
  // The level's own board; the run just played knows its perfect total.
  GameManager* game = GameManager::Instance();
  NoteManager* spawner = NoteManager::Instance();
  // The spawner's total belongs to the level being played, so it is passed only if that is the
  // song shown; otherwise 0 goes in its place.
  const bool justPlayed = game && spawner && game->GetPlayingSong() == curSong;
  ranks->LevelBoard(*curSong, justPlayed ? spawner->TotalScore : 0);
  // The same entry object is updated in place. PlaceOf finds it by identity, so replacing it with
  // a new object would lose the player's place on the board.
  myData->score = curSong->LevelScore;
  VorniskTools::FBManager* login = VorniskTools::FBManager::GetInstance();
  const bool signedIn = login && login->IsLoggedIn();
  myData->Person.name = signedIn ? login->GetUserInfo().name : "";
  myData->Person.userId = GameConfig::myLocalId;
  // A new best moves the entry up on the board it already stands on.
  ranks->UpdateMyRank(myData);

  RankRow& mine = rankRows[0];
  PanelTools::SetText(mine.name, myData->Name().empty() ? "You" : myData->Name());
  if (engine::Image* avatar = mine.avatar.Get(); avatar && signedIn) {
    if (std::shared_ptr<engine::Sprite> picture = login->GetAvatarSp(); picture && picture->texture) {
      avatar->SetTexture(picture->texture);
    }
  }
  // 0 stands for not being on the board, which ShowPlace writes as "99+".
  const int place = ranks->Holds(myData) ? PlaceOf(ranks->RankDataList, myData) : 0;
  shownPlace = place;
  ShowPlace(mine, place);
  PanelTools::SetText(mine.score, RankItem::ScoreLabel(myData->score));

  const auto& board = ranks->RankDataList;
  // Row i shows entry i - 1. A board of two entries fills rows 1 and 2 and hides 3 and 4. The
  // player's entry may appear here as well as in row 0.
  for (size_t i = 1; i < rankRows.size(); ++i) {
    RankRow& row = rankRows[i];
    PanelTools::SetShown(row.root, i <= board.size());
    if (i > board.size()) continue;
    const RankDataPtr& entry = board[i - 1];
    ShowPlace(row, static_cast<int>(i));
    PanelTools::SetText(row.name, entry->Name());
    PanelTools::SetText(row.score, RankItem::ScoreLabel(entry->score));
  }
}

// Places count from 1. Entries are compared by pointer, so another entry with the same name and
// score does not match.
int GameOverPanel::PlaceOf(const std::vector<RankDataPtr>& board, const RankDataPtr& entry) {
  for (size_t i = 0; i < board.size(); ++i) {
    if (board[i] == entry) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A place with a medal picture shows the medal, where place 1 takes picture 0; others show the
// number. Only a place of 0 or less reads "99+": place 150 would read "150".
void GameOverPanel::ShowPlace(RankRow& row, int place) {
  const bool medalled = place >= 1 && place <= static_cast<int>(RankItem::medalSp.size());
  if (engine::Image* medal = row.medal.Get()) {
    medal->gameObject()->SetActive(medalled);
    if (medalled) medal->SetSprite(RankItem::medalSp[static_cast<size_t>(place - 1)]);
  }
  if (engine::Text* text = row.place.Get()) text->gameObject()->SetActive(!medalled);
  PanelTools::SetText(row.place, place > 0 ? std::to_string(place) : "99+");
}

void GameOverPanel::BtnRefresh() {
  referralSong = nullptr;
  // Looks at the saved stars, not this run's, so a weaker run or a replay of a level already at
  // three stars still offers its endless version.
  if (curSong && curSong->LevelStar == 3 && curSong->Difficulty == SongDifficulty::Normal) {
    // A daily song's levels are in the daily list, not in the catalogue.
    const std::vector<SongDataPtr>& levels = curSong->isDailySong
                                                 ? ChallengeManager::Instance()->GetLevelListBySongID(curSong->SongID)
                                                 : DataManager::Instance()->GetLevelListBySongID(curSong->SongID);
    for (const SongDataPtr& level : levels) {
      if (level->Difficulty == SongDifficulty::Endless) {
        referralSong = level;
        break;
      }
    }
  }
  PanelTools::SetShown(nextBtn, referralSong != nullptr);
  // Playing the level again is offered beside the next level, not instead of it.
  PanelTools::SetShown(againBtn, true);
  if (referralSong) PanelTools::SetText(nextModeText, modeStrs[2]);
  // Comes last because it reads which buttons are active, including those that InitData has just
  // shown or hidden.
  LayOutButtons();
}

// Centres the visible buttons in one row, left to right in the order of the list. Three of them
// use a step of 210 and stand at -210, 0 and 210; four use 160 and stand at -240, -80, 80 and 240,
// reaching 315 of the frame's half width of 330. A fifth would not fit, which is why the video
// button and the promotion take turns.
void GameOverPanel::LayOutButtons() {
  std::vector<engine::GameObject*> shown;
  for (const engine::Ref<engine::GameObject>& button : {closeBtn, againBtn, nextBtn, videoBtn, adItem}) {
    if (engine::GameObject* b = button.Get(); b && b->activeSelf()) shown.push_back(b);
  }
  const float step = shown.size() >= 4 ? 160.0f : 210.0f;
  const float first = -step * static_cast<float>(shown.size() - 1) / 2.0f;
  for (size_t i = 0; i < shown.size(); ++i) {
    engine::RectTransform::Of(shown[i])->SetAnchoredPosition({first + step * static_cast<float>(i), kButtonsY});
  }
}

void GameOverPanel::BtnRankClick() {
  PanelTools::PlaySound(MusicName::btn);
  if (auto* board = dynamic_cast<RankPanel*>(UIManager::Instance()->ShowPanel(UIType::RANK, true))) {
    board->InitData(curSong);
  }
}

void GameOverPanel::GamePlayNext() {
  PanelTools::PlaySound(MusicName::btn);
  if (!referralSong) return;
  // The results close without animation before the loading panel opens; that panel then prepares
  // the level and starts the run.
  UIManager::Instance()->HidePanel(UIType::GAMEOVER, false);
  DownLoadPanel::Show(referralSong);
}

void GameOverPanel::BtnPlayClick() {
  PanelTools::PlaySound(MusicName::btn);
  if (!nextSong) return;
  UIManager::Instance()->HidePanel(UIType::GAMEOVER, false);
  DownLoadPanel::Show(nextSong);
}

// Restarts through the Restart event, without passing through DownLoadPanel as the next-level
// buttons do.
void GameOverPanel::GameAgain() {
  PanelTools::PlaySound(MusicName::btn);
  if (curSong) PlayerLocalData::DeUseTrialTheme(curSong->SongName);
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::Restart, this);
  UIManager::Instance()->HideAllPanel(false);
}

void GameOverPanel::WatchReplayClick() {
  PanelTools::PlaySound(MusicName::btn);
  ReplayTape& tape = ReplayTape::Get();
  if (!tape.last()) return;
  // The tape is handed over before Restart is posted, so that the restarted run finds it.
  tape.PlayNext(*tape.last());
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::Restart, this);
  UIManager::Instance()->HideAllPanel(false);
}

void GameOverPanel::CloseClick() {
  PanelTools::PlaySound(MusicName::btn);
  UIManager::Instance()->HidePanel(UIType::GAMEOVER, true);
  // The move to the main panel waits for kGoToMainDelay while the results animate out. The
  // reference is checked because the panel may be gone by then.
  engine::Engine::Get().delays().After(kGoToMainDelay, [self = engine::Ref<GameOverPanel>(this)] {
    if (GameOverPanel* panel = self.Get()) panel->GoToMain();
  }, engine::Ref<engine::Object>(this));
}

void GameOverPanel::GoToMain() {
  UIManager::Instance()->ShowPanel(UIType::MAIN, true);
  EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::OverGame, this);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::ReScene, this);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::TaskRedRefresh, this);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::DailyRedRefresh, this);
}

void GameOverPanel::CoinVideoBtnClick() {
  PanelTools::PlaySound(MusicName::btn);
  // Nothing is granted here: the reward is in GrantTripleCoins, which is handed over as the
  // callback.
  RewardedOffer::Play(this, &GameOverPanel::GrantTripleCoins, "video_get_coin_gameover");
}

void GameOverPanel::GrantTripleCoins() {
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  Analytics::Event("video_get_coin_gameover");
  // The run's coins were granted once already: the video adds the other two thirds.
  PlayerLocalData::SetCoin(PlayerLocalData::Coin() + 2 * extraCoins);
  RefreshCoin();
  UIManager::Instance()->ShowTip("Got " + std::to_string(3 * extraCoins) + " coins.", 1.5f);
  if (auto* fly = gameObject()->GetComponent<CollectCoinsEff>()) fly->CollectCoinInto(transform(), coinIcon.Get());
  // Hiding the button keeps the reward from being claimed again for this run. The promotion takes
  // its place, and the row is laid out anew because there may be nothing to promote.
  PanelTools::SetShown(videoBtn, false);
  ShowPromotion(true);
  LayOutButtons();
}

void GameOverPanel::ShowRate() {
  if (auto* rate = dynamic_cast<RatePanel*>(UIManager::Instance()->ShowPanel(UIType::RATE, true))) rate->SetIsExit(false);
}

std::string GameOverPanel::Capitalised(const std::string& text) {
  std::string out = text;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold. An empty text is returned as it is.
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}
