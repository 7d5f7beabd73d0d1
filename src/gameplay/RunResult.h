#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

class GameManager;
class NoteManager;
class RunRecorder;

// The result of a run as one JSON object: what the game knows when the run ends. The headless
// command prints it; a scripted session reports the last one.
class RunResult {
 public:
  struct Context {
    std::string endedBy;  // "song_end", "hp", "max_loops", "frame_limit"
    int endlessLoops = 0;
    int64_t frames = 0;
    int fps = 60;
    uint64_t seed = 1;
    std::string player;
  };
  // The share of the judged notes hit, a Cool counting half: (Perfect + 0.5 Cool) / (Perfect +
  // Cool + Miss); negative when no note was judged.
  static double Accuracy(int perfect, int cool, int miss);
  static nlohmann::ordered_json Build(const GameManager& game, const NoteManager& spawner, const RunRecorder& recorder,
                                      const Context& context);
};
