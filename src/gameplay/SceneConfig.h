#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "gameplay/MaterialStruct.h"

namespace engine {
class MeshRenderer;
}

// A scene look: the scenery template ("ground", "part1", "part2", "particle/line") and the
// materials whose colours the run drives. Built-in looks are prefabs "SceneConfig/Scene<i>Config".
class SceneConfig : public engine::Component {
 public:
  engine::GameObject* SceneObj = nullptr;
  std::vector<MaterialStruct> MaterialDatas;
  // The fog wall of the template; its material (shared with every copy) is the look's fog colour.
  engine::MeshRenderer* Fog = nullptr;

  // Registers the built-in looks 2 to 7 (procedural sceneries) under their resource paths.
  static void RegisterBuiltInLooks();
};
