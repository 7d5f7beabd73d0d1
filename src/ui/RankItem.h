#pragma once
#include <array>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "meta/RankData.h"

namespace engine {
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

// One row of the leaderboard: avatar, medal (places 1 to 3) or place number, name and score.
class RankItem : public engine::Component {
 public:
  static engine::GameObject* Build(engine::Transform* parent);
  static inline const std::array<std::string, 3> medalSp = {"medal_1", "medal_2", "medal_3"};

  engine::Ref<engine::Image> avatar;
  engine::Ref<engine::Image> medal;
  engine::Ref<engine::Text> nameText;
  engine::Ref<engine::Text> scoreText;
  engine::Ref<engine::Text> placeText;
  int index = -1;

  // index counts from 0.
  void InitData(const RankDataPtr& data, int index);

  // "12,340 pts".
  static std::string ScoreLabel(int score);
};
