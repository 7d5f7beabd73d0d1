#include "ui/LoadScene.h"

#include <exception>

#include <fmt/format.h>

#include "content/DownloadFileMac.h"
#include "content/DownloadMgr.h"
#include "content/DownloadUnit.h"
#include "content/GameConfig.h"
#include "content/GameStrings.h"
#include "content/NetworkTool.h"
#include "content/SongListRefresh.h"
#include "engine/app/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/time/Time.h"
#include "base/Analytics.h"
#include "ui/DownLoadPanel.h"
#include "ui/UIManager.h"
#include "ui/UIType.h"

namespace app {
const char* GameVersion();
}

namespace {
constexpr const char* kTag = "LoadScene";
constexpr const char* kAnalyticsChannel = "google play";
}  // namespace

LoadScene::LoadScene() : appVersion(app::GameVersion()) {}

void LoadScene::Awake() {
  Analytics::Start(GameConfig::analyticsKey_android, kAnalyticsChannel);
  // Lists fetched by an earlier run whose completion never came through take their place
  // before anything reads them.
  SongListRefresh::PromotePending(GameConfig::songlistPatch());
  SongListRefresh::PromotePending(GameConfig::dailySongPatch());
}

void LoadScene::Start() {
  engine::Time::Get().SetTargetFrameRate(kTargetFrameRate);
  if (nextScene.empty()) return;
  StartSceneLoad();
  networkTipDecided_ = false;
  ShowNetworkTipWhenKnown();
  StartVersionDownload();
}

void LoadScene::Update() {
  Downloads().Update();
  ShowNetworkTipWhenKnown();
  waitTime_ += engine::Time::Get().deltaTime();
  if (waitTime_ > kVersionWaitSeconds && !isDownFinish_) {
    engine::Log::Warn(kTag, "version step not finished in time; starting without it");
    isDownFinish_ = true;
  }
  if (waitTime_ > kVersionWaitSeconds && *listsAwaited_ > 0 && !listsLateLogged_) {
    listsLateLogged_ = true;
    engine::Log::Info(kTag, "song lists not here in time; the menu takes them when they arrive");
  }
  if (!entering_ && CanEnterGame()) {
    engine::Log::Infof(kTag, "startime:{}", waitTime_);
    entering_ = true;
    loading_->allowSceneActivation = true;
  }
}

void LoadScene::OnDestroy() {
  // A version file that comes after the scene has gone has nobody to read it. The song list
  // downloads go on: their completions need nothing of this scene.
  if (versionUnit_) Downloads().DeleteDownload(versionUnit_);
  versionUnit_.reset();
}

bool LoadScene::ListsPending() const { return *listsAwaited_ > 0 && waitTime_ <= kVersionWaitSeconds; }

bool LoadScene::WaitsOnNetwork() const { return !isDownFinish_ || ListsPending(); }

bool LoadScene::CanEnterGame() {
  if (!loading_ || loading_->progress() < kSceneReadyProgress) return false;
  if (!isDownFinish_ || ListsPending() || waitTime_ <= kMinWaitSeconds) return false;
  Analytics::Event("startScene", fmt::format("{}", waitTime_));
  return true;
}

void LoadScene::CheckUpdate() {
  if (versionData_.isNeedUpdate && versionData_.version && *versionData_.version != appVersion)
    ShowTip(GameStrings::updateVersion, kUpdateTipSeconds);
  RefreshList("songlist", GameConfig::songlistURL(), GameConfig::songlistPatch(), versionData_.md5);
  RefreshList("dailySonglist", GameConfig::dailySongURL(), GameConfig::dailySongPatch(),
              versionData_.dailysongmd5);
}

DownloadMgr& LoadScene::Downloads() { return downloads ? *downloads : DownloadMgr::Instance(); }

void LoadScene::ShowTip(const std::string& text, float seconds) {
  engine::Log::Infof(kTag, "tip: {}", text);
  if (showTip) {
    showTip(text, seconds);
  } else {
    UIManager::Instance()->ShowTip(text, seconds);
  }
}

// The loading screen appears at once: it is the first thing on the screen.
void LoadScene::ShowLoadingPanel() {
  if (showLoadingPanel) {
    showLoadingPanel();
  } else {
    DownLoadPanel::Show(nullptr);
  }
}

void LoadScene::HideLoadingPanel(const std::function<void()>& hook) {
  if (hook) {
    hook();
  } else if (UIManager::HasInstance()) {
    UIManager::Instance()->HidePanel(UIType::DOWNLOAD, false);
  }
}

void LoadScene::StartSceneLoad() {
  try {
    loading_ = engine::Engine::Get().scenes().LoadSceneAsync(nextScene);
  } catch (const std::exception& e) {
    engine::Log::Errorf(kTag, "cannot load the next scene: {}", e.what());
    return;
  }
  loading_->allowSceneActivation = false;
  ShowLoadingPanel();
  // This component is destroyed by then: the callback holds copies only.
  loading_->completed = [name = nextScene, hide = hideLoadingPanel] {
    engine::Log::Infof(kTag, "{}加载完毕", name);
    HideLoadingPanel(hide);
  };
}

// The answer comes from a probe off the main thread; the tip waits for it rather than the frame.
void LoadScene::ShowNetworkTipWhenKnown() {
  if (networkTipDecided_) return;
  const std::optional<bool> reachable = NetworkTool::PeekNetworkReachability();
  if (!reachable) return;
  networkTipDecided_ = true;
  if (!*reachable) ShowTip(GameStrings::checkNetworke, kNetworkTipSeconds);
}

void LoadScene::StartVersionDownload() {
  const std::string path = GameConfig::versionPatch();
  // Always a fresh copy: an earlier run's partial file may belong to an older version file.
  engine::FileSystem::Remove(path);
  engine::FileSystem::Remove(DownloadFileMac::PartPath(path));
  versionUnit_ = std::make_shared<DownloadUnit>();
  versionUnit_->name = "version";
  versionUnit_->downUrl = GameConfig::versionURL();
  versionUnit_->savePath = path;
  versionUnit_->maxSize = static_cast<int64_t>(VersionData::kMaxFileBytes);
  Downloads().DownloadAsync(versionUnit_);
  // Delivered inside Downloads().Update(), which only this component calls while it lives, and
  // cancelled in OnDestroy.
  versionUnit_->completeFun += [this](DownloadUnit&) { OnVersionDownloaded(true); };
  versionUnit_->errorFun += [this](DownloadUnit&, const std::string& message) {
    engine::Log::Warnf(kTag, "version download: {}", message);
    OnVersionDownloaded(false);
  };
}

void LoadScene::OnVersionDownloaded(bool success) {
  if (versionAnswered_) return;
  versionAnswered_ = true;
  if (!success) {
    // The first error report comes after the third attempt: give up, as a blocking fetch with
    // three tries would.
    Downloads().DeleteDownload(versionUnit_);
    Analytics::Event("down_version_fail");
    engine::Log::Warn(kTag, "下载出错:等下次启动再下载");
    FinishVersionStep();
    return;
  }
  const std::string path = GameConfig::versionPatch();
  const int64_t size = engine::FileSystem::FileSize(path);
  std::string text;
  if (size < 0 || size > static_cast<int64_t>(VersionData::kMaxFileBytes)) {
    engine::Log::Warnf(kTag, "version file refused: {} bytes", size);
  } else {
    text = engine::FileSystem::ReadText(path).value_or(std::string());
  }
  switch (versionData_.Read(text)) {
    case VersionData::ReadResult::Read:
      engine::Log::Infof(kTag, "版本信息:{}md5:{}", *versionData_.version, *versionData_.md5);
      versionRead_ = true;
      break;
    case VersionData::ReadResult::NotAnObject:
      engine::Log::Warn(kTag, "version file is not a JSON object");
      break;
    case VersionData::ReadResult::MissingMember:
      // Stops the step: the time limit lets the scene go on, with no list refresh this run.
      engine::Log::Warn(kTag, "version file lacks a member; no list refresh this run");
      return;
  }
  FinishVersionStep();
}

void LoadScene::FinishVersionStep() {
  isDownFinish_ = true;
  CheckUpdate();
}

void LoadScene::RefreshList(const std::string& name, const std::string& url, const std::string& path,
                            const std::optional<std::string>& md5) {
  if (SongListRefresh::Decide(path, md5) == SongListRefresh::Decision::Keep) {
    engine::Log::Infof(kTag, "{} kept", name);
    return;
  }
  const auto unit = SongListRefresh::Queue(Downloads(), name, url, path, md5);
  if (!versionRead_) return;
  // Counted down once: the error report comes again after later attempts.
  ++*listsAwaited_;
  auto settled = std::make_shared<bool>(false);
  const auto settle = [awaited = listsAwaited_, settled] {
    if (*settled) return;
    *settled = true;
    --*awaited;
  };
  unit->completeFun += [settle](DownloadUnit&) { settle(); };
  unit->errorFun += [settle](DownloadUnit&, const std::string&) { settle(); };
}
