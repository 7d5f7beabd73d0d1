/*
 * Turns the command line into one of several modes, tested in a fixed order: playing a replay
 * back, rating a level, the full game from its start-up, one level played headless by the autoplay
 * player, one level in a window, and last a bare engine start. The first mode that matches returns
 * its exit status from main, so the order of the tests decides what a mix of flags does. Server
 * addresses and the installed hooks are set after parsing and before any mode runs. The headless
 * and rating helpers print their result as JSON on standard output and their messages on standard
 * error.
 */
#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>

#include "app/Application.h"
#include "app/DesktopGame.h"
#include "app/GameVersion.h"
#include "app/ReplayCommand.h"
#include "content/CatalogueLevel.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/io/DataDirectory.h"
#include "engine/io/DataFolderLock.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/device/ProcessOutput.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/LevelRating.h"
#include "gameplay/LevelRatingCache.h"
#include "gameplay/ReplayData.h"
#include "gameplay/ReplayFile.h"
#include "gameplay/ReplayLibrary.h"
#include "platform/AnalyticsFileSink.h"
#include "platform/DiagnosticsOverlays.h"
#include "ui/RunScreensHost.h"

namespace {
// Plays one level headless with the autoplay player and prints the result as one JSON object.
// The run's replay goes to the data directory's replays (when one is given) and to `saveReplay`.
int RunHeadlessLevel(LevelDriver::Options options, const std::string& saveReplay) {
  engine::Log::SetQuiet(true);
  std::string error;
  // Declared outside the block below so that the lock lasts until the function returns, covering
  // both the run and the replay added to the folder afterwards. It stays empty when no data
  // directory is given.
  std::optional<engine::DataFolderLock> lock;
  if (!options.dataDir.empty()) {
    engine::FileSystem::CreateDirectories(options.dataDir);
    lock = engine::DataFolderLock::Acquire(options.dataDir, error);
    if (!lock) {
      std::cerr << "temposight: " << error << "\n";
      return Application::kExitDataFolderInUse;
    }
  }
  ReplayData replay;
  // The run records into this local through the pointer, so `replay` must outlive the PlayHeadless
  // call. `options` is a by-value copy, so the caller's options never hold the pointer.
  options.recordInto = &replay;
  options.version = app::GameVersion();
  const auto result = LevelDriver::PlayHeadless(options, error);
  if (!result) {
    std::cerr << "temposight: " << error << "\n";
    return 2;
  }
  if (!options.dataDir.empty()) ReplayLibrary::Add(options.dataDir, replay);
  // Written before the result is printed: when this write fails, the caller gets status 2 and no
  // JSON, though the library step above has already run.
  if (!saveReplay.empty() && !ReplayFile::Write(saveReplay, replay)) {
    std::cerr << "temposight: cannot write the replay to " << saveReplay << "\n";
    return 2;
  }
  std::cout << result->dump() << std::endl;
  return 0;
}

// The level's difficulty rating as one JSON object; the menu runs this in a child process.
int RateLevel(const std::string& levelFile, const std::string& songRecord, const std::string& pathWeights) {
  engine::Log::SetQuiet(true);
  if (levelFile.empty() || songRecord.empty()) {
    std::cerr << "temposight: --rate needs --level-file and --song-record\n";
    return 2;
  }
  std::string error;
  const auto rated = LevelRating::Rate(levelFile, songRecord, pathWeights, error);
  if (!rated) {
    std::cerr << "temposight: " << error << "\n";
    return 2;
  }
  // nlohmann::json keeps its keys sorted, so the line reads {"perfect_wins_all":true,"rating":...}
  // whatever the order here. Readers should look members up by name.
  std::cout << nlohmann::json{{"rating", rated->rating}, {"perfect_wins_all", rated->perfectWinsAll}}.dump() << std::endl;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Tempo Sight: a 3D rhythm shooting game"};
  // CLI11 keeps references to these variables and writes to them while parsing, so each must be
  // declared before its option and live through CLI11_PARSE. An option that is not given leaves
  // its variable at the value set here.
  std::string dataDir;
  bool headless = false;
  bool autoplay = false;
  std::string levelFile;
  std::string songRecord;
  std::string pathWeights;
  LevelDriver::Options run;
  // Negative means no catalogue level was asked for. The tests below use >= 0, so 0 is a usable
  // id.
  int levelId = -1;
  std::string contentUrl;
  std::string serverUrl;
  cli.add_option("--data-dir", dataDir, "Folder for the profile, downloads and logs");
  cli.add_flag("--headless", headless, "Run without a window");
  cli.add_flag("--autoplay", autoplay, "Let the scripted player play the level");
  cli.add_option("--level-file", levelFile, "Level file to play (plain JSON or the encrypted envelope)");
  cli.add_option("--song-record", songRecord, "One song-list record (17 values) as JSON");
  // The catalogue entry supplies both the level file and the song record, so naming either by hand
  // as well is refused at parsing.
  cli.add_option("--level-id", levelId, "Level of the catalogue to play (downloaded song list, else built-in)")
      ->excludes("--level-file")
      ->excludes("--song-record");
  cli.add_option("--content-url", contentUrl, "Base URL of the content server");
  cli.add_option("--server-url", serverUrl, "Base URL of the game server");
  std::string matchUrl;
  cli.add_option("--match-url", matchUrl,
                 "The game server's match service (ws://HOST:PORT/match); without it battles are simulated");
  cli.add_option("--path-weights", pathWeights, "Lane-weight file (default: the built-in GameData/PathWeight)");
  // The option is kept because run.fps alone cannot tell a typed value from the default; the
  // replay branch asks its count().
  CLI::Option* fpsOption =
      cli.add_option("--fps", run.fps, "Frames per second of the headless clock")->check(CLI::PositiveNumber);
  cli.add_option("--seed", run.seed, "Seed of the random generators");
  cli.add_option("--player", run.player, "Autoplay skill")->check(CLI::IsMember({"perfect", "good", "sloppy"}));
  cli.add_option("--max-loops", run.maxLoops, "Endless loops after the first pass before a run is stopped")
      ->check(CLI::NonNegativeNumber);
  cli.add_flag("--first-play", run.firstPlay, "Treat a new profile as the player's first play");
  bool showFps = false, fpsCounter = false;
  cli.add_flag("--show-fps", showFps, "Show the frame rate (and run at 30 frames per second)");
  cli.add_flag("--fps-counter", fpsCounter, "Show the frame rate with the process's memory");
  std::string localServers = "auto";
  // TakeLast lets a later value override an earlier one: "--local-servers on --local-servers off"
  // gives off instead of a parse error.
  cli.add_option("--local-servers", localServers,
                 "Run the content and game servers beside the game: on, off, or auto (on for an installed "
                 "game with a window)")
      ->check(CLI::IsMember({"auto", "on", "off"}))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->capture_default_str();
  std::string script;
  bool silentOutputHeard = false;
  cli.add_flag("--silent-output-heard", silentOutputHeard,
               "With --headless: treat the silent output as one the player hears (tests of the timing screen)");
  cli.add_option("--script", script, "Drive the game with a JSON array of steps (window, or with --headless)");
  bool rate = false;
  cli.add_flag("--rate", rate, "Print the difficulty rating of --level-file with --song-record as JSON");
  std::string replayFile, saveReplay;
  cli.add_option("--replay", replayFile, "Play a replay file back (window, or --headless: print its result)")
      ->excludes("--level-id")
      ->excludes("--level-file")
      ->excludes("--script");
  cli.add_option("--save-replay", saveReplay, "Also write the replay of a --headless --autoplay run to this file");
  DesktopGame::Options desktop;
  std::string windowSize;
  DesktopGame::AddOptions(cli, desktop, windowSize);
  cli.set_version_flag("--version", app::GameVersion());
  // The macro returns from main on a parse error, and also after printing --help or --version, so
  // nothing below runs in those cases.
  CLI11_PARSE(cli, argc, argv);
  GameConfig::SetContentBaseUrl(contentUrl);
  GameConfig::SetServerBaseUrl(serverUrl);
  GameConfig::SetMatchUrl(matchUrl);
  AnalyticsFileSink::Install();
  RunScreensHost::Install();
  DiagnosticsOverlays::Request(showFps, fpsCounter);
  if (!windowSize.empty() && !DesktopGame::ParseWindowSize(windowSize, desktop.width, desktop.height)) {
    std::cerr << "temposight: --window wants WxH, such as 540x960\n";
    return 2;
  }
  if (!replayFile.empty()) {
    // A frame rate of 0 stands for "not typed": "--fps 30" passes 30, no --fps passes 0.
    // PositiveNumber keeps a typed value from being 0 itself.
    const ReplayCommand::Options replay{replayFile, dataDir, headless, fpsOption->count() > 0 ? run.fps : 0};
    return ReplayCommand::Run(replay, desktop);
  }
  if (rate) return RateLevel(levelFile, songRecord, pathWeights);
  // The song rows' ratings are worked out by this program in child processes.
  LevelRatingCache::SetRater(engine::ProcessOutput::SelfExecutable());
  // Without a level the game starts as a player meets it: start-up, title, menu.
  if (levelFile.empty() && levelId < 0 && (!headless || !script.empty())) {
    Application::Options app;
    app.dataDir = dataDir;
    app.headless = headless;
    app.fps = run.fps;
    app.seed = run.seed;
    app.script = script;
    app.silentOutputHeard = silentOutputHeard;
    app.width = desktop.width;
    app.height = desktop.height;
    app.fullscreen = desktop.fullscreen;
    // "on" applies even when headless. "auto" needs both a window and an installed root, which is
    // looked up only once the other two tests pass.
    app.localServers = localServers == "on" ||
                       (localServers == "auto" && !headless && engine::Resources::InstalledRoot().has_value());
    return Application::Run(app);
  }

  if (headless && autoplay) {
    // Kept at this scope, not inside the if, so that the catalogue level and its temporary record
    // file last until RunHeadlessLevel returns; the strings taken from it are only paths.
    std::optional<CatalogueLevel> fromCatalogue;
    if (levelId >= 0) {
      std::string error;
      fromCatalogue = CatalogueLevel::Find(levelId, dataDir, error);
      if (!fromCatalogue) {
        std::cerr << "temposight: " << error << "\n";
        return 2;
      }
      levelFile = fromCatalogue->levelFile.string();
      songRecord = fromCatalogue->songRecordFile.string();
    }
    // Catches a level file given without a song record, or the reverse. After a catalogue lookup
    // both paths come from the entry.
    if (levelFile.empty() || songRecord.empty()) {
      std::cerr << "temposight: --headless --autoplay needs --level-id, or --level-file and --song-record\n";
      return 2;
    }
    run.levelFile = levelFile;
    run.songRecord = songRecord;
    run.pathWeights = pathWeights;
    run.dataDir = dataDir;
    return RunHeadlessLevel(run, saveReplay);
  }

  // Holds the catalogue level's temporary record file until the window closes.
  std::optional<CatalogueLevel> desktopLevel;
  // A windowed run gets here only with a level, since one without was taken by the full game
  // above. A headless run without --autoplay passes on to the end.
  if (!headless && (!levelFile.empty() || levelId >= 0)) {
    if (levelId >= 0) {
      std::string error;
      desktopLevel = CatalogueLevel::Find(levelId, dataDir, error);
      if (!desktopLevel) {
        std::cerr << "temposight: " << error << "\n";
        return 2;
      }
      levelFile = desktopLevel->levelFile.string();
      songRecord = desktopLevel->songRecordFile.string();
    }
    desktop.levelFile = levelFile;
    desktop.songRecord = songRecord;
    desktop.pathWeights = pathWeights;
    desktop.dataDir = dataDir;
    desktop.fps = run.fps;
    desktop.seed = run.seed;
    desktop.player = run.player;
    desktop.autoplay = autoplay;
    return DesktopGame::Run(desktop);
  }

  // What is left is --headless without --autoplay: the engine starts with an empty scene, runs one
  // step and exits with 0, playing no level.
  const auto dir = engine::DataDirectory::Resolve(dataDir);
  engine::Log::ToFile(dir);
  engine::Engine engine({dir, 1});
  engine::HeadlessRunner runner(engine, 60);
  engine.scenes().CreateEmptyScene("Start");
  runner.Step(1);
  engine::Log::Info("App", "started and stopped cleanly");
  return 0;
}
