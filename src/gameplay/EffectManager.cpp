#include "gameplay/EffectManager.h"

#include <array>

#include "engine/render/ColorUtility.h"
#include "engine/render/Material.h"
#include "gameplay/GameManager.h"
#include "gameplay/NoteObject.h"

namespace {
EffectManager* g_instance = nullptr;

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
constexpr float kFeverValue = 0.3f;

bool FeverOn() { return GameManager::Instance() && GameManager::Instance()->IsFever; }
}  // namespace

EffectManager* EffectManager::Instance() { return g_instance; }

void EffectManager::Awake() { g_instance = this; }

void EffectManager::OnDestroy() {
  if (g_instance == this) g_instance = nullptr;
}

void EffectManager::SetSceneData(const std::vector<MaterialStruct>& materialStructs, int index) {
  MaterialColors = materialStructs;
  materialTargets.assign(MaterialColors.size(), glm::vec4(1.0f));
  bg1Alpha = 1.0f;
  bg2Alpha = 0.0f;
  if (index >= 2 && index <= 7) {
    const FogPair& fog = kFogs[static_cast<size_t>(index - 2)];
    AsaFog = engine::ColorUtility::ParseHtmlString(fog.asa).value_or(glm::vec4(1.0f));
    YoruFog = engine::ColorUtility::ParseHtmlString(fog.yoru).value_or(glm::vec4(1.0f));
  }
  fogColor = AsaFog;
}

void EffectManager::SetDefaultColor() {
  for (size_t i = 0; i < MaterialColors.size(); ++i) {
    if (MaterialColors[i].material) MaterialColors[i].material->SetColor(glm::vec4(1.0f));
    materialTargets[i] = glm::vec4(1.0f);
  }
  bg1Color = glm::vec4(1.0f);
  bg2Color = glm::vec4(1.0f, 1.0f, 1.0f, 0.0f);
  IsNight = false;
}

glm::vec4 EffectManager::ConvertColor(const glm::vec4& color, bool isToFever) {
  if (!isToFever) return color;
  glm::vec3 hsv = engine::ColorUtility::RGBToHSV(glm::vec3(color));
  hsv.z = kFeverValue;
  return glm::vec4(engine::ColorUtility::HSVToRGB(hsv), color.a);
}

void EffectManager::SwitchSceneColor(int colorType) {
  const bool night = colorType == 1;
  bg1Alpha = night ? 0.0f : 1.0f;
  bg2Alpha = night ? 1.0f : 0.0f;
  bg1Color.a = bg1Alpha;
  bg2Color.a = bg2Alpha;
  fogColor = night ? YoruFog : AsaFog;
  IsNight = night;
  TweenMaterials(night, FeverOn());
  FeverSwitch(FeverOn());
}

void EffectManager::FeverSwitch(bool isToFever) {
  feverLook = isToFever;
  bg1Color = ConvertColor(glm::vec4(1.0f, 1.0f, 1.0f, bg1Alpha), isToFever);
  bg2Color = ConvertColor(glm::vec4(1.0f, 1.0f, 1.0f, bg2Alpha), isToFever);
  TweenMaterials(IsNight, isToFever);
}

void EffectManager::TweenMaterials(bool night, bool isToFever) {
  materialTargets.resize(MaterialColors.size());
  for (size_t i = 0; i < MaterialColors.size(); ++i) {
    materialTargets[i] = ConvertColor(night ? MaterialColors[i].color : glm::vec4(1.0f), isToFever);
    if (MaterialColors[i].material) MaterialColors[i].material->SetColor(materialTargets[i]);
  }
}

void EffectManager::PlayNoteTriggerEffect(NoteObject* obj) {
  if (!obj) return;
  int k = static_cast<int>(obj->Type);
  // The last hit of a multi-hit note shows the plain note's effect.
  if (obj->Type == NoteType::MoreHit && obj->Length == 1) k = 0;
  lastNoteEffect = k;
  lastNoteEffectFever = FeverOn();
  ++noteEffectsPlayed;
}

void EffectManager::PlayFeverUIEffect() { ++feverUIPlayed; }

void EffectManager::PlayComboEffect(int index) { currentPlayEffect = index; }

void EffectManager::PlayMissEffect() { ++missEffectsPlayed; }
