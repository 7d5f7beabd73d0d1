/*
 * Plays one level from files in a window, or steps it to a given track time and saves that frame
 * as a PNG. Run reads the level first, then takes the data folder's lock, builds the engine and
 * the window, and has the LevelDriver open the level. One set-up frame passes before the driver
 * starts the song. From there either the runner's own loop or a loop of fixed steps drives the
 * game. Each failure on the way prints its cause to standard error and returns its exit code.
 */
#include "app/DesktopGame.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "content/DownloadMgr.h"
#include "content/GameConfig.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/app/Window.h"
#include "engine/app/WindowedRunner.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/io/DataDirectory.h"
#include "engine/io/DataFolderLock.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/Screenshot.h"
#include "gameplay/AutoplayPlayer.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameScene.h"
#include "gameplay/GlobalColck.h"
#include "app/Application.h"
#include "app/GameVersion.h"
#include "gameplay/NoteManager.h"
#include "gameplay/ReplayData.h"
#include "gameplay/ReplayLibrary.h"
#include "gameplay/ReplayTape.h"
#include "gameplay/Run.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/RunResult.h"
#include "gameplay/RunSetup.h"
#include "ui/UIManager.h"
#include "ui/UIType.h"

namespace {
constexpr const char* kTag = "Desktop";
// The results panel has opened and counted up by then, just before it may ask for a rating.
constexpr double kResultsSettleSeconds = 1.1;
}  // namespace

// The parser keeps references to options and windowSize, so both must live until it has parsed.
// The window size stays text here and still has to go through ParseWindowSize.
void DesktopGame::AddOptions(CLI::App& cli, Options& options, std::string& windowSize) {
  cli.add_flag("--fullscreen", options.fullscreen, "Play fullscreen (the play field centred on any screen shape)");
  cli.add_option("--window", windowSize, "Window size WxH (default 540x960)");
  cli.add_option("--scene", options.sceneIndex, "Scene look 2 to 7")->check(CLI::Range(2, 7));
  cli.add_option("--screenshot-at", options.screenshotAtMs, "Track time (ms) of the frame to save, then exit")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--screenshot", options.screenshot, "PNG file for --screenshot-at");
  cli.add_option("--music", options.music, "Music of the level (WAV, OGG or MP3) for the window mode");
}

bool DesktopGame::ParseWindowSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  // The fourth conversion catches trailing text: "720x1280" converts three items and passes,
  // "720x1280p" converts four and "720x" two, and both are refused.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
  // The outputs are written only after every check, so a refused text leaves the caller's size as
  // it was.
  width = w;
  height = h;
  return true;
}

LevelDriver::Options DesktopGame::LevelOptions(const Options& options) {
  LevelDriver::Options level;
  level.levelFile = options.levelFile;
  level.songRecord = options.songRecord;
  level.pathWeights = options.pathWeights;
  level.dataDir = options.dataDir;
  level.fps = options.fps;
  level.seed = options.seed;
  level.player = options.player;
  level.autoplay = options.autoplay;
  // Only the pointer is handed on, so the recording must outlive the driver.
  level.replay = options.replay;
  level.version = app::GameVersion();
  return level;
}

// Needs options.replay set. The opener it installs keeps a reference to the driver, which Run
// declares before the engine so that it is destroyed after it.
void DesktopGame::PrintReplayResult(const LevelDriver& driver, const Options& options) {
  GameManager* game = GameManager::Instance();
  // Frames are counted from the run's start, after the set-up frame, as the headless host counts.
  const int64_t firstFrame = engine::Engine::Get().time().frameCount() + 1;
  game->panelOpener = [&driver, game, firstFrame, player = options.replay->player](const std::string& panel) {
    if ((panel == "GAMEOVER" || panel == "BATTLEEND") && driver.recorder() && NoteManager::Instance()) {
      // If the frame count was 0 when the opener was installed, firstFrame is 1, and a panel
      // opened at count 601 reports 600 frames.
      const int64_t frames = engine::Engine::Get().time().frameCount() - firstFrame;
      const std::string endedBy = driver.recorder()->gaveUp ? "hp" : "song_end";
      std::printf("%s\n", driver.Result(endedBy, game->run().endlessLoopCount, frames, player).dump().c_str());
      // Standard output may be a buffered pipe; the flush delivers the result while the window is
      // still open.
      std::fflush(stdout);
    }
    // This opener takes the place of any earlier one, so it has to show the panel itself, whether
    // or not a result was printed. A name that UITypes does not know opens nothing.
    if (const std::optional<UIType> type = UITypes::FromName(panel)) UIManager::Instance()->ShowPanel(*type, true);
  };
}

int DesktopGame::Run(const Options& options) {
  // The download workers (the results' covers, the menu) end before main() returns.
  struct StopDownloads {
    // Declared before the other locals, so it runs after the window, the engine and the lock are
    // gone, on every return path.
    ~StopDownloads() { DownloadMgr::Instance().Shutdown(); }
  } stopDownloads;
  std::string error;
  AutoplayPlayer::Skill skill = AutoplayPlayer::Skill::Perfect;
  // Only the validity of the name matters here; the driver gets the text itself through
  // LevelOptions. Without autoplay the name is not checked.
  if (options.autoplay && !AutoplayPlayer::ParseSkill(options.player, skill)) {
    std::fprintf(stderr, "temposight: unknown player '%s'\n", options.player.c_str());
    return 2;
  }
  std::optional<LevelDriver> driver = LevelDriver::Read(LevelOptions(options), error);
  if (!driver) {
    std::fprintf(stderr, "temposight: %s\n", error.c_str());
    return 2;
  }
  // Both options are needed: a time without a file, or a file without a time, plays the level
  // normally.
  const bool screenshotMode = options.screenshotAtMs >= 0 && !options.screenshot.empty();

  const auto dataDir = engine::DataDirectory::Resolve(options.dataDir.string());
  engine::FileSystem::CreateDirectories(dataDir);
  std::string lockError;
  const std::optional<engine::DataFolderLock> lock = engine::DataFolderLock::Acquire(dataDir, lockError);
  if (!lock) {
    std::fprintf(stderr, "temposight: %s\n", lockError.c_str());
    return Application::kExitDataFolderInUse;
  }
  // The log opens only once the lock is held, so a refused second game does not write into the
  // first one's log.
  engine::Log::ToFile(dataDir);
  engine::Engine engine({dataDir, options.seed});
  engine.time().SetTargetFrameRate(options.fps);
  // A player hears the song; a screenshot steps a fixed clock that real output cannot follow.
  if (!screenshotMode) engine::AudioSystem::Get().OpenOutput();

  engine::WindowOptions windowOptions;
  windowOptions.width = options.width;
  windowOptions.height = options.height;
  windowOptions.fullscreen = options.fullscreen && !screenshotMode;
  windowOptions.hidden = screenshotMode;
  auto window = engine::Window::Open(windowOptions);
  if (!window) {
    std::fprintf(stderr, "temposight: cannot open a window (try SDL_VIDEODRIVER=offscreen)\n");
    return 3;
  }
  engine::WindowedRunner runner(engine, *window);

  const bool opened = driver->Open(engine.scenes(), error, [&] {
    // The panels of a run (results, and from there the menu) are the game's own.
    UIManager::Instance();
    // A replay being watched must not be recorded as a new run.
    if (options.replay) return;
    ReplayTape& tape = ReplayTape::Get();
    tape.RecordRuns(true);
    // The tape is reached through a global accessor and may keep this callback beyond the current
    // scope, hence the copy of dataDir.
    tape.onRecorded = [dataDir](const ReplayData& replay) { ReplayLibrary::Add(dataDir, replay); };
  });
  if (!opened) {
    std::fprintf(stderr, "temposight: %s\n", error.c_str());
    return 2;
  }
  const SongDataPtr& song = driver->song();
  GameManager* game = GameManager::Instance();
  // Must come before the StepFrame below, because firstFrame already allows for that one frame.
  if (options.replay) PrintReplayResult(*driver, options);

  std::shared_ptr<engine::AudioClip> clip = options.music.empty() ? nullptr : engine::AudioClip::LoadFile(options.music);
  // Without --music, the song's built-in music when the game ships one.
  if (!clip && options.music.empty() && engine::FileSystem::IsSafeFileName(song->SongName)) {
    clip = engine::AudioResources::Load("Musics/" + song->SongName);
  }
  if (!clip) {
    if (!options.music.empty()) engine::Log::Warnf(kTag, "music {} unreadable; playing in silence", options.music.string());
    clip = RunSetup::SilenceFor(*song);
  }
  runner.StepFrame(1.0 / options.fps);
  // Zero, the default, and anything else outside 2 to 7 select the default theme.
  const int look = options.sceneIndex >= 2 && options.sceneIndex <= 7 ? options.sceneIndex : GameConfig::deThemeID;
  if (!driver->Start(clip, look, error)) {
    std::fprintf(stderr, "temposight: %s\n", error.c_str());
    return 2;
  }

  if (screenshotMode) {
    // Fixed frames as fast as possible until the track reaches the time (or, when nobody starts
    // the run, until as much game time has passed).
    const double dt = 1.0 / options.fps;
    // An upper bound for a track that never reaches the time: 5000 ms at 60 fps gives (5 + 30) *
    // 60 = 2100 frames. The frame current at that point is still saved.
    const int64_t cap = static_cast<int64_t>((options.screenshotAtMs / 1000.0 + 30.0) * options.fps);
    int64_t frames = 0;
    const auto resultsShown = [] {
      UIManager* ui = UIManager::Instance();
      return ui->IsActive(UIType::GAMEOVER) || ui->IsActive(UIType::BATTLEEND);
    };
    while (frames < cap && !resultsShown()) {
      runner.StepFrame(dt);
      ++frames;
      // Stops on the first frame at or past the time, so the picture can be up to a step late,
      // about 17 ms at 60 fps.
      if (GlobalColck::GetTrackTime() >= options.screenshotAtMs) break;
      // Covers a run nobody started, whose track time stays 0: for 5000 ms the loop ends after
      // about 6000 ms of game time, a second of margin for a late start.
      if (!game->IsPlay && frames * dt * 1000.0 >= options.screenshotAtMs + 1000.0 && GlobalColck::GetTrackTime() == 0) break;
    }
    // A time past the end shows the results panel once it has opened and settled.
    if (resultsShown()) {
      // At 60 fps this is 66 more frames.
      for (int i = 0; i < static_cast<int>(kResultsSettleSeconds * options.fps); ++i) runner.StepFrame(dt);
    }
    const bool ok = engine::Screenshot::CaptureToPng(options.screenshot);
    engine::Log::Infof(kTag, "screenshot at track {} ms -> {}", GlobalColck::GetTrackTime(), options.screenshot.string());
    return ok ? 0 : 3;
  }
  runner.Run();
  return 0;
}
