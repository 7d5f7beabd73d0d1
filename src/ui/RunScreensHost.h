#pragma once
#include <string>

#include "gameplay/RunScreens.h"

// The screens' side of a run: the panel manager opens its panels, the battle logic keeps its board.
// One for the process; installed by whoever runs the game with its screens (the program, the tests).
class RunScreensHost : public RunScreens {
 public:
  static void Install();

  void BuildHudParts(engine::GameObject* hud, engine::GameObject* score) override;
  void ShowBattleBoard(bool online) override;
  void SortBattleBoard() override;
  void OpenRunPanel(const std::string& panel) override;
};
