/*
 * Finds its target anew in each late update and writes only local x, leaving y and z alone.
 */
#include "gameplay/SightFollower.h"

#include "engine/core/GameObject.h"

void SightFollower::LateUpdate() {
  engine::GameObject* target = engine::GameObject::Find(targetPath_);
  if (!target) return;
  glm::vec3 p = transform()->localPosition();
  p.x = target->transform().localPosition().x * factor_;
  transform()->SetLocalPosition(p);
}
