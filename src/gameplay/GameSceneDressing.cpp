/*
 * Takes the bare objects made by GameScene and gives them their looks: camera layers and sky, hit
 * and finish effects, and HUD styling. Objects are found by hierarchy path, and most lookups skip
 * quietly when something is missing, so a renamed node loses its styling without an error. Layers
 * tie the parts together: each of the scenery, note and UI cameras draws one layer, and an object
 * left on the wrong one is not drawn by its camera.
 */
#include "gameplay/GameSceneDressing.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/LayerMask.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/CameraSetting.h"
#include "gameplay/GameVisuals.h"
#include "gameplay/NoteType.h"
#include "gameplay/SceneryBuilder.h"
#include "gameplay/TouchEffect.h"

using engine::GameObject;
using engine::LayerMask;

namespace {

// Inactive objects must be included: the note template and FullCombo are already switched off when
// the styling runs.
GameObject* Find(const std::string& path) { return GameObject::FindIncludingInactive(path); }

// Returns null both for a missing object and for a missing component, so callers need a single
// test.
template <class T>
T* Get(const std::string& path) {
  GameObject* o = Find(path);
  return o ? o->GetComponent<T>() : nullptr;
}

// Unlike the helper of the same name in GameScene, this one also sets the UI layer, which the UI
// camera's culling mask requires.
GameObject* UiNode(const std::string& name, engine::Transform* parent, glm::vec2 at, glm::vec2 size) {
  GameObject* o = GameObject::Create(name, parent);
  o->SetLayer(LayerMask::kUI);
  auto* rt = o->AddComponent<engine::RectTransform>();
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(at);
  return o;
}

// Overwrites the position as well as the size, so the values passed in have to agree with the
// heights set when the HUD was built.
void Place(const std::string& path, glm::vec2 at, glm::vec2 size) {
  if (auto* rt = Get<engine::RectTransform>(path)) {
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(at);
  }
}

// Stacks the picture from back to front by depth: sky at -1, then scenery, notes at 1 and UI at 2.
void SetUpCameras() {
  auto* bg = engine::Camera::Find("BGCamera");
  auto* notes = engine::Camera::Find("NoteCamera");
  auto* ui = engine::Camera::Find("UICamera");
  // The sky camera draws the two background images first; the scenery and the notes go on top.
  GameObject* skyObject = GameObject::Create("SkyCamera");
  auto* sky = skyObject->AddComponent<engine::Camera>();
  // No scene layer is drawn by this camera; its content is the background canvas bound to it
  // below.
  sky->SetCullingMask(0);
  sky->SetDepth(-1.0f);
  sky->SetBackgroundColor({0, 0, 0, 1});
  for (auto* camera : {bg, notes}) {
    if (!camera) continue;
    // Clearing depth alone keeps the colours drawn by the cameras behind. A colour clear here
    // would wipe out the sky, or the scenery under the notes.
    camera->SetClearFlags(engine::CameraClearFlags::Depth);
    camera->SetNearClipPlane(0.1f);
    camera->SetFarClipPlane(200.0f);
    camera->gameObject()->AddComponent<CameraSetting>();
  }
  if (bg) bg->SetCullingMask(LayerMask::GetMask({"BG"}));
  if (notes) notes->SetCullingMask(LayerMask::GetMask({"Note"}));
  if (ui) {
    ui->SetCullingMask(LayerMask::GetMask({"UI"}));
    ui->SetClearFlags(engine::CameraClearFlags::Depth);
    ui->SetOrthographic(true);
  }

  GameObject* bgCanvasObject = GameObject::Create("BgCanvas");
  bgCanvasObject->SetLayer(LayerMask::kUI);
  bgCanvasObject->AddComponent<engine::RectTransform>();
  bgCanvasObject->AddComponent<engine::Canvas>()->SetWorldCamera(sky);
  // Both pictures fill the screen, with bg2, the night one, on top at alpha 0. Day shows at first,
  // and raising that single alpha blends to night.
  for (const char* name : {"bg1", "bg2"}) {
    GameObject* image = UiNode(name, &bgCanvasObject->transform(), {0, 0}, {0, 0});
    image->GetComponent<engine::RectTransform>()->StretchToParent();
    auto* picture = image->AddComponent<engine::Image>(std::string(name) == "bg1" ? "bg_day_3" : "bg_night_3");
    picture->SetRaycastTarget(false);
    if (std::string(name) == "bg2") picture->SetAlpha(0.0f);
  }
  if (ui) {
    if (auto* hud = Get<engine::Canvas>("Canvas")) hud->SetWorldCamera(ui);
  }
}

void SetUpNoteSpace() {
  // Whole subtrees are moved, since the note camera ignores every other layer and a child does not
  // follow its parent's layer by itself.
  for (const char* path : {"NoteSpace", "NoteTemplate", "Player", "FullCombo"}) {
    if (GameObject* o = Find(path)) o->SetLayerRecursively(LayerMask::kNote);
  }
  GameObject* space = Find("NoteSpace");
  // Placed under the note space so that effects use the same local coordinates as the notes;
  // without that space it becomes a root object.
  GameObject* effects = GameObject::Create("Effects", space ? &space->transform() : nullptr);
  effects->SetLayer(LayerMask::kNote);
  // The number in the name is the numeric note type, so type 2 gets Effect2 for normal hits and
  // FeverEffect2 for hits during fever. Reordering NoteType changes which effect belongs to which
  // name.
  for (int k = 0; k < kNoteTypeCount; ++k) {
    const glm::vec4 color = GameVisuals::NoteColor(static_cast<NoteType>(k));
    GameVisuals::HitEffect("Effect" + std::to_string(k), color, false, &effects->transform());
    GameVisuals::HitEffect("FeverEffect" + std::to_string(k), color, true, &effects->transform());
  }
  if (GameObject* player = Find("Player")) GameVisuals::BuildPlayerCharacter(player);
  if (GameObject* fullCombo = Find("FullCombo")) {
    GameVisuals::BuildFinishAnimation(fullCombo);
    if (auto* ps = Get<engine::ParticleSystem>("FullCombo/Particle")) {
      // The steady rate is zero, so all particles come from the two bursts: 80 at the start and 60
      // after 0.4 seconds, 140 in all. The duration has to stay longer than the second burst's
      // delay.
      ps->duration = 1.5f;
      ps->rateOverTime = 0.0f;
      ps->bursts = {{0.0f, 80}, {0.4f, 60}};
      ps->shapeRadius = 0.5f;
      ps->startSpeed = {3.0f, 7.0f};
      ps->startLifetime = {0.8f, 1.6f};
      ps->startSize = {0.15f, 0.35f};
      ps->gravityModifier = 0.3f;
      ps->startColor = {1.0f, 0.85f, 0.3f, 1};
      ps->startColor2 = {0.4f, 0.9f, 1.0f, 1};
      ps->simulationSpace = engine::ParticleSpace::World;
      ps->SetMainTexture("star");
    }
  }
}

// Without a canvas there is nothing to style. Otherwise existing elements are restyled first and
// the effects added afterwards, so the effects land on top and the draw order is settled at the
// end.
void StyleHud() {
  GameObject* canvas = Find("Canvas");
  if (!canvas) return;
  canvas->SetLayerRecursively(LayerMask::kUI);
  engine::Transform* hud = &canvas->transform();

  // Top band: score, progress bar with its background, hearts left, stars right, fever gauge.
  if (auto* score = Get<engine::Text>("Canvas/Canvas Dynamic/Score")) {
    score->SetFontSize(60);
    score->SetFontStyle(engine::FontStyle::Bold);
  }
  // Positions come with the HUD (GameScene); only sizes and looks change here.
  Place("Canvas/Canvas Dynamic/Score", {0, 515}, {360, 80});
  if (auto* combo = Get<engine::Text>("Canvas/Canvas Dynamic/Combo")) {
    combo->SetFontStyle(engine::FontStyle::Bold);
    // Keeps the present alpha, which the HUD set to 0; a plain opaque colour would show the combo
    // text before there is a combo.
    combo->SetColor({1.0f, 0.92f, 0.5f, combo->color().a});
  }
  if (GameObject* progress = Find("Canvas/Canvas Dynamic/Progress")) {
    // Position is read from the bar, so the background follows if the bar is moved. At 508 by 18
    // against 500 by 12 it leaves a rim of 4 at the sides and 3 above and below.
    const glm::vec2 at = progress->GetComponent<engine::RectTransform>()->anchoredPosition();
    GameObject* back = UiNode("ProgressBg", progress->transform().parent(), at, {508, 18});
    back->AddComponent<engine::Image>("progress_bg")->SetRaycastTarget(false);
    // Siblings draw in order, and the new node was appended last, over the bar. Taking the bar's
    // index, say 2, pushes the bar to 3 and puts the background behind it.
    back->transform().SetSiblingIndex(progress->transform().GetSiblingIndex());
  }
  if (auto* star = Get<engine::ParticleSystem>("Canvas/ProgressStar")) {
    star->loop = true;
    star->duration = 1.0f;
    star->rateOverTime = 20.0f;
    star->shape = engine::ParticleShape::Circle;
    star->shapeRadius = 4.0f;
    star->startSpeed = {20.0f, 60.0f};
    star->startLifetime = {0.3f, 0.6f};
    star->startSize = {8.0f, 16.0f};
    star->startColor = {0.7f, 1.0f, 1.0f, 1.0f};
    star->SetMainTexture("star");
  }
  // The background is 8 larger than the fill in both directions, which leaves an even rim of 4 all
  // round.
  Place("Canvas/FeverProgressBg", {0, 450}, {380, 22});
  Place("Canvas/FeverProgress", {0, 450}, {372, 14});
  // The fill was created before its background and would be hidden under it, so it is moved to the
  // front.
  if (GameObject* fill = Find("Canvas/FeverProgress")) fill->transform().SetAsLastSibling();
  if (auto* start = Get<engine::Text>("Canvas/StartHint/StartText")) start->SetFontStyle(engine::FontStyle::Bold);
  if (auto* hint = Get<engine::Image>("Canvas/StartHint")) hint->SetType(engine::Image::Type::Sliced);
  for (const char* name : {"blue_collect1", "blue_collect2"}) {
    if (auto* ps = Get<engine::ParticleSystem>(std::string("Canvas/FeverProgressBg/") + name)) {
      ps->duration = 0.6f;
      ps->rateOverTime = 12.0f;
      ps->shape = engine::ParticleShape::Circle;
      ps->shapeRadius = 8.0f;
      ps->startSpeed = {20.0f, 60.0f};
      ps->startLifetime = {0.4f, 0.7f};
      ps->startSize = {10.0f, 18.0f};
      ps->SetMainTexture("collect_blue");
    }
  }
  if (auto* bgFx = Get<engine::ParticleSystem>("Canvas/FeverProgressBg")) {
    bgFx->duration = 1.0f;
    bgFx->rateOverTime = 8.0f;
    bgFx->shape = engine::ParticleShape::Box;
    // Slightly narrower than the 380 wide gauge, so sparks start inside its frame.
    bgFx->shapeBox = {360.0f, 10.0f, 1.0f};
    bgFx->startSpeed = {5.0f, 20.0f};
    bgFx->startSize = {6.0f, 12.0f};
    bgFx->startColor = {0.6f, 0.85f, 1.0f, 0.8f};
    bgFx->SetMainTexture("glow");
  }

  // Effects of judgements and misses above the combo count, clear of where the next notes reach the
  // sight, and the fever sparks on the gauge.
  GameObject* combos = UiNode("ComboEffects", hud, {0, 0}, {720, 200});
  GameVisuals::ComboEffect("Perfect", "Perfect", {1.0f, 0.85f, 0.3f, 1}, &combos->transform());
  GameVisuals::ComboEffect("Cool", "Cool", {0.5f, 0.9f, 1.0f, 1}, &combos->transform());
  GameVisuals::ComboEffect("Miss", "Miss", {1.0f, 0.4f, 0.4f, 1}, &combos->transform());
  GameObject* miss = UiNode("MissEffect", hud, {0, 0}, {0, 0});
  miss->GetComponent<engine::RectTransform>()->StretchToParent();
  // Starts at alpha 0 and ignores raycasts, so the full-screen picture neither shows nor blocks
  // touches until a miss.
  auto* missImage = miss->AddComponent<engine::Image>("vignette", glm::vec4(1.0f, 0.2f, 0.2f, 0.0f));
  missImage->SetRaycastTarget(false);
  GameObject* fever = GameVisuals::FeverUIEffect(hud);
  fever->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, 450});
  if (GameObject* countdown = Find("Canvas/OnlineCountDown")) GameVisuals::BuildCountdown(countdown);
  canvas->AddComponent<TouchEffect>();
  // The sight and the pause button stay on top of the effects.
  for (const char* path : {"Canvas/Sight", "Canvas/BtnPause"}) {
    // Moved in list order, so the pause button ends up as the very last child, above the sight
    // too.
    if (GameObject* o = Find(path)) o->transform().SetAsLastSibling();
  }
  // Repeated because the effects and the countdown were added after the first pass, and their
  // children may not be on the UI layer yet.
  canvas->SetLayerRecursively(LayerMask::kUI);
}

}  // namespace

// Meant to run once per built scene: a second call would create another sky camera, background
// canvas and set of effects.
void GameSceneDressing::Apply() {
  SetUpCameras();
  SetUpNoteSpace();
  StyleHud();
}
