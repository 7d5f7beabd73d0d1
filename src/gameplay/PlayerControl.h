#pragma once
#include <string>

#include "engine/core/Component.h"

// The player's character: an attack animation on each judged hit.
class PlayerControl : public engine::Component {
 public:
  void Start() override;
  void Attack(const std::string& tag);

  std::string lastAttack;
};
