#pragma once
#include <cstddef>
#include <vector>

#include "engine/app/EngineSystem.h"

namespace engine {

// The resolution the 3D scene is drawn at, as a share of the frame's (the HUD and the panels are
// always drawn at the frame's own). The player picks a fixed share or the automatic one, which
// lowers the scene's resolution a step while frames come late and raises it again, more slowly,
// once the frames have room to spare; a step up that soon proves too much waits twice as long
// before it is tried again, so the scale does not flap. The choice is kept in the key-value store.
class RenderScale : public EngineSystem {
 public:
  static constexpr int kAuto = 0;
  // The player's choices, as percentages; kAuto first.
  static constexpr int kChoices[] = {kAuto, 100, 75, 50};
  // The shares the automatic scale moves between, highest first.
  static constexpr float kAutoSteps[] = {1.0f, 0.85f, 0.75f, 0.6f, 0.5f};
  // Frames judged together, and what their slowest tenth may take of the frame period.
  static constexpr int kWindowFrames = 30;
  static constexpr double kLateShare = 0.9;
  static constexpr double kRoomShare = 0.7;
  // Windows in a row with room before a step up, and at most after steps up that were undone.
  static constexpr int kUpWaitWindows = 4;
  static constexpr int kMaxUpWaitWindows = 64;

  static RenderScale& Get();

  // kAuto or a percentage of the frame's resolution; read from the store on first use.
  int choice();
  // Stores the choice; a value that is not one of kChoices is refused (false).
  bool SetChoice(int percent);
  // The next choice in the order of kChoices, after the last the first again.
  static int NextChoice(int percent);

  // The share of the frame's resolution the scene is drawn at now.
  float scale();

  // A frame that drew the scene took `seconds` from its start until it was shown, against a frame
  // period of `periodSeconds`. Only the automatic choice listens.
  void OnSceneFrame(double seconds, double periodSeconds);

 private:
  void JudgeWindow(double periodSeconds);
  void StepTo(size_t step, double periodSeconds);

  int choice_ = -1;  // not read yet
  size_t step_ = 0;
  std::vector<double> window_;
  // Windows judged since the last step; windows in a row with room for a step up, and how many
  // of them a step up waits for.
  int windowsSinceStep_ = 0;
  int roomWindows_ = 0;
  int upWait_ = kUpWaitWindows;
  bool lastStepWasUp_ = false;
};

}  // namespace engine
