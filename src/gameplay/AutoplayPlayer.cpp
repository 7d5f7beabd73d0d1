#include "gameplay/AutoplayPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameScene.h"
#include "gameplay/KeyAim.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/Run.h"
#include "gameplay/TouchLogic.h"
#include "player/InputBindings.h"
#include "player/PlayerLocalData.h"

namespace {
constexpr float kLaneEdge = 0.6f;
// Half widths in note space: the volume and a note's box; contact when closer than their sum.
constexpr float kContactReach = GameScene::kCheckWidth / 2.0f + 0.1f;
// A bomb is kept this much farther than the contact reach.
constexpr float kBombMargin = 0.07f;
constexpr float kAimLimit = 285.0f / TouchLogic::kSightToNoteSpace;
// Depth at which a note's box has left the back of the volume.
constexpr float kBandBack = GameScene::kCheckFrontZ - GameScene::kCheckDepth - 0.1f;

float NoteSpeed(const NoteObject& note) {
  if (note.Type == NoteType::Coin) return NoteObject::NoteSpeed;
  NoteManager* spawner = NoteManager::Instance();
  const float song = spawner && spawner->SongSpeed > 0.0f ? spawner->SongSpeed : 1.0f;
  const float level = spawner ? spawner->NoteMoveSpeed : 1.0f;
  return NoteObject::NoteSpeed * song * level;
}

// Seconds until the note's box reaches the far face of the volume (negative once inside).
float TimeToBand(const NoteObject& note) {
  const float z = note.gameObject()->transform().localPosition().z;
  return (z - 0.1f - GameScene::kCheckFrontZ) / NoteSpeed(note);
}

float PredictedX(const NoteObject& note, float seconds) {
  const float x = note.gameObject()->transform().localPosition().x;
  if (note.MoveSpeed == 0.0f || !note.IsCanMove) return x;
  return AutoplayPlayer::PredictSweepX(x, note.moveFlag, std::fabs(note.MoveSpeed), std::max(0.0f, seconds));
}

void CollectTouchableNotes(std::vector<NoteObject*>& out) {
  out.clear();
  NoteManager* spawner = NoteManager::Instance();
  if (!spawner) return;
  for (const engine::Ref<NoteObject>& ref : spawner->SceneNotes()) {
    NoteObject* note = ref.Get();
    if (note && note->IsCanTouch && !note->gameObject()->IsBeingDestroyed()) out.push_back(note);
  }
}
}  // namespace

bool AutoplayPlayer::ParseSkill(const std::string& text, Skill& out) {
  if (text == "perfect") {
    out = Skill::Perfect;
  } else if (text == "good") {
    out = Skill::Good;
  } else if (text == "sloppy") {
    out = Skill::Sloppy;
  } else {
    return false;
  }
  return true;
}

AutoplayPlayer::AutoplayPlayer(Skill skill, uint64_t seed) : skill_(skill), random_(seed ^ 0xa5a5f00dULL) {
  if (skill_ == Skill::Sloppy) fingerSpeed = 1800.0f;
}

float AutoplayPlayer::PredictSweepX(float x, bool movingUp, float speed, float seconds) {
  // Unfold the bounce into a loop of length 4 * edge: up from -edge, then down from +edge.
  const float span = 2.0f * kLaneEdge;
  const float clamped = std::clamp(x, -kLaneEdge, kLaneEdge);
  float u = movingUp ? clamped + kLaneEdge : span + (kLaneEdge - clamped);
  u = std::fmod(u + speed * seconds, 2.0f * span);
  return u < span ? u - kLaneEdge : kLaneEdge - (u - span);
}

glm::vec2 AutoplayPlayer::ToScreen(float canvasX) const {
  TouchLogic* touch = TouchLogic::Instance();
  const float y =
      touch && touch->SightObj ? touch->SightObj->transform().localPosition().y : GameScene::kSightY;
  if (!canvas_) {
    engine::GameObject* canvasObject = engine::GameObject::Find("Canvas");
    canvas_ = canvasObject ? canvasObject->GetComponent<engine::Canvas>() : nullptr;
  }
  return canvas_ ? canvas_->CanvasToScreen({canvasX, y}) : glm::vec2(canvasX + 360.0f, y + 640.0f);
}

void AutoplayPlayer::Press(float canvasX) {
  fingerX_ = canvasX;
  engine::EventSystem::Get().PointerDown(ToScreen(canvasX));
  pressed_ = true;
  dragStarted_ = false;
}

void AutoplayPlayer::MoveFinger(float canvasX) {
  fingerX_ = canvasX;
  engine::EventSystem::Get().PointerMove(ToScreen(canvasX));
}

void AutoplayPlayer::Release() {
  engine::EventSystem::Get().PointerUp(ToScreen(fingerX_));
  pressed_ = false;
  dragStarted_ = false;
}

void AutoplayPlayer::Update() {
  GameManager* game = GameManager::Instance();
  TouchLogic* touch = TouchLogic::Instance();
  if (!game || !touch || !touch->SightObj) return;
  // Nothing to play in the menu or on the results: a finger there would press panels.
  if (!game->IsRunActive()) {
    if (pressed_) Release();
    HoldKeys(0);
    return;
  }
  const float dt = static_cast<float>(engine::Time::Get().deltaTime());
  const float sightX = touch->SightObj->transform().localPosition().x;
  if (useKeys) {
    SteerByKeys(*game, sightX, dt);
    return;
  }

  if (!game->IsPlay) {
    // Lift the finger while the run waits (a revive, the end), then drag again to go on.
    if (pressed_ && dragStarted_ && game->IsCanTouch && !game->run().IsOnlineMode) Release();
    if (pressed_ && !dragStarted_) {
      // Past the drag threshold: the drag begins and starts the run.
      MoveFinger(fingerX_ + (fingerX_ > 0.0f ? -16.0f : 16.0f));
      dragStarted_ = true;
      return;
    }
    if (pressed_ || !game->IsCanTouch || game->run().IsOnlineMode) return;
    waited_ += dt;
    if (waited_ < reactionTime) return;
    waited_ = 0.0f;
    Press(sightX);
    return;
  }
  if (!pressed_) {
    // Online runs start by their countdown; the finger goes down once they play.
    Press(sightX);
    return;
  }
  if (!dragStarted_) {
    // Past the drag threshold, toward the middle so the first step stays in range.
    MoveFinger(fingerX_ + (fingerX_ > 0.0f ? -16.0f : 16.0f));
    dragStarted_ = true;
    return;
  }

  fingerX_ = touch->touchPoint;
  const float sightNoteX = sightX / TouchLogic::kSightToNoteSpace;
  const Aim aim = ChooseAim(sightNoteX);
  if (!aim.found) return;
  lastAim = aim.x;
  const float desired = std::clamp(aim.x, -kAimLimit, kAimLimit) * TouchLogic::kSightToNoteSpace;
  const float gain = 1.0f + PlayerLocalData::Sensitivity();
  const float fingerTarget = touch->touchPoint + (desired - sightX) / gain;
  const float maxStep = fingerSpeed * dt;
  const float step = std::clamp(fingerTarget - fingerX_, -maxStep, maxStep);
  if (std::fabs(step) > 0.01f) MoveFinger(fingerX_ + step);
}

void AutoplayPlayer::OnDestroy() {
  // A player taken off the run lets go of its keys.
  if (engine::Engine::HasInstance()) HoldKeys(0);
}

void AutoplayPlayer::HoldKeys(int direction) {
  if (direction == heldDirection_) return;
  engine::EventSystem& events = engine::EventSystem::Get();
  // The player's own aim keys, as a person at this keyboard would press them.
  const InputBindings::Set& keys = InputBindings::Current();
  const auto key = [&keys](int towards) {
    return keys.keys[static_cast<size_t>(towards > 0 ? InputBindings::Action::AimRight : InputBindings::Action::AimLeft)];
  };
  if (heldDirection_ != 0) events.InjectKey(key(heldDirection_), false);
  if (direction != 0) events.InjectKey(key(direction), true);
  heldDirection_ = direction;
}

void AutoplayPlayer::SteerByKeys(const GameManager& game, float sightX, float dt) {
  if (!game.IsPlay) {
    // Let go while the run waits (a revive, a pause), then push once to start or resume it.
    if (heldDirection_ != 0) {
      HoldKeys(0);
      return;
    }
    if (!game.IsCanTouch || game.run().IsOnlineMode) return;
    waited_ += dt;
    if (waited_ < reactionTime) return;
    waited_ = 0.0f;
    HoldKeys(sightX > 0.0f ? -1 : 1);
    return;
  }
  const Aim aim = ChooseAim(sightX / TouchLogic::kSightToNoteSpace);
  if (!aim.found) return;
  lastAim = aim.x;
  const float desired = std::clamp(aim.x, -kAimLimit, kAimLimit) * TouchLogic::kSightToNoteSpace;
  const float step = KeyAim::kFingerSpeed * (1.0f + PlayerLocalData::Sensitivity()) * dt;
  const float gap = desired - sightX;
  HoldKeys(std::fabs(gap) > 0.5f * step ? (gap > 0.0f ? 1 : -1) : 0);
}

AutoplayPlayer::Aim AutoplayPlayer::ChooseAim(float sightNoteX) {
  CollectTouchableNotes(notes_);
  const std::vector<NoteObject*>& notes = notes_;
  // A multi-hit note held under the sight keeps it there until its last hit.
  for (NoteObject* note : notes) {
    if (note->Type == NoteType::MoreHit && !note->IsCanMove)
      return {note->gameObject()->transform().localPosition().x, true};
  }
  NoteObject* target = nullptr;
  float best = std::numeric_limits<float>::max();
  for (NoteObject* note : notes) {
    if (note->Type == NoteType::Boom) continue;
    if (note->gameObject()->transform().localPosition().z < kBandBack) continue;
    const float t = TimeToBand(*note);
    if (t < best) {
      best = t;
      target = note;
    }
  }
  if (!target) return {sightNoteX, true};
  float x = PredictedX(*target, best);
  x += SkillOffset(*target, x);
  return {AvoidBombs(x, sightNoteX, best), true};
}

float AutoplayPlayer::SkillOffset(const NoteObject& note, float noteX) {
  if (skill_ == Skill::Perfect) return 0.0f;
  const auto key = std::make_pair(&note, note.Index * 8 + static_cast<int>(note.Type));
  if (auto it = offsets_.find(key); it != offsets_.end()) return it->second;
  const float roll = random_.value();
  const float coolChance = skill_ == Skill::Good ? 0.12f : 0.2f;
  // About three misses in a 200-note level: a sloppy player clears most normal levels and few hard
  // ones, which is what tells a playable chart from a trivial one.
  const float missChance = skill_ == Skill::Good ? 0.0f : 0.015f;
  float offset = 0.0f;
  const float inward = noteX > 0.0f ? -1.0f : 1.0f;
  if (roll < missChance) {
    // Far to the other side: out of reach of the volume.
    offset = inward * kAimLimit - noteX;
  } else if (roll < missChance + coolChance) {
    offset = inward * random_.Range(0.2f, 0.3f);
  }
  offsets_[key] = offset;
  return offset;
}

float AutoplayPlayer::AvoidBombs(float desired, float sightNoteX, float targetTime) {
  const float keep = kContactReach + kBombMargin;
  for (NoteObject* bomb : notes_) {
    if (bomb->Type != NoteType::Boom) continue;
    const float z = bomb->gameObject()->transform().localPosition().z;
    if (z <= NoteObject::kBombDeadDepth) continue;
    const float t = TimeToBand(*bomb);
    if (t > targetTime + 0.15f) continue;
    const float bx = PredictedX(*bomb, std::max(0.0f, t));
    const float low = bx - keep;
    const float high = bx + keep;
    const bool sightLeft = sightNoteX <= bx;
    if (desired > low && desired < high) desired = sightLeft ? low : high;
    // Never cross a bomb that is about to reach, or already sits in, the volume.
    if (sightLeft && desired > bx) desired = low;
    if (!sightLeft && desired < bx) desired = high;
    if (desired < -kAimLimit || desired > kAimLimit) desired = sightLeft ? high : low;
  }
  return desired;
}
