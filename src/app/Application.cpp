#include "app/Application.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/GameVersion.h"
#include "app/LocalServers.h"
#include "app/ScriptSession.h"
#include "content/MySongImport.h"
#include "player/PlaySettings.h"
#include "ui/DownLoadPanel.h"
#include "content/DownloadMgr.h"
#include "ui/LoadScene.h"
#include "ui/StartupScene.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "meta/BattleManager.h"
#include "engine/app/Window.h"
#include "engine/app/WindowedRunner.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/io/DataDirectory.h"
#include "engine/io/DataFolderLock.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/net/CurlTransfer.h"
#include "engine/net/HttpSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Screenshot.h"
#include "gameplay/GameScene.h"
#include "gameplay/ReplayLibrary.h"
#include "gameplay/ReplayTape.h"
#include "meta/RealBoards.h"
#include "ui/TitleScene.h"
#include "ui/SDKManager.h"
#include "ui/UIManager.h"

namespace {
constexpr const char* kTag = "App";
// A headless session without a script ends after this much game time.
constexpr double kHeadlessIdleSeconds = 10.0;

// A screen is waiting on the network with a time limit: the start-up's version step, the download
// panel's preparation. Downloads nobody waits for (song lists refreshed in the background, covers)
// do not hold the clock back.
bool ScreenWaitsOnNetwork() {
  engine::Scene* scene = engine::Engine::Get().scenes().activeScene();
  if (scene && scene->name() == StartupScene::kName) {
    engine::GameObject* driver = engine::GameObject::Find("LoadScene");
    auto* load = driver ? driver->GetComponent<LoadScene>() : nullptr;
    if (load && load->WaitsOnNetwork()) return true;
  }
  if (!UIManager::HasInstance()) return false;
  auto* download = UIManager::Instance()->GetPanel<DownLoadPanel>(UIType::DOWNLOAD);
  return download && download->IsShown() && download->isDownload && !download->isStartGame;
}

bool NetworkPending(engine::Engine& engine) {
  // Queued for a live battle, or between its runs: the server's times (the finding time, the
  // rematch window) are the wall clock's.
  if (BattleManager::HasInstance() && BattleManager::Instance()->InLiveMatch()) return true;
  // Charting an own song runs on a thread of its own, on the wall clock like a download.
  if (MySongImport::RunningCount() > 0) return true;
  if (!ScreenWaitsOnNetwork()) return false;
  if (DownloadMgr::Instance().HasPendingDownloads()) return true;
  auto* http = engine.FindSystem<engine::HttpSystem>();
  return http && http->client().pending() > 0;
}

// Steps the fixed clock as fast as the CPU allows, except that while network work is pending the
// game time advances no faster than the wall clock, so a 60 s limit lasts 60 s.
void RunHeadless(engine::Engine& engine, engine::HeadlessRunner& runner, const ScriptSession* script) {
  using Clock = std::chrono::steady_clock;
  bool paced = false;
  Clock::time_point wallAnchor;
  double gameAnchor = 0.0;
  double gameTime = 0.0;
  while (!engine.quitRequested()) {
    runner.Step();
    gameTime += runner.frameTime();
    if (!script && gameTime >= kHeadlessIdleSeconds) engine.Quit();
    if (!NetworkPending(engine)) {
      paced = false;
      continue;
    }
    if (!paced) {
      paced = true;
      wallAnchor = Clock::now();
      gameAnchor = gameTime;
    }
    const auto due = wallAnchor + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gameTime - gameAnchor));
    std::this_thread::sleep_until(due);
  }
}

ScriptSession* StartScript(const Application::Options& options, bool windowed, int& exitCode) {
  if (options.script.empty()) return nullptr;
  const auto text = engine::FileSystem::ReadText(options.script);
  std::string error;
  engine::GameObject* object = engine::GameObject::Create("ScriptSession");
  engine::DontDestroyOnLoad(object);
  auto* script = object->AddComponent<ScriptSession>();
  script->seed = options.seed;
  script->fps = options.fps;
  if (windowed) script->screenshot = [](const std::string& file) { return engine::Screenshot::CaptureToPng(file); };
  if (!text || !script->Load(*text, error)) {
    std::fprintf(stderr, "temposight: %s: %s\n", options.script.string().c_str(), text ? error.c_str() : "cannot read it");
    exitCode = 2;
    return nullptr;
  }
  return script;
}
}  // namespace

void Application::RecordRuns(const Options& options, const std::filesystem::path& dataDir) {
  ReplayTape& tape = ReplayTape::Get();
  tape.version = app::GameVersion();
  tape.seed = options.seed;
  tape.fps = options.fps;
  tape.RecordRuns(true);
  // The scores that waited for the server since the last start go now.
  RealBoards::Instance();
  tape.onRecorded = [dataDir](const ReplayData& replay) {
    ReplayLibrary::Add(dataDir, replay);
    if (RealBoards::HasInstance()) RealBoards::Instance()->RunRecorded(replay);
  };
}

void Application::RegisterScenes(engine::SceneManager& scenes) {
  StartupScene::Register(scenes, TitleScene::kName);
  TitleScene::Register(scenes);
  GameScene::Register(scenes);
}

const std::string& Application::FirstScene() { return StartupScene::kName; }

int Application::Run(const Options& options) {
  // libcurl starts on this thread, never first on a download worker; the workers end before
  // main() returns.
  engine::CurlTransfer::GlobalInit();
  struct StopDownloads {
    ~StopDownloads() { DownloadMgr::Instance().Shutdown(); }
  } stopDownloads;
  const auto dataDir = engine::DataDirectory::Resolve(options.dataDir.string());
  engine::FileSystem::CreateDirectories(dataDir);
  std::string lockError;
  const std::optional<engine::DataFolderLock> lock = engine::DataFolderLock::Acquire(dataDir, lockError);
  if (!lock) {
    std::fprintf(stderr, "temposight: %s\n", lockError.c_str());
    return kExitDataFolderInUse;
  }
  engine::Log::ToFile(dataDir);
  // The terminal shows warnings and errors (each cause once); the log file has every line, and
  // headless sessions keep stdout for their dump lines.
  engine::Log::SetQuiet(true);
  if (!options.headless) std::fprintf(stderr, "temposight: the log is in %s\n", (dataDir / "temposight.log").string().c_str());
  LocalServers localServers;
  if (options.localServers) localServers.Start(dataDir);
  engine::Engine engine({dataDir, options.seed});
  engine.time().SetTargetFrameRate(options.fps);
  PlaySettings::SetSilentOutputHeard(options.silentOutputHeard);

  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::WindowedRunner> windowed;
  std::unique_ptr<engine::HeadlessRunner> headless;
  if (options.headless) {
    engine::Screen::Get().SetSize(options.width, options.height);
    headless = std::make_unique<engine::HeadlessRunner>(engine, options.fps);
  } else {
    engine::AudioSystem::Get().OpenOutput();
    engine::WindowOptions windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    windowOptions.fullscreen = options.fullscreen;
    window = engine::Window::Open(windowOptions);
    if (!window) {
      std::fprintf(stderr, "temposight: cannot open a window (try SDL_VIDEODRIVER=offscreen or --headless)\n");
      return 3;
    }
    windowed = std::make_unique<engine::WindowedRunner>(engine, *window);
  }

  RecordRuns(options, dataDir);
  VorniskTools::SDKManager::Create();
  UIManager::Instance();
  RegisterScenes(engine.scenes());
  int exitCode = 0;
  ScriptSession* script = StartScript(options, !options.headless, exitCode);
  if (exitCode != 0) return exitCode;
  engine::Ref<ScriptSession> scriptRef(script);
  engine.scenes().LoadScene(FirstScene());
  engine::Log::Infof(kTag, "started {}", options.headless ? "headless" : "in a window");

  if (headless) {
    RunHeadless(engine, *headless, script);
  } else {
    windowed->Run();
  }
  if (ScriptSession* s = scriptRef.Get()) exitCode = s->exitCode();
  engine::Log::Info(kTag, "stopped");
  return exitCode;
}
