#pragma once

// Menu events.
enum class MainSceneEvent {
  GamePlay = 0,  // the level, its music clip and the scene-look index
  GameRevive = 1,
  RefreshCoinLife = 2,
  ReScene = 3,
  Preview = 4,
  DailyRedRefresh = 5,
  TaskRedRefresh = 6,
};
