#pragma once

// The looks of the game scene built by GameScene: camera layers and fields of view, the sky
// behind the scenery (day and night backgrounds), the notes' layer, the hit and combo effects,
// the miss flash, the fever sparks, the tap stars, the player's gun, the finish animation, the
// online countdown and the HUD's final layout and styling. Runs after the world and the HUD exist
// and before the controllers are created (they look these objects up when they wake).
class GameSceneDressing {
 public:
  GameSceneDressing() = delete;
  static void Apply();
};
