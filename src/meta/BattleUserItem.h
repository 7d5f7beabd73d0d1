#pragma once
#include <array>
#include <string>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "meta/BattleUserData.h"

class NoteObject;

namespace engine {
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

// One row of the live battle board: a player's avatar, name and score. Opponents score on every
// note the local player hits, with their own skill, and may drop out once the player has enough
// stars; the local player's row follows the run's score and goes out at the first lost heart.
class BattleUserItem : public engine::Component {
 public:
  // Row size on the game canvas; four rows and their gaps span 513 units.
  static constexpr float kWidth = 400.0f / 3.0f - 20.0f;
  static constexpr float kHeight = 70.0f;
  // The step of failOdds, per mille per note.
  static constexpr int oddsDelta = 1;

  // The row template, inactive; rows are its clones.
  static engine::GameObject* Build(engine::Transform* parent);

  int id = -1;
  BattleUserDataPtr data;
  engine::Ref<engine::Text> userName;
  engine::Ref<engine::Text> score;
  engine::Ref<engine::Image> avatar;
  engine::Ref<engine::Image> avatarBg;
  engine::Ref<engine::GameObject> deathFlag;
  // The board slot the row stands at or slides to.
  int slot = -1;
  int starNum = 0;
  int failOdds = 0;
  int CountDownIndex = 0;
  std::pair<int, int> checkGroup{2, 1};
  static constexpr std::array<std::pair<int, int>, 3> checkNums{{{2, 1}, {3, 1}, {4, 1}}};
  static constexpr std::array<int, 3> countDownNums{20, 20, 30};

  // Hooks the row to the run's events; called once, when the row is made.
  void Listen();
  void InitData(int initId);
  int Score() const { return data ? data->score : 0; }
  void Death(bool dead);
  // Shows the record's score and out mark (the server's board online).
  void ShowState();

  // Shortens a name with ".." until it fits `width` at the label's font size.
  static std::string FitName(engine::Text& label, const std::string& name, float width);

 private:
  void OnNoteTrigger(NoteObject* note);
  void OnMinusHp();
  void ShowScore();
  bool IsLocal() const { return data && data->IsLocalPlayer(); }
};
