#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/random/Random.h"

class GameManager;
class NoteObject;

namespace engine {
class Canvas;
}

// A scripted player for headless runs: presses and drags the sight through the engine's pointer
// events the way a person would, starting the run with a drag and moving toward the next note at
// a bounded finger speed. Skill decides how often it aims off (a Cool) or far off (a miss).
class AutoplayPlayer : public engine::Component {
 public:
  enum class Skill { Perfect, Good, Sloppy };
  static bool ParseSkill(const std::string& text, Skill& out);

  AutoplayPlayer(Skill skill, uint64_t seed);

  void Update() override;
  void OnDestroy() override;

  // Canvas units per second the finger can travel.
  float fingerSpeed = 3000.0f;
  // Seconds a person takes before the first drag, and before dragging again after a revive.
  float reactionTime = 0.5f;

  // Where the player would place the sight now, in note space (for checks).
  float lastAim = 0.0f;

  // Steer with the left and right arrow keys instead of a finger (held while the sight is off
  // its aim by more than half a frame's travel).
  bool useKeys = false;

  // Predicted x of a sweeping note after `seconds` (the sweep bounces between -0.6 and 0.6).
  static float PredictSweepX(float x, bool movingUp, float speed, float seconds);

 private:
  struct Aim {
    float x = 0.0f;
    bool found = false;
  };
  Aim ChooseAim(float sightNoteX);
  float SkillOffset(const NoteObject& note, float noteX);
  float AvoidBombs(float desired, float sightNoteX, float targetTime);
  void Press(float canvasX);
  void MoveFinger(float canvasX);
  void Release();
  void SteerByKeys(const GameManager& game, float sightX, float dt);
  // -1 holds the left arrow, 1 the right one, 0 neither.
  void HoldKeys(int direction);
  glm::vec2 ToScreen(float canvasX) const;

  Skill skill_;
  engine::Random random_;
  bool pressed_ = false;
  bool dragStarted_ = false;
  int heldDirection_ = 0;
  float fingerX_ = 0.0f;
  float waited_ = 0.0f;
  std::map<std::pair<const NoteObject*, int>, float> offsets_;
  std::vector<NoteObject*> notes_;  // touchable notes of this frame
  mutable engine::Ref<engine::Canvas> canvas_;
};
