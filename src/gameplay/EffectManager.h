#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "gameplay/MaterialStruct.h"

class NoteObject;

// The colour state of the scene look (day or night, with or without the darker fever variant),
// the fog colour, the two background images and the short effects of hits, misses and combos.
class EffectManager : public engine::Component {
 public:
  static EffectManager* Instance();

  void Awake() override;
  void OnDestroy() override;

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
  float bg1Alpha = 1.0f;
  float bg2Alpha = 0.0f;
  bool IsNight = false;
  glm::vec4 AsaFog{1.0f};
  glm::vec4 YoruFog{1.0f};

  // Colours the looks are heading to (reached over the 2 s of a change).
  glm::vec4 fogColor{1.0f};
  glm::vec4 bg1Color{1.0f};
  glm::vec4 bg2Color{1.0f, 1.0f, 1.0f, 0.0f};
  std::vector<glm::vec4> materialTargets;
  bool feverLook = false;

  // The effects played, for the HUD's checks: the combo effect last played (-1 none), the kind of
  // the last hit effect and whether it came from the fever set, and the counts.
  int currentPlayEffect = -1;
  int lastNoteEffect = -1;
  bool lastNoteEffectFever = false;
  int noteEffectsPlayed = 0;
  int feverUIPlayed = 0;
  int missEffectsPlayed = 0;

 private:
  void TweenMaterials(bool night, bool isToFever);
};
