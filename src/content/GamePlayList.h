#pragma once
#include <memory>

#include "content/SongData.h"

namespace engine {
class AudioClip;
}

// What MainSceneEvent::GamePlay carries: the level to play, its loaded music clip and the
// scene-look index.
struct GamePlayList {
  SongDataPtr song;
  std::shared_ptr<engine::AudioClip> clip;
  int sceneIndex = 2;
};
