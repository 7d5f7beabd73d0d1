#pragma once
#include <memory>

#include "content/SongData.h"

namespace engine {
class AudioClip;
class Component;
}  // namespace engine

// What starting a run asks for: the level, its loaded music and the scene look. Every start (the
// download panel, a restart, the level shortcuts, replays and scripts) goes through
// GameManager::StartRun with one.
struct RunRequest {
  SongDataPtr song;
  std::shared_ptr<engine::AudioClip> clip;
  int look = 2;
  // Who asks; the run-start message names it as its sender.
  engine::Component* from = nullptr;
};
