#pragma once
#include <string>

namespace engine {
class TextureLibrary;
}

// The menu's procedural pictures: panel frames, buttons, tabs, icons, default covers, medals.
class UiTextures {
 public:
  static void Register(engine::TextureLibrary& lib);
  // Pictures drawn nine-sliced (frames and buttons keep their corners at any size).
  static bool IsSliced(const std::string& name);
};
