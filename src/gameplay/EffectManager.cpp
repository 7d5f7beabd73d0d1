/*
 * Colours the scenery for day, night and fever, and plays the note, combo, miss and fever effects.
 * SetSceneData must come first for a look, because it stores the materials and the fog pair that
 * the later colour changes read. SwitchSceneColor and FeverSwitch then work out targets from the
 * shared night flag and background alphas and tween towards them, while LateUpdate passes the fog
 * material's current colour on to the render settings. Scene objects are found by path, and one
 * that isn't found stays null and is skipped.
 */
#include "gameplay/EffectManager.h"

#include <array>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/ColorUtility.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSettings.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameSceneRes.h"
#include "gameplay/NoteObject.h"
#include "gameplay/Run.h"
#include "gameplay/SceneConfig.h"
#include "gameplay/SceneryBuilder.h"
#include "player/PlaySettings.h"

namespace {
// A weak handle: an engine torn down without lifecycle calls leaves no dangling instance.
engine::Ref<EffectManager> g_instance;

// `asa` is the colour used by day and `yoru` the one used by night. SetSceneData parses both, and
// a string that doesn't parse becomes white.
struct FogPair {
  const char* asa;
  const char* yoru;
};
// Day and night fog of the looks 2 to 7.
constexpr std::array<FogPair, 6> kFogs = {{{"#73403F", "#341741"},
                                           {"#646674", "#3E1542"},
                                           {"#A461B2", "#241711"},
                                           {"#1D3E7B", "#192067"},
                                           {"#619190", "#936164"},
                                           {"#B78D5D", "#746455"}}};
// Where a hit effect starts, from the note's position: a little up and toward the player.
const glm::vec3 kEffectOffset(0.0f, 0.05f, -0.5f);

// Without a game manager this counts as no fever.
bool FeverOn() { return GameManager::Instance() && GameManager::Instance()->run().IsFever; }

// Null when the path has no object or the object has no particle system; callers check before
// playing.
engine::ParticleSystem* ParticlesAt(const std::string& path) {
  engine::GameObject* o = engine::GameObject::FindIncludingInactive(path);
  return o ? o->GetComponent<engine::ParticleSystem>() : nullptr;
}

engine::Image* ImageAt(const std::string& path) {
  engine::GameObject* o = engine::GameObject::FindIncludingInactive(path);
  return o ? o->GetComponent<engine::Image>() : nullptr;
}
}  // namespace

EffectManager* EffectManager::Instance() { return g_instance.Get(); }

void EffectManager::Awake() {
  g_instance = this;
  FindSceneParts();
}

void EffectManager::OnDestroy() {
  // Clears the handle only if it still points here, so a newer instance that replaced this one in
  // Awake stays registered.
  if (g_instance.Is(this)) g_instance = nullptr;
}

// Fills only the slots that are still empty, so it can run again from SetSceneData without
// replacing references already set. The number in an effect's path is the note type's integer
// value, which PlayNoteTriggerEffect uses as its index.
void EffectManager::FindSceneParts() {
  if (!bg1) bg1 = ImageAt("BgCanvas/bg1");
  if (!bg2) bg2 = ImageAt("BgCanvas/bg2");
  for (int k = 0; k < kNoteTypeCount; ++k) {
    if (!Effect[k]) Effect[k] = ParticlesAt("NoteSpace/Effects/Effect" + std::to_string(k));
    if (!FeverEffect[k]) FeverEffect[k] = ParticlesAt("NoteSpace/Effects/FeverEffect" + std::to_string(k));
  }
  const char* combos[3] = {"Canvas/ComboEffects/Perfect", "Canvas/ComboEffects/Cool", "Canvas/ComboEffects/Miss"};
  for (int i = 0; i < 3; ++i) {
    if (!ComboEffects[i]) ComboEffects[i] = ParticlesAt(combos[i]);
  }
  if (!MissEffect) MissEffect = ImageAt("Canvas/MissEffect");
  if (!FeverUI) FeverUI = ParticlesAt("Canvas/FeverUI");
}

std::shared_ptr<engine::Material> EffectManager::FogMaterial() const {
  return Fog ? Fog->sharedMaterial() : nullptr;
}

void EffectManager::LateUpdate() {
  // The linear fog of the whole scenery follows the fog wall, so both fade the same colour.
  auto& settings = engine::RenderSettings::Get();
  // With no fog material the render settings keep their previous fog.
  if (auto material = FogMaterial()) {
    settings.fog = true;
    settings.fogColor = material->color();
    settings.fogStartDistance = SceneryBuilder::kFogStart;
    settings.fogEndDistance = SceneryBuilder::kFogEnd;
  }
}

// The running tween is killed first; otherwise two tweens would write the same colour with
// different targets.
void EffectManager::TweenMaterial(const std::shared_ptr<engine::Material>& material, const glm::vec4& to) {
  if (!material) return;
  engine::Tween::KillTarget(material.get());
  engine::Tween::Color(material, to, kColorSeconds).SetEase(engine::Ease::Linear);
}

void EffectManager::TweenImage(engine::Image* image, const glm::vec4& to) {
  if (!image) return;
  engine::Tween::KillTarget(image);
  engine::Tween::Color(image, to, kColorSeconds).SetEase(engine::Ease::Linear);
}

// Looks are numbered from 2, so look 2 reads entry 0 of the sprites and fogs, and look 7 reads
// entry 5, the last fog pair. An index below 2 would wrap around in the unsigned `look`, so the
// range checks must come before its use. Outside 2 to 7 the previous fog colours stay.
void EffectManager::SetSceneData(const std::vector<MaterialStruct>& materialStructs, int index) {
  FindSceneParts();
  MaterialColors = materialStructs;
  materialTargets.assign(MaterialColors.size(), glm::vec4(1.0f));
  GameSceneRes* res = GameSceneRes::Instance();
  const size_t look = static_cast<size_t>(index - 2);
  if (res && index >= 2) {
    if (bg1 && look < res->DayBgSprites.size()) bg1->SetSprite(res->DayBgSprites[look]);
    if (bg2 && look < res->NightBgSprites.size()) bg2->SetSprite(res->NightBgSprites[look]);
  }
  bg1Alpha = 1.0f;
  bg2Alpha = 0.0f;
  if (index >= 2 && index <= 7) {
    const FogPair& fog = kFogs[look];
    AsaFog = engine::ColorUtility::ParseHtmlString(fog.asa).value_or(glm::vec4(1.0f));
    YoruFog = engine::ColorUtility::ParseHtmlString(fog.yoru).value_or(glm::vec4(1.0f));
  }
  Fog = res && res->SceneAsset ? res->SceneAsset->Fog : nullptr;
  fogColor = AsaFog;
  // A new look starts in its day fog at once. A night fade still running on the material would
  // overwrite that colour, so it is killed first.
  if (auto material = FogMaterial()) {
    engine::Tween::KillTarget(material.get());
    material->SetColor(AsaFog);
  }
  // Applies the new fog to the render settings now instead of at the next late update.
  LateUpdate();
}

void EffectManager::SetDefaultColor() {
  for (size_t i = 0; i < MaterialColors.size(); ++i) {
    if (MaterialColors[i].material) {
      // Killed before the colour is set, or a running tween would move the material away from
      // white again.
      engine::Tween::KillTarget(MaterialColors[i].material.get());
      MaterialColors[i].material->SetColor(glm::vec4(1.0f));
    }
    materialTargets[i] = glm::vec4(1.0f);
  }
  bg1Color = glm::vec4(1.0f);
  bg2Color = glm::vec4(1.0f, 1.0f, 1.0f, 0.0f);
  for (auto [image, color] : {std::pair{bg1, bg1Color}, std::pair{bg2, bg2Color}}) {
    if (!image) continue;
    engine::Tween::KillTarget(image);
    image->SetColor(color);
  }
  IsNight = false;
  feverLook = false;
}

// Fever replaces only the HSV value; hue, saturation and alpha stay. White, for example, becomes a
// grey with all three channels at kFeverValue.
glm::vec4 EffectManager::ConvertColor(const glm::vec4& color, bool isToFever) {
  if (!isToFever) return color;
  glm::vec3 hsv = engine::ColorUtility::RGBToHSV(glm::vec3(color));
  hsv.z = kFeverValue;
  return glm::vec4(engine::ColorUtility::HSVToRGB(hsv), color.a);
}

// Type 1 is night, and any other value is day. The alphas and IsNight must be set before
// FeverSwitch runs, because it builds its targets from them and restarts the image and material
// tweens.
void EffectManager::SwitchSceneColor(int colorType) {
  const bool night = colorType == 1;
  bg1Alpha = night ? 0.0f : 1.0f;
  bg2Alpha = night ? 1.0f : 0.0f;
  if (bg1) {
    engine::Tween::KillTarget(bg1);
    engine::Tween::Fade(bg1, bg1Alpha, kColorSeconds).SetEase(engine::Ease::Linear);
  }
  if (bg2) {
    engine::Tween::KillTarget(bg2);
    engine::Tween::Fade(bg2, bg2Alpha, kColorSeconds).SetEase(engine::Ease::Linear);
  }
  bg1Color.a = bg1Alpha;
  bg2Color.a = bg2Alpha;
  fogColor = night ? YoruFog : AsaFog;
  TweenMaterial(FogMaterial(), fogColor);
  IsNight = night;
  TweenMaterials(night, FeverOn());
  FeverSwitch(FeverOn());
}

// Keeps the current day or night state: by night bg1's target still has alpha 0 and bg2's alpha 1,
// and only their brightness changes.
void EffectManager::FeverSwitch(bool isToFever) {
  feverLook = isToFever;
  bg1Color = ConvertColor(glm::vec4(1.0f, 1.0f, 1.0f, bg1Alpha), isToFever);
  bg2Color = ConvertColor(glm::vec4(1.0f, 1.0f, 1.0f, bg2Alpha), isToFever);
  TweenImage(bg1, bg1Color);
  TweenImage(bg2, bg2Color);
  TweenMaterials(IsNight, isToFever);
}

void EffectManager::TweenMaterials(bool night, bool isToFever) {
  // Keeps the targets parallel to MaterialColors, as the loop writes both by the same index.
  materialTargets.resize(MaterialColors.size());
  for (size_t i = 0; i < MaterialColors.size(); ++i) {
    // By day a material's target is plain white; its own stored colour is used only at night.
    materialTargets[i] = ConvertColor(night ? MaterialColors[i].color : glm::vec4(1.0f), isToFever);
    TweenMaterial(MaterialColors[i].material, materialTargets[i]);
  }
}

void EffectManager::PlayNoteTriggerEffect(NoteObject* obj) {
  if (!obj) return;
  int k = static_cast<int>(obj->Type);
  // The last hit of a multi-hit note shows the plain note's effect.
  if (obj->Type == NoteType::MoreHit && obj->Length == 1) k = 0;
  const bool fever = FeverOn();
  // Recorded before the null check, so the counter and last effect are updated even when no
  // particle system exists for the slot.
  lastNoteEffect = k;
  lastNoteEffectFever = fever;
  ++noteEffectsPlayed;
  engine::ParticleSystem* effect = (fever ? FeverEffect : Effect)[static_cast<size_t>(k)];
  if (!effect) return;
  // Local position is copied to local position, so the effect's parent must share the space of the
  // note's parent. A note at (0.6, 0, 2) puts the burst at (0.6, 0.05, 1.5).
  effect->transform()->SetLocalPosition(obj->transform()->localPosition() + kEffectOffset);
  SoftenFlash(effect);
  // A new burst even while the last one's sparks still fly (they live in world space).
  effect->Stop(false);
  effect->Play(false);
}

void EffectManager::SoftenFlash(engine::ParticleSystem* flash) {
  glm::vec4 tint = flash->material()->color();
  // The alpha is replaced, not multiplied, so repeated plays don't dim the flash further, and a
  // changed setting shows at the next play.
  tint.a = PlaySettings::FlashScale();
  flash->material()->SetColor(tint);
}

void EffectManager::PlayFeverUIEffect() {
  ++feverUIPlayed;
  if (!FeverUI) return;
  SoftenFlash(FeverUI);
  FeverUI->Simulate(0.0f);
  FeverUI->Play();
}

void EffectManager::PlayComboEffect(int index) {
  if (currentPlayEffectSystem) currentPlayEffectSystem->Simulate(0.0f);
  currentPlayEffect = index;
  // An index outside 0 to 2 selects no system: the previous effect is still reset above, and
  // nothing new starts.
  currentPlayEffectSystem = index >= 0 && index < 3 ? ComboEffects[static_cast<size_t>(index)] : nullptr;
  if (currentPlayEffectSystem) currentPlayEffectSystem->Play();
}

void EffectManager::PlayMissEffect() {
  ++missEffectsPlayed;
  if (!MissEffect) return;
  engine::Tween::KillTarget(MissEffect);
  // Fades in over 0.1 seconds, holds for 0.1 and fades out over 0.05, so one flash lasts 0.25
  // seconds.
  engine::Sequence::Create()
      .Append(engine::Tween::Fade(MissEffect, 1.0f, 0.1f))
      .AppendInterval(0.1f)
      .Append(engine::Tween::Fade(MissEffect, 0.0f, 0.05f));
}
