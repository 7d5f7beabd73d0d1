#pragma once
#include "engine/core/Component.h"

namespace engine {
class Collider;
}

// The hit volume under the sight: judges a note when its collider touches the volume, by the
// sideways distance between the two at that moment.
class NoteTrigger : public engine::Component {
 public:
  // Sideways distance (note space) up to which a contact is Perfect.
  static constexpr float kPerfectDistance = 0.15f;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};
