/*
 * Builds view and projection matrices from the transform, the lens settings and the screen size,
 * and maps points between world and screen with them. The matrices are computed anew on each call,
 * so a moved transform counts at once. Screen points carry the distance along the view in z, which
 * is what lets ScreenToWorldPoint undo WorldToScreenPoint. A camera is known to the render system
 * only between OnEnable and OnDisable.
 */
#include "engine/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"

namespace engine {

Camera* Camera::Find(std::string_view objectName) {
  GameObject* object = GameObject::Find(objectName);
  return object ? object->GetComponent<Camera>() : nullptr;
}

float Camera::aspect() const { return Screen::aspect(); }

glm::mat4 Camera::projectionMatrix() const {
  if (orthographic_) {
    const float h = orthographicSize_;
    const float w = h * aspect();
    return glm::ortho(-w, w, -h, h, near_, far_);
  }
  return glm::perspective(glm::radians(fieldOfView_), aspect(), near_, far_);
}

glm::mat4 Camera::worldToCameraMatrix() const {
  // Our transforms look along +z; the drawing convention looks along -z, hence the flip.
  const glm::mat4 world = transform()->localToWorldMatrix();
  // Normalizing the axes keeps an object's scale from stretching the view. An axis scaled to zero
  // has no direction to normalize.
  glm::mat4 unscaled = world;
  for (int i = 0; i < 3; ++i) unscaled[i] = glm::vec4(glm::normalize(glm::vec3(world[i])), 0.0f);
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(unscaled);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const glm::vec4 view = worldToCameraMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = projectionMatrix() * view;
  // In perspective, w is the distance in front of the camera: zero in the camera's own plane, and
  // negative behind it, where x and y come out mirrored. Callers can tell by the sign of the
  // returned z.
  const glm::vec3 ndc = glm::vec3(clip) / (clip.w != 0.0f ? clip.w : 1.0f);
  return {(ndc.x * 0.5f + 0.5f) * Screen::width(), (ndc.y * 0.5f + 0.5f) * Screen::height(), -view.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  // Unproject at the given distance along the view.
  const glm::vec2 ndc(screen.x / Screen::width() * 2 - 1, screen.y / Screen::height() * 2 - 1);
  const glm::mat4 proj = projectionMatrix();
  glm::vec3 view;
  if (orthographic_) {
    // Parallel rays: depth does not affect x and y. With a size of 5, proj[1][1] is 0.2, so the
    // top edge (ndc 1) lies 5 units up.
    view = glm::vec3(ndc.x / proj[0][0], ndc.y / proj[1][1], -screen.z);
  } else {
    // Undoes the perspective divide by multiplying with the distance. At a 90 degree field of view
    // proj[1][1] is 1, so ndc 0.5 at distance 10 is 5 units up.
    view = glm::vec3(ndc.x * screen.z / proj[0][0], ndc.y * screen.z / proj[1][1], -screen.z);
  }
  return glm::vec3(glm::inverse(worldToCameraMatrix()) * glm::vec4(view, 1.0f));
}

void Camera::OnEnable() { RenderSystem::Get().Add(this); }
void Camera::OnDisable() { RenderSystem::Get().Remove(this); }

}  // namespace engine
