#pragma once
#include <functional>
#include <memory>
#include <string>

#include "content/VersionData.h"
#include "engine/core/Component.h"

class DownloadMgr;
class DownloadUnit;
namespace engine {
class AsyncOperation;
}

// The start-up scene's driver: starts the analytics service, loads the next scene in the
// background with its activation held, fetches the content version file and refreshes the
// downloaded song lists, and lets the next scene in once it is loaded, the version step and the
// list fetches it started have ended (or 5 s have passed) and at least 2 s have passed. The lists
// are waited for only when the version file came: then the server answers, and the catalogue the
// next scene reads should hold what it serves. Nothing here waits on the network
// inside a frame: the version file comes through the download manager's workers.
class LoadScene : public engine::Component {
 public:
  static constexpr int kTargetFrameRate = 120;
  static constexpr double kMinWaitSeconds = 2.0;       // the start-up is never shorter
  static constexpr double kVersionWaitSeconds = 5.0;   // the version step is not waited on longer
  static constexpr float kNetworkTipSeconds = 6.0f;
  static constexpr float kUpdateTipSeconds = 5.0f;
  static constexpr float kSceneReadyProgress = 0.9f;  // where a held load waits for activation

  using TipHook = std::function<void(const std::string& text, float seconds)>;

  // Set where the scene is built, before its first frame. The hooks replace the panel manager
  // (tests, other hosts); unset, the download panel and tips go through UIManager.
  std::string nextScene;
  std::string appVersion;                  // the running application's version text
  std::function<void()> showLoadingPanel;  // the loading screen; unset: the download panel
  // Runs once the next scene has been activated, after this scene's objects are gone.
  std::function<void()> hideLoadingPanel;
  TipHook showTip;
  DownloadMgr* downloads = nullptr;  // unset: DownloadMgr::Instance()

  LoadScene();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The update question and the song list refresh, once the version step has ended.
  void CheckUpdate();
  // True when the next scene may appear; sends "startScene" each time it answers true.
  bool CanEnterGame();

  const VersionData& versionData() const { return versionData_; }
  bool isDownFinish() const { return isDownFinish_; }
  // The version step, or a list fetch the start-up waits for, is still under way (within 5 s).
  bool WaitsOnNetwork() const;
  double waitTime() const { return waitTime_; }
  const std::shared_ptr<engine::AsyncOperation>& sceneLoad() const { return loading_; }

 private:
  DownloadMgr& Downloads();
  void ShowTip(const std::string& text, float seconds);
  void ShowLoadingPanel();
  static void HideLoadingPanel(const std::function<void()>& hook);
  void StartSceneLoad();
  void ShowNetworkTipWhenKnown();
  void StartVersionDownload();
  void OnVersionDownloaded(bool success);
  void FinishVersionStep();
  void RefreshList(const std::string& name, const std::string& url, const std::string& path,
                   const std::optional<std::string>& md5);
  bool ListsPending() const;

  std::shared_ptr<engine::AsyncOperation> loading_;
  std::shared_ptr<DownloadUnit> versionUnit_;
  VersionData versionData_;
  bool isDownFinish_ = false;
  bool versionAnswered_ = false;  // the version download completed or failed
  bool versionRead_ = false;      // the version file came and was read
  // List fetches the start-up waits for, counted down by their first completion or error report;
  // shared with the callbacks, which may come after this component has gone.
  std::shared_ptr<int> listsAwaited_ = std::make_shared<int>(0);
  bool listsLateLogged_ = false;
  bool networkTipDecided_ = true;
  bool entering_ = false;
  double waitTime_ = 0.0;
};
