#pragma once
#include "engine/core/Component.h"

class NoteObject;

namespace engine {
class Collider;
}

// The hit volume under the sight: when a note's collider touches the volume, the run judges it by
// the sideways distance between the two at that moment.
class NoteTrigger : public engine::Component {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  // The contact's hit error into the run: the judged track time now less the note's time (a
  // multi-hit note's repeats are no contacts and give none).
  static void RecordHitError(const NoteObject& note);
};
