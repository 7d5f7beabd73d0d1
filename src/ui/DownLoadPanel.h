#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "content/GamePlayList.h"
#include "ui/UIBase.h"

namespace engine {
class AudioClip;
class Text;
}  // namespace engine
class DownloadUnit;

// The screen between choosing a level and playing it: finds the music and the level file among the
// built-in resources or the downloads, fetches what is missing, checks the music is long enough,
// waits a moment, picks the scene look and starts the run. Shown without a level it is the
// loading screen of the start-up and title scenes.
class DownLoadPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);
  // The one way the panel opens: shows it (sliding in with `animation`) and, with a level, starts
  // preparing it; without one it is the loading screen. The panel, or null.
  static DownLoadPanel* Show(SongDataPtr data, bool animation = false);

  static constexpr double kMinWaitSeconds = 1.5;
  static constexpr double kMaxWaitSeconds = 60.0;
  static inline const std::string kTipHeadphones = "Best with headphones";
  static inline const std::string kTipFailed = "Failed to loading,\n please check the network.";
  // Tips for a downloaded file that arrived but failed its check; it has been deleted.
  static std::string TipUnplayableMusic(const std::string& file);
  static std::string TipShortMusic(const std::string& file);
  static std::string TipDamagedLevel(const std::string& file);

  engine::Ref<engine::Text> progressText;
  engine::Ref<engine::Text> tipText;
  engine::Ref<engine::Text> loadingText;
  engine::Ref<engine::GameObject> retryBtn;
  engine::Ref<engine::GameObject> closeBtn;
  // The spinning record behind the loading text.
  engine::Ref<engine::GameObject> disc;

  SongDataPtr curSong;
  bool isDownload = false;
  bool isStartGame = false;
  std::shared_ptr<engine::AudioClip> clip;
  double textTime = 0.0;
  double waitTime = 0.0;
  float progress = 0.0f;
  bool downMusicFinish = false;
  bool downJsonFinish = false;
  bool loadAudioFinish = false;
  GamePlayList dataArr;

  void RefreshUI() override;
  void Update() override;

  // Begins preparing level `data`; without a call the panel only shows the loading text.
  void InitData(SongDataPtr data);
  void Redownload();
  void CloseClick();

  // Retry and close are up: the preparation gave up.
  bool IsFailed() const;
  // The disc spins and the loading text moves: shown without a level, or while preparing.
  bool IsBusy() const { return !IsFailed(); }
  // The theme (scene look) a run of `song` gets; may count a trial run of the trial theme.
  static int ChooseTheme(const SongData& song);
  // "0%", "45%", "100%": a ratio in whole percent.
  static std::string FormatPercent(float ratio);

 private:
  void ResetState();
  void PrepareMusic();
  void PrepareDownloadedMusic();
  void LoadMusic(const std::string& path);
  void PrepareLevel();
  // A downloaded level must read whole; a damaged one is deleted so the retry fetches it again.
  bool CheckDownloadedLevel(const std::string& path);
  void Queue(const std::shared_ptr<DownloadUnit>& unit);
  // A downloaded music file that does not play as the level needs is deleted, so Retry fetches it.
  void RefuseDownloadedMusic(const std::string& path, const std::string& tip);
  // Gives up with `tip`, cancelling this panel's own downloads only: a cover, a list refresh or
  // another screen's download goes on.
  void Fail(const std::string& tip = kTipFailed);
  void StartGame();
  void TickLoadingText(double dt);
  // Callbacks of an earlier preparation carry its number and are dropped.
  bool IsCurrent(uint64_t preparation) const { return preparation == preparation_ && isDownload; }

  uint64_t preparation_ = 0;
  std::vector<std::shared_ptr<DownloadUnit>> units_;
};
