/*
 * Prepares a song's music and level, then starts the run. Each comes from built-in resources, a
 * file saved earlier or a download, and sets its finish flags when ready. Update polls those flags
 * every frame and calls StartGame, or Fail when the wait grows too long. RefreshUI clears the
 * state and InitData then begins a preparation, in that order. Callbacks carry the number of the
 * preparation that created them, so a late result for an earlier song is dropped.
 */
#include "ui/DownLoadPanel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/ContentLimits.h"
#include "content/DataManager.h"
#include "content/DownloadMgr.h"
#include "content/DownloadUnit.h"
#include "content/FileTool.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioResources.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/RunRequest.h"
#include "base/Analytics.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"

namespace {
constexpr const char* kTag = "DownLoad";
// Degrees per second of the record's spin.
constexpr float kDiscSpin = 120.0f;

}  // namespace

engine::GameObject* DownLoadPanel::Build(engine::Transform* parent) {
  // The layout is an opaque screen: it is also the loading screen in front of scenes that are not
  // there yet.
  auto parts = PanelLayout::Load("layouts/DownLoadPanel").Build<DownLoadPanel>(parent, [](DownLoadPanel* panel) {
    return PanelLayout::Handlers{{"Redownload", [panel] { panel->Redownload(); }},
                                 {"CloseClick", [panel] { panel->CloseClick(); }}};
  });
  DownLoadPanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  panel->disc = PanelLayout::ObjectAt(frame, "Disc");
  panel->progressText = PanelLayout::TextAt(frame, "ProgressText");
  panel->loadingText = PanelLayout::TextAt(frame, "LoadingText");
  panel->tipText = PanelLayout::TextAt(frame, "TipText");
  panel->retryBtn = PanelLayout::ObjectAt(frame, "Redownload");
  panel->closeBtn = PanelLayout::ObjectAt(frame, "CloseClick");

  // As the panel first appears: no progress, no retry, no close, the headphones tip.
  PanelTools::SetText(panel->tipText, kTipHeadphones);
  PanelTools::SetShown(panel->progressText, false);
  PanelTools::SetShown(panel->retryBtn, false);
  PanelTools::SetShown(panel->closeBtn, false);
  parts.root->SetActive(false);
  return parts.root;
}

// InitData comes after ShowPanel because RefreshUI empties curSong and would wipe a song set
// earlier. Without data the page is shown with nothing to prepare; the result is null if the panel
// shown is not a DownLoadPanel.
DownLoadPanel* DownLoadPanel::Show(SongDataPtr data, bool animation) {
  auto* panel = dynamic_cast<DownLoadPanel*>(UIManager::Instance()->ShowPanel(UIType::DOWNLOAD, animation));
  if (panel && data) panel->InitData(std::move(data));
  return panel;
}

void DownLoadPanel::RefreshUI() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PauseBGM();
  PanelTools::SetShown(closeBtn, false);
  PanelTools::SetShown(retryBtn, false);
  PanelTools::SetText(tipText, kTipHeadphones);
  PanelTools::SetShown(progressText, false);
  PanelTools::SetShown(loadingText, true);
  // This is where the finish flags are cleared; InitData leaves them alone and counts on this
  // having run.
  loadAudioFinish = downMusicFinish = downJsonFinish = isStartGame = false;
  // A preparation of an earlier showing ends here; its callbacks are dropped.
  ++preparation_;
  isDownload = false;
  curSong = nullptr;
  waitTime = 0.0;
}

// The retry button doubles as the failure state: Fail activates it and RefreshUI hides it.
bool DownLoadPanel::IsFailed() const {
  const engine::GameObject* retry = retryBtn.Get();
  return retry && retry->activeSelf();
}

void DownLoadPanel::InitData(SongDataPtr data) {
  clip = nullptr;
  curSong = std::move(data);
  // Advanced here as well as in RefreshUI, so results for the previous song are dropped even when
  // InitData is called directly.
  ++preparation_;
  // Must be set before PrepareMusic: a Fail inside it clears the flag, which is how the check
  // below learns that the level is not needed.
  isDownload = true;
  isStartGame = false;
  dataArr = GamePlayList{};
  waitTime = 0.0;
  if (!curSong) {
    isDownload = false;
    return;
  }
  PrepareMusic();
  // The music may have failed already; the level is not fetched for nothing then.
  if (isDownload) PrepareLevel();
}

// A built-in clip satisfies both music flags at once. If the resource resolves but yields no clip,
// the downloaded copy is tried instead.
void DownLoadPanel::PrepareMusic() {
  const std::string builtIn = curSong->MusicResourcePath();
  if (!builtIn.empty() && engine::Resources::Resolve(builtIn, {".mp3", ".ogg", ".wav", ""})) {
    clip = engine::AudioResources::Load(builtIn);
  }
  if (clip) {
    downMusicFinish = true;
    loadAudioFinish = true;
    return;
  }
  PrepareDownloadedMusic();
}

// A file already on disk skips the download but not the checks in LoadMusic. A song without a file
// path fails at once.
void DownLoadPanel::PrepareDownloadedMusic() {
  const std::string path = curSong->MusicFilePath();
  if (path.empty()) {
    Fail();
    return;
  }
  if (engine::FileSystem::Exists(path)) {
    downMusicFinish = true;
    LoadMusic(path);
    return;
  }
  engine::Log::Info(kTag, "开始下载:" + path);
  PanelTools::SetShown(progressText, true);
  PanelTools::SetText(progressText, FormatPercent(0.0f));
  progress = 0.0f;

  auto unit = std::make_shared<DownloadUnit>();
  unit->name = curSong->SongName;
  unit->downUrl = curSong->SongUrl;
  unit->savePath = path;
  unit->maxSize = ContentLimits::kMaxMusicFileBytes;
  const uint64_t preparation = preparation_;
  engine::Ref<DownLoadPanel> self(this);
  unit->progressFun += [self, preparation](DownloadUnit&, int64_t cur, int64_t all) {
    DownLoadPanel* panel = self.Get();
    // A total of zero or less cannot give a ratio, so the text keeps its last value. With 512 of
    // 2048 bytes the ratio is 0.25, shown as 25%.
    if (!panel || !panel->IsCurrent(preparation) || all <= 0) return;
    panel->progress = static_cast<float>(static_cast<double>(cur) / static_cast<double>(all));
    engine::Log::Info(kTag, fmt::format("下载进度:{:.2f}%", panel->progress * 100.0f));
    PanelTools::SetText(panel->progressText, FormatPercent(panel->progress));
  };
  unit->completeFun += [self, preparation, path](DownloadUnit& done) {
    DownLoadPanel* panel = self.Get();
    if (!panel || !panel->IsCurrent(preparation)) return;
    engine::Log::Info(kTag, "下载完成:" + done.name);
    Analytics::Event("down_mp3_success",
                     {{std::to_string(panel->curSong->SongID), fmt::format("{}", panel->waitTime)}});
    // Half of the music's work: the run still waits for loadAudioFinish, which LoadMusic sets once
    // the clip is loaded and long enough.
    panel->downMusicFinish = true;
    panel->LoadMusic(path);
  };
  unit->errorFun += [self, preparation](DownloadUnit&, const std::string& message) {
    DownLoadPanel* panel = self.Get();
    if (!panel || !panel->IsCurrent(preparation)) return;
    panel->downMusicFinish = false;
    const int songId = panel->curSong->SongID;
    panel->Fail();
    Analytics::Event("down_mp3_fail", std::to_string(songId) + " msg:" + message);
  };
  Queue(unit);
}

// Loads the saved file and delivers the clip through a callback, so returning from here does not
// mean the music is ready.
void DownLoadPanel::LoadMusic(const std::string& path) {
  if (clip) {
    loadAudioFinish = true;
    return;
  }
  if (!engine::FileSystem::Exists(path)) {
    loadAudioFinish = false;
    Fail();
    return;
  }
  engine::Log::Info(kTag, "加载歌曲:" + path);
  const uint64_t preparation = preparation_;
  engine::Ref<DownLoadPanel> self(this);
  VorniskTools::FileTool::GetAudioClipFromPatch(path, [self, preparation, path](std::shared_ptr<engine::AudioClip> loaded) {
    DownLoadPanel* panel = self.Get();
    if (!panel || !panel->IsCurrent(preparation)) return;
    // RefreshUI and InitData both advance preparation_ when they change curSong, so a callback
    // with the current number belongs to the song read here.
    const SongData& song = *panel->curSong;
    if (loaded) {
      engine::Log::Info(kTag, fmt::format("加载歌曲:Musics/{} 时间长:{} 结束时间:{}", song.SongName,
                                          loaded->lengthMilliseconds(), song.EndTime));
    }
    // A clip that ends before the level does would cut the run short.
    if (loaded && loaded->lengthMilliseconds() >= song.EndTime) {
      // An equal length is enough: with an EndTime of 90000, a clip of 90000 ms is kept, while one
      // of 89999 ms is refused and its file deleted.
      panel->clip = std::move(loaded);
      panel->loadAudioFinish = true;
      return;
    }
    panel->loadAudioFinish = false;
    const std::string file = std::filesystem::path(path).filename().string();
    // The clip is moved away just in the accepting branch, so a non-null pointer here means it
    // loaded but was too short.
    panel->RefuseDownloadedMusic(path, loaded ? TipShortMusic(file) : TipUnplayableMusic(file));
  });
}

// Looks for the level in three places. A built-in one is accepted as soon as it resolves, a saved
// one must also pass CheckDownloadedLevel, and otherwise it is downloaded to the same path and
// checked on arrival.
void DownLoadPanel::PrepareLevel() {
  const std::string name = curSong->LevelFileName();
  if (name.empty()) {
    Fail();
    return;
  }
  if (engine::Resources::Resolve("Level/" + name, {".json", ".txt", ".bytes", ""})) {
    downJsonFinish = true;
    return;
  }
  const std::string path = GameConfig::songLevelPatch() + name + ".json";
  if (engine::FileSystem::Exists(path)) {
    if (CheckDownloadedLevel(path)) {
      downJsonFinish = true;
      return;
    }
    // Deleted by the check: the retry, or the fetch below, gets a fresh copy.
  }
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = curSong->SongName;
  unit->downUrl = GameConfig::songLevelURL() + name + ".json";
  unit->savePath = path;
  unit->maxSize = ContentLimits::kMaxDataFileBytes;
  const uint64_t preparation = preparation_;
  engine::Ref<DownLoadPanel> self(this);
  unit->completeFun += [self, preparation, path](DownloadUnit&) {
    DownLoadPanel* panel = self.Get();
    if (!panel || !panel->IsCurrent(preparation)) return;
    engine::Log::Info(kTag, "下载level完成");
    if (panel->CheckDownloadedLevel(path)) {
      panel->downJsonFinish = true;
    } else {
      panel->downJsonFinish = false;
      panel->Fail(TipDamagedLevel(std::filesystem::path(path).filename().string()));
    }
  };
  unit->errorFun += [self, preparation](DownloadUnit&, const std::string&) {
    DownLoadPanel* panel = self.Get();
    if (!panel || !panel->IsCurrent(preparation)) return;
    panel->downJsonFinish = false;
    panel->Fail();
  };
  Queue(unit);
}

// Reads the whole file with a callback that ignores the records, because just the success of the
// read matters here.
bool DownLoadPanel::CheckDownloadedLevel(const std::string& path) {
  // The loader deletes a file it cannot read whole.
  if (DataManager::LoadConfigDataFromPath(path, [](const DataManager::Record&) {})) return true;
  engine::Log::Errorf(kTag, "downloaded level {} was damaged and has been deleted", path);
  return false;
}

// Keeps a reference to each queued unit so that Fail can cancel it, and first drops those already
// flagged as deleted.
void DownLoadPanel::Queue(const std::shared_ptr<DownloadUnit>& unit) {
  std::erase_if(units_, [](const std::shared_ptr<DownloadUnit>& u) { return u->isDelete.load(); });
  units_.push_back(unit);
  DownloadMgr::Instance().DownloadAsync(unit);
}

void DownLoadPanel::RefuseDownloadedMusic(const std::string& path, const std::string& tip) {
  engine::Log::Errorf(kTag, "downloaded music {} refused; deleted so that Retry fetches it again", path);
  // The file has to go, because PrepareDownloadedMusic accepts whatever exists at this path: Retry
  // would load the same bad copy again.
  engine::FileSystem::Remove(path);
  Fail(tip);
}

std::string DownLoadPanel::TipUnplayableMusic(const std::string& file) {
  return file + " cannot be played.\nIt was deleted: Retry downloads it again.";
}

std::string DownLoadPanel::TipShortMusic(const std::string& file) {
  return file + " ends before its level.\nIt was deleted: Retry downloads it again.";
}

std::string DownLoadPanel::TipDamagedLevel(const std::string& file) {
  return file + " is damaged.\nIt was deleted: Retry downloads it again.";
}

void DownLoadPanel::Update() {
  // A failed preparation stands still beside its message.
  engine::GameObject* record = IsBusy() ? disc.Get() : nullptr;
  if (record) {
    engine::Transform& t = record->transform();
    const glm::vec3 angles = t.localEulerAngles();
    // At 60 frames per second this is 2 degrees a frame. fmod keeps the sign, so the angle may be
    // negative but stays within one turn.
    t.SetLocalEulerAngles({angles.x, angles.y,
                           std::fmod(angles.z - kDiscSpin * static_cast<float>(engine::Time::Get().deltaTime()), 360.0f)});
  }
  // Once the run has started, downloads and timers are no longer advanced from here.
  if (isStartGame) return;
  DownloadMgr::Instance().Update();
  // Starting and giving up belong to a running preparation; a failed one waits for the retry.
  if (curSong && isDownload) {
    // Content that is ready early still waits until kMinWaitSeconds has passed. This test precedes
    // the timeout, so content that is ready by the deadline starts instead of failing.
    if (downMusicFinish && downJsonFinish && loadAudioFinish && waitTime > kMinWaitSeconds) {
      StartGame();
      return;
    }
    if (waitTime > kMaxWaitSeconds) {
      engine::Log::Warnf(kTag, "level {} not ready after {} s", curSong->LevelID, kMaxWaitSeconds);
      Fail();
    }
  }
  const double dt = engine::Time::Get().deltaTime();
  waitTime += dt;
  if (IsBusy()) TickLoadingText(dt);
}

void DownLoadPanel::TickLoadingText(double dt) {
  textTime += dt;
  const char* text = nullptr;
  if (textTime >= 2.0) {
    text = "Loading.";
    textTime = 0.0;
  } else if (textTime >= 1.5) {
    text = "Loading...";
  } else if (textTime >= 1.0) {
    text = "Loading..";
  } else if (textTime >= 0.5) {
    text = "Loading.";
  }
  if (text) PanelTools::SetText(loadingText, text);
}

// Ends the whole preparation, cancelling the other download too, since music or level alone cannot
// start a run. Clearing isDownload keeps Update from starting the game or timing out again, and
// lets Redownload through.
void DownLoadPanel::Fail(const std::string& tip) {
  for (const auto& unit : units_) DownloadMgr::Instance().DeleteDownload(unit);
  units_.clear();
  if (engine::GameObject* retry = retryBtn.Get()) {
    retry->SetActive(true);
    retry->transform().SetLocalScale(glm::vec3(1.0f));
  }
  PanelTools::SetText(tipText, tip);
  PanelTools::SetShown(loadingText, false);
  isDownload = false;
  PanelTools::SetShown(closeBtn, true);
  waitTime = 0.0;
}

void DownLoadPanel::Redownload() {
  PanelTools::PlaySound(MusicName::btn);
  if (isDownload) return;
  // Copied first, because RefreshUI sets curSong to null.
  SongDataPtr song = curSong;
  RefreshUI();
  InitData(song);
}

void DownLoadPanel::CloseClick() {
  PanelTools::PlaySound(MusicName::btn);
  UIManager* ui = UIManager::Instance();
  // Hiding comes first, or the menu would be hidden along with the rest.
  ui->HideAllPanel(false);
  ui->ShowPanel(UIType::MAIN, true);
}

// Rounds to the nearest whole percent after clamping: 0.256 gives 26% and 1.2 gives 100%.
std::string DownLoadPanel::FormatPercent(float ratio) {
  const long percent = std::lround(std::clamp(ratio, 0.0f, 1.0f) * 100.0f);
  return std::to_string(percent) + "%";
}

// The first matching rule wins: a daily song draws from the selected themes, then the trial theme
// applies, then list positions 0 and 1 have fixed themes, and later positions draw.
int DownLoadPanel::ChooseTheme(const SongData& song) {
  const std::vector<int> themes = PlayerLocalData::GetSelectThemes();
  const auto drawSelected = [&themes]() -> int {
    if (themes.empty()) return GameConfig::deThemeID;
    // Relies on Range leaving out its upper bound: with three themes, index 3 would be past the
    // end.
    const int index = engine::Random::Get().Range(0, static_cast<int>(themes.size()));
    engine::Log::Info(kTag, fmt::format("随机ID:{}index:{}Count:{}", themes[static_cast<size_t>(index)], index,
                                        themes.size()));
    return themes[static_cast<size_t>(index)];
  };
  if (song.isDailySong) return drawSelected();
  int listIndex = song.listIndex;
  if (DataManager* data = DataManager::Instance()) {
    data->GetAllSongList();
    const auto& levels = data->GetLevelListBySongID(song.SongID);
    // The position of the song's first level replaces that of the given one, so its difficulties
    // follow the same position rule.
    if (!levels.empty()) listIndex = levels.front()->listIndex;
  }
  if (PlayerLocalData::DeUseTrialTheme(song.SongName)) return GameConfig::trialThemeID;
  if (listIndex == 0) return GameConfig::deThemeID;
  if (listIndex == 1) return 7;
  return drawSelected();
}

void DownLoadPanel::StartGame() {
  engine::Log::Info(kTag, fmt::format("StartGame:{:.2f}", waitTime));
  // Set before anything else, so that Update returns early from now on and cannot start the run
  // twice.
  isStartGame = true;
  waitTime = 0.0;
  SongData& song = *curSong;
  // The list positions are given out by the all-songs list.
  if (DataManager* data = DataManager::Instance()) data->GetAllSongList();
  if (song.Difficulty == SongDifficulty::Expert) {
    PlayerLocalData::SetBattleGameNum(PlayerLocalData::BattleGameNum() + 1);
  }
  if (!song.isDailySong && song.Difficulty == SongDifficulty::Normal) PlayerLocalData::SetPlayingSongIdx(song.listIndex);
  // Chosen once and kept, since the choice may be random: dataArr and the run request must carry
  // the same theme.
  const int theme = ChooseTheme(song);
  dataArr = GamePlayList{curSong, clip, theme};
  UIManager::Instance()->HideAllPanel(false);
  GameManager::StartRun(RunRequest{curSong, clip, theme, this});
  Analytics::LevelStart(std::to_string(song.LevelID));
}
