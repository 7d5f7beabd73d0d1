/*
 * Looks the camera up by name in each late update and changes only z; without a camera the object
 * stays put.
 */
#include "gameplay/SceneryFollower.h"

#include "engine/core/GameObject.h"

void SceneryFollower::LateUpdate() {
  engine::GameObject* camera = engine::GameObject::Find(cameraName_);
  if (!camera) return;
  glm::vec3 p = transform()->position();
  p.z = camera->transform().position().z + offsetZ_;
  transform()->SetPosition(p);
}
