#pragma once

namespace engine {
class TextureLibrary;
}

// The game's pictures, drawn in code and registered by name: HUD sprites (hearts, stars, sight,
// bars, fever gauge looks, buttons, coin), day and night skies of the looks ("bg_day_<i>",
// "bg_night_<i>"), note textures and the multi-hit textures.
class GameTextures {
 public:
  static void Register(engine::TextureLibrary& library);
};
