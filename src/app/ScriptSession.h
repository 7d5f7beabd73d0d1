#pragma once
#include <chrono>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

class AddSongPanel;
class GameOverPanel;
class RunRecorder;

// Drives the game from a JSON array of steps, as a player would: presses buttons by the handler
// names their objects carry (a real pointer down and up at the button's centre), waits, scrolls,
// drags, presses the back key, lets the autoplay player play, and prints one JSON line per "dump".
// A step that cannot be done ends the program with status 2 and a message naming the step.
class ScriptSession : public engine::Component {
 public:
  struct Button {
    std::string handler;
    std::string panel;
    std::string label;
    glm::vec2 canvas{0.0f};
    glm::vec2 screen{0.0f};
    engine::Ref<engine::GameObject> object;
  };

  // Parses the steps; false with `error` set when the file is not a JSON array of objects.
  bool Load(const std::string& text, std::string& error);

  // Where dump lines and messages go (stdout and stderr by default).
  std::function<void(const std::string&)> out;
  std::function<void(const std::string&)> err;
  // Screenshots need a window; the host says whether one is there.
  std::function<bool(const std::string& file)> screenshot;
  uint64_t seed = 1;
  int fps = 60;

  bool finished() const { return finished_; }
  int exitCode() const { return exitCode_; }

  void Awake() override;
  void Update() override;

  // Every pressable button on screen now: active, interactable and the topmost thing at its centre.
  static std::vector<Button> VisibleButtons();
  nlohmann::ordered_json Dump() const;

 private:
  // The "battle" member of the dump.
  static nlohmann::ordered_json BattleDump();
  static nlohmann::ordered_json BoardDump();
  static void AddRealBoardKeys(nlohmann::ordered_json& j, const GameOverPanel* results);
  static nlohmann::ordered_json BoardScoresDump();
  // The "play_settings" and "calibration" members of the dump.
  static nlohmann::ordered_json PlaySettingsDump();
  static nlohmann::ordered_json CalibrationDump();
  static nlohmann::ordered_json BindingsDump();
  static nlohmann::ordered_json ControlsDump();
  // The cloud save: this device's copy as it would be sent now, and the sync's state.
  static nlohmann::ordered_json SaveDump();
  bool RunStep(const nlohmann::json& step);  // true when the step is done
  bool Press(const nlohmann::json& step);
  bool PressRow(const nlohmann::json& step, int row);
  bool Drag(const nlohmann::json& step);
  bool WaitVideo(const nlohmann::json& step);
  bool WaitForRun(const nlohmann::json& step, double elapsedMs);
  bool Key(const nlohmann::json& step);
  // drop, type and wait_for_chart: the player's own songs.
  bool OwnSongStep(const nlohmann::json& step);
  void AddOwnSongKeys(nlohmann::ordered_json& dump) const;
  static const AddSongPanel* ShownAddSongPanel();
  bool PressStrip(const nlohmann::json& step);
  // The screen point at fraction `at` along the touch strip named `name`, when it can be pressed.
  static std::optional<glm::vec2> StripPoint(const std::string& name, float at);
  void Fail(const std::string& why);
  void Finish();
  void SetAutoplay(const std::string& skill, bool keys = false);
  void TakeResultIfEnded();
  // Dump members: the run set up (null in the menu), the tip shown (null when none), the themes.
  static nlohmann::ordered_json RunState();
  static nlohmann::ordered_json ShownTip();
  static nlohmann::ordered_json Themes();

  std::vector<nlohmann::json> steps_;
  size_t index_ = 0;
  // State of the running step.
  double stepStarted_ = 0.0;
  std::chrono::steady_clock::time_point stepWallStarted_;
  int stepFrames_ = 0;
  bool finished_ = false;
  int exitCode_ = 0;
  std::optional<nlohmann::ordered_json> lastResult_;
  bool resultTaken_ = false;
  RunRecorder* recorder_ = nullptr;
  std::string autoplay_ = "off";
  glm::vec2 pressedAt_{0.0f};
  std::chrono::steady_clock::time_point ratingWaitStarted_;
};
