#pragma once
#include <string>

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class Text;
}

// Asks before one of the player's own songs is removed: its levels, music, records and the
// profile's scores, stars and favourite mark for it all go.
class RemoveSongPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  engine::Ref<engine::Text> questionText;
  int songId = 0;
  std::string songName;

  void Ask(int id, const std::string& name);
  void RemoveClick();
  void KeepClick();

  // Forgets what the profile keeps for the song's levels, so that a later song under the same id
  // starts clean.
  static void ForgetProgress(int songId);
};
