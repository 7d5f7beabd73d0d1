#pragma once
#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "gameplay/MaterialStruct.h"
#include "gameplay/NoteType.h"

namespace engine {
class Image;
class Material;
class MeshRenderer;
class ParticleSystem;
}  // namespace engine

class NoteObject;

// The colour state of the scene look (day or night, with or without the darker fever variant),
// the fog colour, the two background images and the short effects of hits, misses and combos.
// Every colour change is a 2 s linear tween; a later change restarts from wherever it is.
class EffectManager : public engine::Component {
 public:
  static EffectManager* Instance();
  static constexpr float kColorSeconds = 2.0f;
  static constexpr float kFeverValue = 0.3f;

  void Awake() override;
  void OnDestroy() override;
  // Keeps the scene's linear fog in the fog wall's colour.
  void LateUpdate() override;

  void SetSceneData(const std::vector<MaterialStruct>& materialStructs, int CurrentSceneIndex);
  void SetDefaultColor();
  // 1 turns the scene to night, any other value to day.
  void SwitchSceneColor(int colorType);
  void FeverSwitch(bool isToFever);
  static glm::vec4 ConvertColor(const glm::vec4& color, bool isToFever);
  void PlayNoteTriggerEffect(NoteObject* obj);
  void PlayFeverUIEffect();
  void PlayComboEffect(int index);
  void PlayMissEffect();

  std::vector<MaterialStruct> MaterialColors;
  engine::Image* bg1 = nullptr;
  engine::Image* bg2 = nullptr;
  float bg1Alpha = 1.0f;
  float bg2Alpha = 0.0f;
  bool IsNight = false;
  engine::MeshRenderer* Fog = nullptr;
  glm::vec4 AsaFog{1.0f};
  glm::vec4 YoruFog{1.0f};
  std::array<engine::ParticleSystem*, kNoteTypeCount> Effect{};
  std::array<engine::ParticleSystem*, kNoteTypeCount> FeverEffect{};
  std::array<engine::ParticleSystem*, 3> ComboEffects{};
  engine::Image* MissEffect = nullptr;
  engine::ParticleSystem* FeverUI = nullptr;
  engine::ParticleSystem* currentPlayEffectSystem = nullptr;

  // Colours the looks are heading to (reached over the 2 s of a change).
  glm::vec4 fogColor{1.0f};
  glm::vec4 bg1Color{1.0f};
  glm::vec4 bg2Color{1.0f, 1.0f, 1.0f, 0.0f};
  std::vector<glm::vec4> materialTargets;
  bool feverLook = false;

  // The effects played, for checks: the combo effect last played (-1 none), the kind of the last
  // hit effect and whether it came from the fever set, and the counts.
  int currentPlayEffect = -1;
  int lastNoteEffect = -1;
  bool lastNoteEffectFever = false;
  int noteEffectsPlayed = 0;
  int feverUIPlayed = 0;
  int missEffectsPlayed = 0;

 private:
  // The flash drawn at its full brightness, or softened with reduced flashes on.
  static void SoftenFlash(engine::ParticleSystem* flash);
  void FindSceneParts();
  void TweenMaterials(bool night, bool isToFever);
  void TweenMaterial(const std::shared_ptr<engine::Material>& material, const glm::vec4& to);
  void TweenImage(engine::Image* image, const glm::vec4& to);
  std::shared_ptr<engine::Material> FogMaterial() const;
};
