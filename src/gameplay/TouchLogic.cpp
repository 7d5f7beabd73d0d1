/*
 * Turns the pointer events of the HUD into sideways movement of the sight, and starts, resumes or
 * pauses the run. Screen points become canvas-local x first; then BeginDragAt, DragTo, EndDrag and
 * PointerUp do the work, each returning at once unless ReplayTape::Admit lets the step through.
 * touchPoint links these steps: it holds the finger x from which the next DragTo measures.
 * isReborn carries a revival from the Resurrect event to the next drag that starts or resumes the
 * run.
 */
#include "gameplay/TouchLogic.h"

#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "gameplay/GameAnimations.h"
#include "gameplay/GameManager.h"
#include "gameplay/ReplayTape.h"
#include "gameplay/Run.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

class NoteObject;

namespace {
// A weak handle: an engine torn down without lifecycle calls leaves no dangling instance.
engine::Ref<TouchLogic> g_instance;
// Degrees of camera yaw per canvas unit of finger movement.
constexpr float kYawPerUnit = 0.001f;
}  // namespace

TouchLogic* TouchLogic::Instance() { return g_instance.Get(); }

void TouchLogic::Awake() {
  g_instance = this;
  using engine::Component;
  EventManager<GameSceneEvent, NoteObject*>::AddListener(
      GameSceneEvent::NoteTrigger, this, [this](Component*, NoteObject*) { SetSightObjScale(); });
  // A false payload leaves the flag as it is, so a revival stays noted until BeginDragAt uses it
  // up.
  EventManager<GameSceneEvent, bool>::AddListener(GameSceneEvent::Resurrect, this,
                                                  [this](Component*, bool revived) {
                                                    if (revived) isReborn = true;
                                                  });
}

// An object that is not found leaves its pointer null; the code that uses the cameras or the
// canvas tests for that.
void TouchLogic::Start() {
  g_instance = this;
  BGCamera = engine::GameObject::Find("BGCamera");
  NoteCamera = engine::GameObject::Find("NoteCamera");
  UICamera = engine::GameObject::Find("UICamera");
  if (engine::GameObject* canvas = engine::GameObject::Find("Canvas"))
    Canvas = engine::RectTransform::Of(canvas);
}

void TouchLogic::OnDestroy() {
  if (g_instance.Is(this)) g_instance = nullptr;
}

// Without a canvas, or when the point cannot be projected onto it, the screen point comes back
// unchanged.
glm::vec2 TouchLogic::ChangeToLocalPos(const glm::vec2& screenPoint) const {
  if (!Canvas) return screenPoint;
  const engine::Camera* camera = UICamera ? UICamera->GetComponent<engine::Camera>() : nullptr;
  return engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*Canvas, screenPoint, camera)
      .value_or(screenPoint);
}

void TouchLogic::OnPointerDown(engine::PointerEventData&) {}

void TouchLogic::OnPointerUp(engine::PointerEventData&) { PointerUp(); }

// Lifting the finger pauses a running first play without the pause UI; the next BeginDragAt gets
// it going again.
void TouchLogic::PointerUp() {
  if (!ReplayTape::Admit(ReplayEvent::Kind::Up)) return;
  GameManager* game = GameManager::Instance();
  if (ReplayTape::IsFirstPlay() && game && game->IsPlay) game->PauseNoShowUi();
}

void TouchLogic::OnBeginDrag(engine::PointerEventData& eventData) {
  BeginDragAt(ChangeToLocalPos(eventData.position).x);
}

void TouchLogic::OnDrag(engine::PointerEventData& eventData) {
  DragTo(ChangeToLocalPos(eventData.position).x);
}

void TouchLogic::OnEndDrag(engine::PointerEventData&) { EndDrag(); }

void TouchLogic::BeginDragAt(float canvasX) {
  if (!ReplayTape::Admit(ReplayEvent::Kind::Begin, canvasX)) return;
  // Taken before the checks below, so that a drag begun during play measures from this finger
  // position and the sight does not jump.
  touchPoint = canvasX;
  GameManager* game = GameManager::Instance();
  if (!game || game->IsPlay || !game->IsCanTouch || game->run().IsOnlineMode) return;
  if (SightObj) {
    glm::vec3 p = SightObj->transform().localPosition();
    SightObj->transform().SetLocalPosition({touchPoint, p.y, p.z});
  }
  // Read and cleared before the three ways out below, so one revival counts for one start,
  // whichever way the run goes on.
  const bool reborn = isReborn;
  isReborn = false;
  // Paused between two endless loops: the notes fly on, the next loop starts by itself.
  if (game->InEndlessInterlude()) {
    game->ResumeInterlude(reborn);
    return;
  }
  if (game->ResumesByCount()) {
    game->BeginResumeCount(reborn);
    return;
  }
  EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::GameStart, this, reborn);
}

void TouchLogic::DragTo(float canvasX) {
  if (!ReplayTape::Admit(ReplayEvent::Kind::Drag, canvasX)) return;
  GameManager* game = GameManager::Instance();
  if (!game || !game->IsPlay || !game->IsCanTouch || !SightObj) return;
  const float move = canvasX - touchPoint;
  const float s = ReplayTape::Sensitivity();
  glm::vec3 sight = SightObj->transform().localPosition();
  // Movement is relative and scaled: with s at 0.5, a finger step of 20 units moves the sight by
  // 30.
  const float candidate = sight.x + (1.0f + s) * move;
  // With s at 0, the sight at 280 and touchPoint at 100, a finger at 120 gives 300, so the sight
  // stops at 290. touchPoint stays 100, and a finger at 95 then gives 285, which is accepted.
  if (candidate > kSightLimit || candidate < -kSightLimit) {
    // Stop at the edge; the next step measures from the last accepted finger position.
    SightObj->transform().SetLocalPosition({move > 0.0f ? kSightLimit : -kSightLimit, sight.y, sight.z});
    return;
  }
  SightObj->transform().SetLocalPosition({candidate, sight.y, sight.z});
  if (CheckObj) {
    glm::vec3 c = CheckObj->transform().localPosition();
    CheckObj->transform().SetLocalPosition({candidate / kSightToNoteSpace, c.y, c.z});
  }
  // The yaw follows the raw finger movement, not the scaled one: 100 canvas units turn both
  // cameras by 0.1 degrees.
  for (engine::GameObject* camera : {BGCamera, NoteCamera}) {
    if (!camera) continue;
    glm::vec3 e = camera->transform().localEulerAngles();
    camera->transform().SetLocalEulerAngles({e.x, e.y + kYawPerUnit * move, e.z});
  }
  touchPoint = canvasX;
}

void TouchLogic::EndDrag() {
  if (!ReplayTape::Admit(ReplayEvent::Kind::End)) return;
  touchPoint = 0.0f;
}

void TouchLogic::SetSightObjScale() {
  if (SightObj) GameAnimations::SightPulse(SightObj, 1.4f, 0.17f, 0.08f);
}

// The fraction of time is cut off before the multiplication: 2.9 gives 6 loops, and anything from
// 0 to below 1 gives 0.
void TouchLogic::SightObjBlink(float time) {
  const int loops = static_cast<int>(time) * 3;
  blinkLoops += loops;
  if (SightObj) GameAnimations::Blink(SightObj, BlinkTime, loops);
}
