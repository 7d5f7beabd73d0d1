#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/random/Random.h"

// One input the run consumed, stamped with where the run was when it came: `epoch` counts the
// times the track clock went back to an earlier time (endless loops, a restart of the clock),
// `track` is the track time in milliseconds and `stillUs` the microseconds of unscaled time the
// track clock had stood at that value (it stands still before the start, in a pause, on a revive
// offer), so the inputs of a stopped clock keep their order and spacing. `late` inputs arrived
// after the frame's input step (a panel's countdown, a delayed decision).
struct ReplayEvent {
  enum class Kind : int { Begin, Drag, End, Up, Pause, Resume, Revive, GetHp, Focus, Sensitivity, Count };
  Kind kind = Kind::Drag;
  int epoch = 0;
  int track = 0;
  int64_t stillUs = 0;
  bool late = false;
  // The canvas x of Begin and Drag; 1 or 0 for the yes/no of Revive and Focus; the new value of
  // Sensitivity (changed in the pause menu).
  float x = 0.0f;

  bool operator==(const ReplayEvent&) const = default;
};

// A recorded run: what it was played from (level, its file's fingerprint, seed, settings that
// change judgement, the generator state at the start) and every input it consumed, in order.
// Stored as one JSON object; reading refuses anything damaged or out of range with a reason.
class ReplayData {
 public:
  static constexpr int kFormat = 1;
  // An hour of a drag step every frame at 240 frames per second stays below these; a larger
  // file is damaged or hostile (and would take hundreds of megabytes to read).
  static constexpr size_t kMaxBytes = 32u << 20;
  static constexpr size_t kMaxEvents = 1'000'000;

  std::string version;
  int levelId = 0;
  std::string levelHash;  // MD5 of the level file's bytes
  std::string levelFile;  // where the run read its level
  nlohmann::ordered_json songRecord = nlohmann::ordered_json::array();
  std::string pathWeights;  // the lane-weight file, empty for the built-in one
  uint64_t seed = 1;
  int fps = 60;
  std::string player;
  int maxLoops = 3;
  bool firstPlay = false;
  float sensitivity = 0.0f;
  // The offsets the run was judged and drawn with (the player's audio and visual offsets).
  int audioOffsetMs = 0;
  int visualOffsetMs = 0;
  engine::Random::State random{};
  int score = 0;
  bool won = false;
  // The run's result object when the host knew it; null otherwise.
  nlohmann::ordered_json result;
  std::vector<ReplayEvent> events;

  std::string ToText() const;
  // Nothing, with `error` set, when the text is not a whole, sane replay.
  static std::optional<ReplayData> FromText(std::string_view text, std::string& error);
};
