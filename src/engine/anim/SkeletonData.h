#pragma once
#include <string>
#include <vector>

namespace engine {

// What a skeletal animation asset offers: named animations with their durations and named skins.
struct SkeletonData {
  struct Animation {
    std::string name;
    float duration = 1.0f;
  };
  std::vector<Animation> animations;
  std::vector<std::string> skins{"default"};

  const Animation* FindAnimation(const std::string& name) const {
    for (const auto& a : animations) {
      if (a.name == name) return &a;
    }
    return nullptr;
  }
  bool HasSkin(const std::string& name) const {
    for (const auto& s : skins) {
      if (s == name) return true;
    }
    return false;
  }
};

}  // namespace engine
