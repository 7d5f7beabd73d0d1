#pragma once

// Registers the prefab "UIPanel/" + asset name of every panel the game has. Safe to call again.
class UIPanels {
 public:
  static void RegisterAll();
};
