#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {
class SceneManager;
}

// The game as a player meets it: the start-up scene, the title, then the menu and the runs in the
// game scene. One application whoever drives it: a window (SDL2, OpenGL, OpenAL, the wall clock)
// or headless (null backends, a stepped clock that never runs ahead of the wall clock while a
// download or request is pending). A script (`--script`) drives either as a player would.
class Application {
 public:
  struct Options {
    std::filesystem::path dataDir;
    bool headless = false;
    int fps = 60;
    uint64_t seed = 1;
    std::filesystem::path script;
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    bool localServers = false;  // run the content and game servers beside the game (LocalServers)
    bool silentOutputHeard = false;  // headless: the silent output counts as heard (PlaySettings)
  };

  static void RegisterScenes(engine::SceneManager& scenes);
  static const std::string& FirstScene();
  // Another game holds the data folder: this one is refused before it reads or writes anything.
  static constexpr int kExitDataFolderInUse = 4;
  // Exit code: 0 played (the script ran to its end), 2 bad input or a failed script step, 3 no window,
  // 4 the data folder in use by another game.
  static int Run(const Options& options);

 private:
  // Every run of the session is recorded into the data directory's replays.
  static void RecordRuns(const Options& options, const std::filesystem::path& dataDir);
};
