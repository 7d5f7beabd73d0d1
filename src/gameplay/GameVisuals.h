#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "gameplay/NoteType.h"

namespace engine {
class GameObject;
class Material;
class Mesh;
class Transform;
}  // namespace engine

// Builders of the game's procedural visuals: note meshes and materials by kind, the hit, combo,
// fever and tap effects, the player's gun with its attack animations, the finish animation with
// its two skins, the online countdown and the endless banner.
class GameVisuals {
 public:
  GameVisuals() = delete;

  static std::shared_ptr<engine::Mesh> NoteMesh(NoteType type);
  static std::shared_ptr<engine::Material> NoteMaterial(NoteType type);
  static glm::vec4 NoteColor(NoteType type);

  // A burst of sparks for a hit on a note of that colour (brighter and larger in fever).
  static engine::GameObject* HitEffect(const std::string& name, const glm::vec4& color, bool fever, engine::Transform* parent);
  // A judgement burst on the HUD with its word ("Perfect", "Cool", "Miss").
  static engine::GameObject* ComboEffect(const std::string& name, const std::string& word, const glm::vec4& color,
                                         engine::Transform* parent);
  // Sparks around the fever gauge on hits during fever.
  static engine::GameObject* FeverUIEffect(engine::Transform* parent);
  // The small star of a tap outside a run (the "ui_tapstar" effect).
  static engine::GameObject* TapStar(engine::Transform* parent);
  // The gun at the bottom of the view, with the animator states "Idle", "Attk2", "Attk3".
  static void BuildPlayerCharacter(engine::GameObject* player);
  // The finish animation under "FullCombo/Animation": skins "full_combo" and "all_combo".
  static void BuildFinishAnimation(engine::GameObject* fullCombo);
  // The "3, 2, 1, GO" countdown of an online match, started by the trigger "Start".
  static void BuildCountdown(engine::GameObject* countdown);
  // The banner of an endless loop; its text at "Endless/Text".
  static engine::GameObject* EndlessBanner(engine::Transform* parent);
  // A flat quad showing a text, for words in the 3D scene; height in world units.
  static engine::GameObject* TextQuad(const std::string& name, const std::string& text, float height,
                                      const glm::vec4& color, engine::Transform* parent);
};
