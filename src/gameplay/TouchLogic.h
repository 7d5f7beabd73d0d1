#pragma once
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventHandlers.h"

namespace engine {
class Camera;
class RectTransform;
}  // namespace engine

// The full-screen input area of the HUD: moves the aiming sight sideways by the finger's relative
// movement, keeps the hit volume under it, turns the scene cameras a little, starts or resumes a
// run when a drag begins, and animates the sight on hits and during immunity.
class TouchLogic : public engine::Component,
                   public engine::IPointerDownHandler,
                   public engine::IPointerUpHandler,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler {
 public:
  static TouchLogic* Instance();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;

  // The same steps in canvas-local x, for callers that already converted the point.
  void BeginDragAt(float canvasX);
  void DragTo(float canvasX);
  void EndDrag();
  void PointerUp();

  void SetSightObjScale();
  void SightObjBlink(float time);
  glm::vec2 ChangeToLocalPos(const glm::vec2& screenPoint) const;

  static constexpr float kSightLimit = 290.0f;
  // Canvas units per unit of the note space: the hit volume's x is the sight's x over this.
  static constexpr float kSightToNoteSpace = 360.0f;
  static constexpr float BlinkTime = 0.1666667f;

  engine::GameObject* SightObj = nullptr;
  engine::GameObject* CheckObj = nullptr;
  float touchPoint = 0.0f;
  engine::GameObject* BGCamera = nullptr;
  engine::GameObject* NoteCamera = nullptr;
  engine::GameObject* UICamera = nullptr;
  engine::RectTransform* Canvas = nullptr;
  bool isReborn = false;

  // Sight blinks started so far, for the HUD's own checks.
  int blinkLoops = 0;
};
