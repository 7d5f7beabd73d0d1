#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "gameplay/LevelDriver.h"

namespace CLI {
class App;
}
class ReplayData;

// The window host of one level from files (the level itself is LevelDriver's): played with the
// mouse (drag to start and aim) or a touch screen, from the start hint to the finish. It can also
// render the frame at a given track time to a PNG and exit (works with SDL_VIDEODRIVER=offscreen).
class DesktopGame {
 public:
  struct Options {
    std::filesystem::path levelFile;
    std::filesystem::path songRecord;
    std::filesystem::path pathWeights;  // empty: the built-in lane weights
    std::filesystem::path dataDir;
    std::filesystem::path music;  // WAV/OGG/MP3; empty (or undecodable): silence of the song's length
    bool fullscreen = false;
    int width = 540;
    int height = 960;
    int fps = 60;
    uint64_t seed = 1;
    int sceneIndex = 0;  // 0: the game's default look
    bool autoplay = false;
    std::string player = "perfect";
    // Screenshot mode: the frame at this track time goes to `screenshot`, then the game exits.
    int64_t screenshotAtMs = -1;
    std::filesystem::path screenshot;
    // Set: the window plays this recording (with its banner) and prints the result when it ends.
    const ReplayData* replay = nullptr;
  };

  // The window's own flags (--fullscreen, --window, --scene, --screenshot-at, --screenshot).
  static void AddOptions(CLI::App& cli, Options& options, std::string& windowSize);
  // Parses "720x1280"; false when malformed.
  static bool ParseWindowSize(const std::string& text, int& width, int& height);
  // Exit code: 0 played (or screenshot written), 2 bad input, 3 no window.
  static int Run(const Options& options);

 private:
  static LevelDriver::Options LevelOptions(const Options& options);
  // A replay's results go to standard output as the headless command prints them.
  static void PrintReplayResult(const LevelDriver& driver, const Options& options);
};
