/*
 * Assembles the playable scene from code when the scene manager loads it. Small helpers make named
 * nodes, and three builders use them in turn for the world, the HUD and the controllers. Names and
 * paths tie the stages together: the HUD looks up the hit volume by path, and the controllers
 * stage looks up the note template and the note container, so the world has to be built first.
 * Renaming a node or swapping two stages breaks those lookups.
 */
#include "gameplay/GameScene.h"

#include "gameplay/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/EffectManager.h"
#include "gameplay/ExtraBonus.h"
#include "gameplay/FeverEnergyAnimation.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameSceneDressing.h"
#include "gameplay/GameSceneRes.h"
#include "gameplay/GameTextures.h"
#include "gameplay/HudLayout.h"
#include "engine/render/TextureLibrary.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/NoteTrigger.h"
#include "gameplay/PlayerControl.h"
#include "gameplay/SceneConfig.h"
#include "gameplay/ReplayBanner.h"
#include "gameplay/RunScreens.h"
#include "gameplay/KeyAim.h"
#include "gameplay/TouchLogic.h"

namespace {
using engine::GameObject;

// A null parent makes a root object; `at` is local to the parent, so it equals the world position
// only for roots.
GameObject* Node(const std::string& name, GameObject* parent = nullptr, glm::vec3 at = glm::vec3(0.0f)) {
  GameObject* o = GameObject::Create(name, parent ? &parent->transform() : nullptr);
  o->transform().SetLocalPosition(at);
  return o;
}

// The rectangle must be added before its size and position can be set. The plain local position
// stays zero, and `at` goes to the anchored position instead.
GameObject* UiNode(const std::string& name, GameObject* parent, glm::vec2 at, glm::vec2 size) {
  GameObject* o = Node(name, parent);
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta(size);
  rect->SetAnchoredPosition(at);
  return o;
}

// The box is 300 by 80 whatever the text or font size, with the text centred in it, so a changing
// number grows evenly to both sides of `at`.
GameObject* Label(const std::string& name, GameObject* parent, glm::vec2 at, const std::string& text, int size) {
  GameObject* o = UiNode(name, parent, at, {300.0f, 80.0f});
  o->AddComponent<engine::Text>(text, size)->SetAlignment(engine::TextAnchor::MiddleCenter);
  return o;
}

GameObject* Picture(const std::string& name, GameObject* parent, glm::vec2 at, glm::vec2 size, const std::string& sprite) {
  GameObject* o = UiNode(name, parent, at, size);
  o->AddComponent<engine::Image>(sprite);
  return o;
}

// The fill amount starts at 0, so the bar is empty until a controller raises it.
GameObject* FillBar(const std::string& name, GameObject* parent, glm::vec2 at, glm::vec2 size, const std::string& sprite) {
  GameObject* o = Picture(name, parent, at, size, sprite);
  auto* image = o->GetComponent<engine::Image>();
  image->SetType(engine::Image::Type::Filled);
  image->SetFillAmount(0.0f);
  return o;
}

// The tint's own alpha stays in the image while the group's alpha starts at 0 and hides the whole
// mask, so a flash only has to drive the group. Raycasts are off on both image and group, because
// the mask covers the full screen in front of the input area and would otherwise take its touches.
GameObject* Mask(const std::string& name, GameObject* parent, glm::vec4 colour) {
  GameObject* o = Node(name, parent);
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->StretchToParent();
  auto* image = o->AddComponent<engine::Image>("white", colour);
  image->SetRaycastTarget(false);
  auto* group = o->AddComponent<engine::CanvasGroup>();
  group->SetAlpha(0.0f);
  group->SetBlocksRaycasts(false);
  return o;
}

void BuildWorld() {
  // The background and note cameras share one position and an 11 degree tilt, so notes line up
  // with the ground they run over. Change one and the other has to follow.
  auto* bg = Node("BGCamera", nullptr, {0.0f, 1.0f, 0.0f})->AddComponent<engine::Camera>();
  bg->transform()->SetLocalEulerAngles({11.0f, 0.0f, 0.0f});
  auto* notes = Node("NoteCamera", nullptr, {0.0f, 1.0f, 0.0f})->AddComponent<engine::Camera>();
  notes->transform()->SetLocalEulerAngles({11.0f, 0.0f, 0.0f});
  notes->SetDepth(1.0f);
  Node("UICamera")->AddComponent<engine::Camera>()->SetDepth(2.0f);

  // Notes and the hit volume share one space; only the notes live below the container.
  GameObject* space = Node("NoteSpace");
  Node("NoteVector", space);
  // The centre lies half a depth behind the far face: 1.2 - 3.0 / 2 = -0.3, so the volume spans z
  // from -1.8 to 1.2.
  GameObject* check = Node("CheckObj", space, {0.0f, -0.55f, GameScene::kCheckFrontZ - GameScene::kCheckDepth / 2.0f});
  auto* volume = check->AddComponent<engine::BoxCollider>();
  volume->SetTrigger(true);
  volume->SetSize({GameScene::kCheckWidth, 1.0f, GameScene::kCheckDepth});
  check->AddComponent<NoteTrigger>();

  // The template stays inactive so that it takes no part in the game itself; the spawner receives
  // it as its pattern in BuildControllers.
  GameObject* note = Node("NoteTemplate");
  note->SetActive(false);
  note->AddComponent<engine::MeshFilter>();
  note->AddComponent<engine::MeshRenderer>();
  note->AddComponent<engine::BoxCollider>();  // unit box, 0.2 wide once the note is scaled
  note->AddComponent<NoteObject>();

  Node("Player", nullptr, {0.0f, -0.6f, -0.5f})->AddComponent<PlayerControl>();

  // The child name "Animation" matters: GameVisuals::BuildFinishAnimation looks for it and fills
  // it with the words and stars.
  GameObject* fullCombo = Node("FullCombo", nullptr, {0.0f, 1.0f, 6.0f});
  Node("Animation", fullCombo);
  Node("Particle", fullCombo)->AddComponent<engine::ParticleSystem>();
  fullCombo->SetActive(false);
}

// The HUD's rows from the top: hearts, stars and the pause button; the song's progress above them
// at the edge; the score; the fever gauge. Nothing overlaps at any screen shape.
constexpr float kProgressY = 625.0f;
// As built, the stars are 40 high and end at 575 - 20 = 555, exactly where the 80 high score box
// begins (515 + 40). Moving either row closer makes them overlap.
constexpr float kTopRowY = 575.0f;
constexpr float kScoreY = 515.0f;
constexpr float kFeverY = 450.0f;
// Siblings created later lie in front of earlier ones, so the order of the calls below is also the
// stacking order.
void BuildHud() {
  GameObject* canvasObject = Node("Canvas");
  canvasObject->AddComponent<engine::RectTransform>();
  canvasObject->AddComponent<engine::Canvas>()->SetEnabled(false);

  // The input area lies below everything else, so the pause button takes its own presses.
  GameObject* touch = Node("TouchArea", canvasObject);
  touch->AddComponent<engine::RectTransform>()->StretchToParent();
  // Fully transparent, but the image is still needed: it gives the input area something for a
  // touch to land on.
  touch->AddComponent<engine::Image>("white", glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));

  GameObject* dynamic = Node("Canvas Dynamic", canvasObject);
  dynamic->AddComponent<engine::RectTransform>()->StretchToParent();
  dynamic->AddComponent<engine::Canvas>();
  GameObject* score = Label("Score", dynamic, {0.0f, kScoreY}, "0", 56);
  GameObject* combo = Label("Combo", dynamic, {0.0f, 200.0f}, "", 64);
  combo->GetComponent<engine::Text>()->SetAlpha(0.0f);
  FillBar("Progress", dynamic, {0.0f, kProgressY}, {500.0f, 12.0f}, "progress_bar");

  Mask("MissMask", canvasObject, {1.0f, 0.1f, 0.1f, 0.5f});
  Mask("ClickMask", canvasObject, {1.0f, 1.0f, 1.0f, 0.15f});
  GameObject* hint = Picture("StartHint", canvasObject, {0.0f, -200.0f}, {300.0f, 120.0f}, "start_hint");
  // The hint lies in front of the input area and must let through the very drag it asks for.
  hint->GetComponent<engine::Image>()->SetRaycastTarget(false);
  Label("StartText", hint, {0.0f, 0.0f}, "Drag to start", 40);
  UiNode("ProgressStar", canvasObject, {-250.0f, kProgressY}, {24.0f, 24.0f})->AddComponent<engine::ParticleSystem>();
  GameObject* pause = Picture("BtnPause", canvasObject, {310.0f, kTopRowY}, {72.0f, 72.0f}, "btn_pause");
  auto* button = pause->AddComponent<engine::Button>();
  // The manager is fetched at each press, not captured here, because it is created only after the
  // HUD. A press while there is none does nothing.
  button->onClick.AddListener([] {
    if (GameManager::Instance()) GameManager::Instance()->ClickPauseBtn();
  });
  FillBar("FeverProgress", canvasObject, {0.0f, kFeverY}, {400.0f, 16.0f}, "fever_bar");
  GameObject* feverBg = Picture("FeverProgressBg", canvasObject, {0.0f, kFeverY}, {420.0f, 24.0f}, "fever_bg");
  feverBg->AddComponent<engine::ParticleSystem>();
  // The two collectors sit at -200 and 200, the ends of the 400 wide fever bar.
  UiNode("blue_collect1", feverBg, {-200.0f, 0.0f}, {32.0f, 32.0f})->AddComponent<engine::ParticleSystem>();
  UiNode("blue_collect2", feverBg, {200.0f, 0.0f}, {32.0f, 32.0f})->AddComponent<engine::ParticleSystem>();
  auto* feverEnergy = feverBg->AddComponent<FeverEnergyAnimation>();
  feverEnergy->energy = Picture("Energy", feverBg, {0.0f, 0.0f}, {40.0f, 40.0f}, "collect_blue");
  feverEnergy->energy->GetComponent<engine::Image>()->SetRaycastTarget(false);
  feverEnergy->energy->SetActive(false);
  UiNode("OnlineCountDown", canvasObject, {0.0f, 0.0f}, {200.0f, 200.0f});
  // The count before a paused run goes on; shown only while it counts.
  GameObject* resumeCount = UiNode("ResumeCountDown", canvasObject, {0.0f, 0.0f}, {300.0f, 200.0f});
  auto* countText = resumeCount->AddComponent<engine::Text>("3", 150);
  countText->SetAlignment(engine::TextAnchor::MiddleCenter);
  countText->SetFontStyle(engine::FontStyle::Bold);
  resumeCount->SetActive(false);
  // The screens add their parts here (the battle board in the score's place), before the hearts.
  if (RunScreens* screens = RunScreens::Serving()) screens->BuildHudParts(canvasObject, score);

  // Hearts beyond HPLimit carry the extra hit points of an endless run.
  GameObject* hearts = UiNode("HP", canvasObject, {-220.0f, kTopRowY}, {240.0f, 40.0f});
  // Centres are 46 apart and start at -92, so five hearts run from -92 to 92 and fill the row
  // evenly. The start is fixed, so a larger HPLimit would extend the row to the right only.
  for (int i = 1; i <= GameManager::HPLimit + 2; ++i) {
    Picture("HP" + std::to_string(i), hearts, {-92.0f + 46.0f * static_cast<float>(i - 1), 0.0f}, {40.0f, 36.0f},
            "heart_bright");
  }
  // Centres are at 130, 176 and 222. The last star ends at 242, which leaves 32 before the pause
  // button's left edge at 310 - 36 = 274.
  for (int i = 1; i <= 3; ++i) {
    Picture("Star" + std::to_string(i), canvasObject, {130.0f + 46.0f * static_cast<float>(i - 1), kTopRowY},
            {40.0f, 40.0f}, "star_dark");
  }

  ReplayBanner::Build(canvasObject);

  GameObject* sight = Picture("Sight", canvasObject, {0.0f, GameScene::kSightY}, {120.0f, 120.0f}, "sight");
  // The sight also covers part of the input area, so it must not catch touches meant for it.
  sight->GetComponent<engine::Image>()->SetRaycastTarget(false);

  GameObject* bonusObject = UiNode("ExtraBonus", canvasObject, {260.0f, 380.0f}, {160.0f, 60.0f});
  auto* bonus = bonusObject->AddComponent<ExtraBonus>();
  bonus->coinImg = Picture("CoinImg", bonusObject, {-40.0f, 0.0f}, {48.0f, 48.0f}, "coin");
  bonus->coinLight = Picture("CoinLight", bonusObject, {-40.0f, 0.0f}, {64.0f, 64.0f}, "coin_light");
  bonus->coinText = Label("CoinText", bonusObject, {30.0f, 0.0f}, "0", 40);

  // Added last because it needs both the sight made above and the hit volume made by BuildWorld.
  auto* logic = touch->AddComponent<TouchLogic>();
  logic->SightObj = sight;
  logic->CheckObj = GameObject::Find("NoteSpace/CheckObj");
  touch->AddComponent<KeyAim>();
}

// The asset store comes first and the game manager last, so the manager is added when the other
// controllers are already in place.
void BuildControllers() {
  GameObject* controllers = Node("GameControllers");
  controllers->AddComponent<GameSceneRes>();
  controllers->AddComponent<EffectManager>();
  // The spawner hears a hit before the sound player, so the last hit of a multi-hit note sounds as
  // the last one.
  auto* spawner = controllers->AddComponent<NoteManager>();
  // BuildWorld switched the template off, hence the lookup that includes inactive objects.
  spawner->note = GameObject::FindIncludingInactive("NoteTemplate");
  spawner->noteVector = &GameObject::Find("NoteSpace/NoteVector")->transform();
  controllers->AddComponent<SoundManager>();
  controllers->AddComponent<GameManager>();
}
}  // namespace

// Registering builds nothing; the callback does so when the scene is loaded. It ignores its scene
// argument, since Build fills the active scene.
void GameScene::Register(engine::SceneManager& scenes) {
  scenes.Register(kName, [](engine::Scene&) { Build(); });
}

// Textures and looks are registered before any object is made, because the HUD refers to its
// sprites by name.
void GameScene::Build() {
  GameTextures::Register(engine::TextureLibrary::Get());
  SceneConfig::RegisterBuiltInLooks();
  BuildWorld();
  BuildHud();
  GameSceneDressing::Apply();
  // Once the dressing has added its parts, so that they move with the rows.
  GameObject::Find("Canvas")->AddComponent<HudLayout>();
  BuildControllers();
}
