/*
 * Finds what can be pressed by walking the root canvases node by node and testing each candidate
 * at its own centre. RootCanvases gathers the canvases, OnScreen filters their nodes, and IsWithin
 * decides whether the raycast at a centre landed on the candidate. Nothing is cached: the entries
 * hold raw pointers and positions from the moment of the call, so ask again after the UI changes.
 */
#include "ui/PressableButtons.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasWalker.h"
#include "engine/ui/EventSystem.h"
#include "ui/TouchStrip.h"

namespace {
void CollectCanvases(engine::GameObject* object, std::vector<engine::Canvas*>& out) {
  if (!object->activeInHierarchy()) return;
  if (auto* canvas = object->GetComponent<engine::Canvas>(); canvas && canvas->enabled() && canvas->isRootCanvas()) {
    out.push_back(canvas);
    // Stops at the root canvas, since the walk in OnScreen starts from it; a disabled canvas does
    // not stop the search, which goes on into its children.
    return;
  }
  for (engine::Transform* child : object->transform().children()) CollectCanvases(child->gameObject(), out);
}
}  // namespace

bool PressableButtons::IsWithin(const engine::GameObject* object, const engine::GameObject* ancestor) {
  // A null object, as when a raycast hits nothing, skips the loop and gives false.
  for (const engine::Transform* t = object ? &object->transform() : nullptr; t; t = t->parent()) {
    if (t->gameObject() == ancestor) return true;
  }
  return false;
}

std::vector<engine::Canvas*> PressableButtons::RootCanvases() {
  engine::World& world = engine::Engine::Get().world();
  std::vector<engine::Canvas*> canvases;
  for (engine::Scene* scene : {world.activeScene(), world.persistentScene()}) {
    if (!scene) continue;
    for (engine::GameObject* root : world.Roots(scene)) CollectCanvases(root, canvases);
  }
  return canvases;
}

std::vector<PressableButtons::Entry> PressableButtons::OnScreen(bool withSliders) {
  std::vector<Entry> found;
  engine::EventSystem& events = engine::EventSystem::Get();
  for (engine::Canvas* canvas : RootCanvases()) {
    engine::CanvasWalker::Walk(*canvas, [&](const engine::CanvasWalker::Node& node) {
      auto* button = node.object->GetComponent<engine::Button>();
      TouchStrip* slider = withSliders && !button ? node.object->GetComponent<TouchStrip>() : nullptr;
      // A strip without an onStep handler cannot be stepped by keys, so it is dropped here.
      if (slider && !slider->onStep) slider = nullptr;
      if (!node.interactable || !node.blocksRaycasts) return;
      if (!slider && (!button || !button->enabled() || !button->IsInteractable())) return;
      const glm::vec2 local = node.rect.center();
      const glm::vec2 canvasPoint = glm::vec2(node.toCanvas * glm::vec4(local, 0.0f, 1.0f));
      const glm::vec2 screen = canvas->CanvasToScreen(canvasPoint);
      // The edges count as on screen: at width 1080, a centre at x 1080 passes and one at 1081
      // does not.
      if (screen.x < 0 || screen.y < 0 || screen.x > engine::Screen::width() || screen.y > engine::Screen::height()) return;
      // The topmost hit may be a label or picture inside the button, so descendants count as well;
      // a panel covering the centre lies outside the button and rules it out.
      if (!IsWithin(events.RaycastTop(screen), node.object)) return;
      found.push_back({node.object, button, slider, canvas, canvasPoint, screen, engine::CanvasWalker::Bounds(node)});
    });
  }
  return found;
}
