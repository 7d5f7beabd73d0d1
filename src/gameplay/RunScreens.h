#pragma once
#include <string>

namespace engine {
class GameObject;
}

// What a run asks of the screens above it without knowing them: its panels, and the battle board
// that an online run shows in place of its score. The screens serve it (`RunScreensHost`); with
// none serving, a run opens no panel and its HUD has no board.
class RunScreens {
 public:
  // Called while the game scene builds its HUD, at the place of the screens' parts in it; `score`
  // is the run's score display that the board replaces in a battle.
  virtual void BuildHudParts(engine::GameObject* hud, engine::GameObject* score) = 0;
  // A run starts: the board for an online one, the plain score for any other.
  virtual void ShowBattleBoard(bool online) = 0;
  // The score of someone on the board changed.
  virtual void SortBattleBoard() = 0;
  // Opens the panel of the run named as scripts name it ("REVIVE", "GAMEOVER", "SETTING", ...).
  virtual void OpenRunPanel(const std::string& panel) = 0;

  static void Serve(RunScreens* screens);
  static RunScreens* Serving();

 protected:
  virtual ~RunScreens() = default;
};
