#include "app/DesktopGame.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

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
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/LayerMask.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/AutoplayPlayer.h"
#include "gameplay/GameManager.h"
#include "ui/GamePlayList.h"
#include "gameplay/GameScene.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/LevelFileReader.h"
#include "gameplay/LevelFiles.h"
#include "gameplay/NoteManager.h"
#include "gameplay/RunInputs.h"
#include "player/PlayerLocalData.h"
#include "ui/EventManager.h"
#include "ui/GameSceneEvent.h"
#include "ui/MainSceneEvent.h"

namespace {
constexpr const char* kTag = "Desktop";
// Silent music at a low rate stands in for the song when none is loaded.
constexpr int kSilenceRate = 1000;
// A person reads the revive offer for a moment; with no coins or videos here it is declined.
constexpr double kReviveThinkSeconds = 1.5;

// The end of the run, shown over everything until the window closes (the result panels are
// not part of the desktop mode yet).
engine::Text* BuildResultOverlay() {
  engine::GameObject* canvasObject = engine::GameObject::Create("ResultOverlay");
  canvasObject->SetLayer(engine::LayerMask::kUI);
  canvasObject->AddComponent<engine::RectTransform>();
  auto* canvas = canvasObject->AddComponent<engine::Canvas>();
  canvas->SetSortingOrder(100);
  engine::GameObject* panel = engine::GameObject::Create("Panel", &canvasObject->transform());
  auto* rect = panel->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta({600, 360});
  auto* image = panel->AddComponent<engine::Image>("start_hint");
  image->SetType(engine::Image::Type::Sliced);
  engine::GameObject* label = engine::GameObject::Create("Result", &panel->transform());
  label->AddComponent<engine::RectTransform>()->StretchToParent();
  auto* text = label->AddComponent<engine::Text>("", 44);
  text->SetAlignment(engine::TextAnchor::MiddleCenter);
  canvasObject->SetActive(false);
  return text;
}

}  // namespace

void DesktopGame::AddOptions(CLI::App& cli, Options& options, std::string& windowSize) {
  cli.add_flag("--fullscreen", options.fullscreen, "Play fullscreen (the portrait view letterboxed)");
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
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

int DesktopGame::Run(const Options& options) {
  std::string error;
  AutoplayPlayer::Skill skill = AutoplayPlayer::Skill::Perfect;
  if (options.autoplay && !AutoplayPlayer::ParseSkill(options.player, skill)) {
    std::fprintf(stderr, "temposight: unknown player '%s'\n", options.player.c_str());
    return 2;
  }
  auto record = RunInputs::ReadSongRecord(options.songRecord, error);
  const std::vector<PathData> sets = record ? RunInputs::ReadPathSets(options.pathWeights, error) : std::vector<PathData>{};
  if (!record || sets.empty() || !engine::FileSystem::Exists(options.levelFile)) {
    if (error.empty()) error = "no level file " + options.levelFile.string();
    std::fprintf(stderr, "temposight: %s\n", error.c_str());
    return 2;
  }
  const bool screenshotMode = options.screenshotAtMs >= 0 && !options.screenshot.empty();

  const auto dataDir = engine::DataDirectory::Resolve(options.dataDir.string());
  engine::FileSystem::CreateDirectories(dataDir);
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

  SongDataPtr song;
  try {
    song = std::make_shared<SongData>(*record);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "temposight: bad song record: %s\n", e.what());
    return 2;
  }
  if (PlayerLocalData::IsFirstEnterGame()) {
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
  } else {
    PlayerLocalData::InitData();
  }

  GameScene::Register(engine.scenes());
  engine.scenes().LoadScene(GameScene::kName);
  NoteManager* spawner = NoteManager::Instance();
  GameManager* game = GameManager::Instance();
  RunInputs::FeedSpawner(*spawner, options.levelFile, sets);
  engine::Text* result = BuildResultOverlay();
  bool finished = false;
  game->panelOpener = [&, game](const std::string& panel) {
    if (panel == "GAMEOVER" || panel == "BATTLEEND") {
      finished = true;
      const bool won = game->HP > 0;
      const std::string line = (won ? "Level complete" : "Out of hit points") + std::string("\nScore ") +
                               engine::Text::FormatN0(game->Score) + "\nStars " + std::to_string(game->Star) + " / 3";
      engine::Log::Infof(kTag, "run ended: {} score {} stars {}", won ? "won" : "lost", game->Score, game->Star);
      result->SetText(line);
      result->transform()->parent()->parent()->gameObject()->SetActive(true);
    } else if (panel == "SETTING") {
      // No settings panel in the window mode: the pause leaves the start hint up and the next
      // drag resumes the run.
      engine::Engine::Get().delays().After(0.1, [game] {
        EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::ResumeTouch, game);
      });
    } else if (panel == "REVIVE") {
      engine::Engine::Get().delays().After(kReviveThinkSeconds, [game] {
        EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, game, false);
      });
    }
  };
  if (options.autoplay) engine::GameObject::Create("Autoplay")->AddComponent<AutoplayPlayer>(skill, options.seed);

  const int64_t silenceSamples = (static_cast<int64_t>(std::max(0, song->EndTime)) + 5000) * kSilenceRate / 1000;
  std::shared_ptr<engine::AudioClip> clip = options.music.empty() ? nullptr : engine::AudioClip::LoadFile(options.music);
  // Without --music, the song's built-in music when the game ships one.
  if (!clip && options.music.empty() && engine::FileSystem::IsSafeFileName(song->SongName)) {
    clip = engine::AudioResources::Load("Musics/" + song->SongName);
  }
  if (!clip) {
    if (!options.music.empty()) engine::Log::Warnf(kTag, "music {} unreadable; playing in silence", options.music.string());
    clip = engine::AudioClip::Create(song->SongName, kSilenceRate, 1,
                                     std::vector<float>(static_cast<size_t>(silenceSamples), 0.0f));
  }
  runner.StepFrame(1.0 / options.fps);
  const int look = options.sceneIndex >= 2 && options.sceneIndex <= 7 ? options.sceneIndex : GameConfig::deThemeID;
  EventManager<MainSceneEvent, GamePlayList>::PostNotification(MainSceneEvent::GamePlay, game, GamePlayList{song, clip, look});
  if (!spawner->levelError.empty()) {
    std::fprintf(stderr, "temposight: %s\n", spawner->levelError.c_str());
    return 2;
  }

  if (screenshotMode) {
    // Fixed frames as fast as possible until the track reaches the time (or, when nobody starts
    // the run, until as much game time has passed).
    const double dt = 1.0 / options.fps;
    const int64_t cap = static_cast<int64_t>((options.screenshotAtMs / 1000.0 + 30.0) * options.fps);
    int64_t frames = 0;
    while (frames < cap && !finished) {
      runner.StepFrame(dt);
      ++frames;
      if (GlobalColck::GetTrackTime() >= options.screenshotAtMs) break;
      if (!game->IsPlay && frames * dt * 1000.0 >= options.screenshotAtMs + 1000.0 && GlobalColck::GetTrackTime() == 0) break;
    }
    const bool ok = engine::Screenshot::CaptureToPng(options.screenshot);
    engine::Log::Infof(kTag, "screenshot at track {} ms -> {}", GlobalColck::GetTrackTime(), options.screenshot.string());
    return ok ? 0 : 3;
  }
  runner.Run();
  return 0;
}
