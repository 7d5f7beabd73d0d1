#pragma once
#include <cstdint>
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "gameplay/NoteData.h"
#include "gameplay/NoteType.h"

namespace engine {
class MeshRenderer;
class MeshFilter;
class Collider;
}  // namespace engine

// One note on screen: flies toward the player, may sweep sideways, becomes a miss when it passes
// untouched and reacts to a hit by its kind. Reused through the spawner's pool.
class NoteObject : public engine::Cloneable<NoteObject> {
 public:
  void Awake() override;
  void Update() override;

  void InitNote(int index, const NoteData& data);
  void Trigger();
  // Draws the note this far along the container's depth from where it is (judged).
  void DrawAt(float depthOffset);
  void MoreHit();
  void Boom();
  void NoteJump();
  void NoteReset();

  bool IsCanTouch = true;
  bool IsCanMove = true;
  static constexpr float NoteSpeed = 20.0f;
  NoteType Type = NoteType::Normal;
  int Length = 0;
  int HitInterval = 0;
  float MoveSpeed = 0.0f;
  int Index = 0;
  bool moveFlag = true;
  int hitIndex = 0;
  engine::MeshRenderer* noteRenderer = nullptr;
  engine::MeshFilter* filter = nullptr;

  // World depths of the note's passage.
  static constexpr float kBombDeadDepth = -1.0f;
  static constexpr float kMissDepth = -2.0f;
  static constexpr float kParkDepth = -10.0f;
  // A note drawn beyond the start depth by more than this is hidden (shorter note flights).
  static constexpr float kShowMargin = 0.05f;

 private:
  void FlightStep(float dt);
  // Draws the note the visual offset further along at this depth speed (0: where it is).
  void DrawAhead(float depthSpeed);
  void ScheduleRepeat();
  // The run turns this hit into a bonus coin instead of a flight off (fever).
  bool BecomesCoin(bool lastHit) const;
  static float CurrentSongSpeed();
  // Bumped whenever the note starts a new life (InitNote) or is parked, so that a delayed repeat
  // or jump end of an earlier life never acts on the note's next one.
  uint64_t life_ = 0;
  bool parked_ = false;
  // Where the flight off ends and how the note turns on the way (drawn when it is hit).
  glm::vec3 jumpTarget_{0.0f};
  glm::vec3 jumpEuler_{0.0f};
};
