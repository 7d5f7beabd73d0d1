/*
 * Shows the day's challenge song, its pending reward and the level to play next. RefreshUI is the
 * entry point: it takes the song from ChallengeManager into curSong, and the three refresh methods
 * then draw from it, so curSong has to be set first. A cover that is not on disk is downloaded and
 * drawn later, if the same song is still shown. The preview is a small state machine:
 * PlayListenMusic starts it, Update counts it down and turns the picture, and StopMusic ends it
 * from the button, the timeout, a refresh or closing.
 */
#include "ui/ChanllengePanel.h"

#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/ContentLimits.h"
#include "ui/DownLoadPanel.h"
#include "content/DownloadMgr.h"
#include "content/FileTool.h"
#include "content/SongDifficulty.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "meta/ChallengeManager.h"
#include "ui/RankPanel.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/SongItem.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/PanelLayout.h"
#include "ui/SongPreview.h"

namespace {
constexpr const char* kTag = "Challenge";
// Degrees per second the song picture turns while the preview plays.
constexpr float kPreviewTurn = -30.0f;
// Shown until a cover loads, and again when the loaded file turns out to be broken.
constexpr const char* kDefaultPicture = "ui_disc";

// A missing level counts as not having three stars, so callers can pass the result of Level()
// unchecked.
bool HasThreeStars(const SongDataPtr& level) { return level && level->LevelStar >= 3; }
}  // namespace

// The handler names and object paths below must match those in the layout, since widgets are found
// by path. A widget that is not found stays null, which is why the other methods test each Ref
// before using it. The panel starts inactive.
engine::GameObject* ChanllengePanel::Build(engine::Transform* parent) {
  auto parts = PanelLayout::Load("layouts/ChallengePanel").Build<ChanllengePanel>(parent, [](ChanllengePanel* panel) {
    return PanelLayout::Handlers{{"PlayListenMusic", [panel] { panel->PlayListenMusic(); }},
                                 {"AchieveBtnClick", [panel] { panel->AchieveBtnClick(); }},
                                 {"PlayBtnClick", [panel] { panel->PlayBtnClick(); }},
                                 {"BtnRankClick", [panel] { panel->BtnRankClick(); }},
                                 {"CloseClick", [panel] { panel->CloseClick(); }}};
  });
  ChanllengePanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  const auto image = [frame](const std::string& path) -> engine::Image* {
    engine::GameObject* found = PanelLayout::ObjectAt(frame, path);
    return found ? found->GetComponent<engine::Image>() : nullptr;
  };
  const auto button = [frame](const std::string& path) -> engine::Button* {
    engine::GameObject* found = PanelLayout::ObjectAt(frame, path);
    return found ? found->GetComponent<engine::Button>() : nullptr;
  };
  panel->songPic = image("SongPicture");
  panel->listenIcon = image("PlayListenMusic");
  // The song's preview plays from the panel itself.
  panel->audioSoure = parts.root->AddComponent<engine::AudioSource>();
  panel->songNameText = PanelLayout::TextAt(frame, "SongName");
  panel->artistText = PanelLayout::TextAt(frame, "Artist");
  panel->achieveTitleText = PanelLayout::TextAt(frame, "Achieve/AchieveTitle");
  panel->achieveDescText = PanelLayout::TextAt(frame, "Achieve/AchieveDesc");
  panel->achieveBtn = button("Achieve/AchieveBtnClick");
  panel->achieveCoinIcon = image("Achieve/AchieveBtnClick/icon_coin");
  panel->achieveCoinText = PanelLayout::TextAt(frame, "Achieve/AchieveBtnClick/Text_num");
  panel->completedMark = PanelLayout::ObjectAt(frame, "Achieve/Completed");
  panel->stageText = PanelLayout::TextAt(frame, "Stage");
  // Looks up Grade0, Grade1 and Grade2, the same indexes that ItemRefresh compares with the star
  // count.
  for (size_t i = 0; i < panel->gradeMarks.size(); ++i) panel->gradeMarks[i] = image("Grade" + std::to_string(i));
  panel->playBtn = button("PlayBtnClick");
  parts.root->SetActive(false);
  return parts.root;
}

// Returns the first level of today's song with this difficulty, or null when there is no song or
// no such level.
SongDataPtr ChanllengePanel::Level(const std::string& difficulty) const {
  if (!curSong) return nullptr;
  for (const SongDataPtr& level : ChallengeManager::Instance()->GetLevelListBySongID(curSong->SongID)) {
    if (level->Difficulty == difficulty) return level;
  }
  return nullptr;
}

// Completed mark, coin icon and coin count are put back first, because AchieveRefresh switches
// them to the "all taken" look but has no code to switch them back.
void ChanllengePanel::RefreshUI() {
  PanelTools::SetShown(completedMark.Get(), false);
  if (engine::Image* icon = achieveCoinIcon.Get()) PanelTools::SetShown(icon->gameObject(), true);
  if (engine::Text* coins = achieveCoinText.Get()) PanelTools::SetShown(coins->gameObject(), true);
  curSong = ChallengeManager::Instance()->GetTodaySong();
  SongRefresh();
  AchieveRefresh();
  ItemRefresh();
  // Clears any preview left from an earlier showing, so the icon, the countdown and the picture
  // angle start fresh.
  StopMusic();
}

// The default picture goes in first, so a missing, slow or failed download leaves it on screen and
// not an earlier song's cover.
void ChanllengePanel::SongRefresh() {
  if (engine::Image* pic = songPic.Get()) {
    pic->transform()->SetLocalEulerAngles(glm::vec3(0.0f));
    pic->SetSprite(kDefaultPicture);
  }
  if (curSong) {
    const std::string path = SongItem::CoverFilePath(curSong->SongID);
    if (engine::FileSystem::Exists(path)) {
      // A file already on disk may be deleted if broken; the following refresh then finds no file
      // and downloads it.
      LoadSongPicture(path, true);
    } else {
      DownloadSongPicture(path);
    }
  }
  // An empty daily list leaves the panel with a note instead of a song.
  PanelTools::SetText(songNameText, curSong ? curSong->SongName : "No challenge today");
  PanelTools::SetText(artistText, curSong ? curSong->Artist : "");
  if (engine::Button* play = playBtn.Get()) PanelTools::SetShown(play->gameObject(), curSong != nullptr);
}

// Shows the file as the song picture, or the default one if it is broken. After a download
// deleteBroken is false, so a bad file stays until the next refresh loads it again with true and
// removes it.
void ChanllengePanel::LoadSongPicture(const std::string& path, bool deleteBroken) {
  std::shared_ptr<engine::Sprite> sprite = VorniskTools::FileTool::GetSprite2dFromFile(path);
  std::shared_ptr<engine::Texture> texture = sprite ? sprite->texture : nullptr;
  delectSp = nullptr;
  engine::Image* pic = songPic.Get();
  if (VorniskTools::FileTool::IsBrokenPicture(texture.get())) {
    engine::Log::Warnf(kTag, "broken song picture {}", path);
    // Deleted so that the next opening fetches it again.
    if (deleteBroken) engine::FileSystem::Remove(path);
    if (pic) pic->SetSprite(kDefaultPicture);
    return;
  }
  delectSp = texture;
  if (pic) pic->SetTexture(texture);
}

// Needs a non-null curSong, which SongRefresh checks before calling.
void ChanllengePanel::DownloadSongPicture(const std::string& path) {
  const std::string& url = curSong->ImgUrl;
  // rfind with position 0 is a prefix test. Any address that does not begin with one of these two,
  // an empty one included, is skipped and the default picture stays.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = std::to_string(curSong->SongID);
  unit->downUrl = url;
  unit->savePath = path;
  unit->maxSize = ContentLimits::kMaxPictureFileBytes;
  // The callback holds a Ref and the song's number, not a bare pointer, because the panel may be
  // gone or refreshed by the time the download ends.
  engine::Ref<ChanllengePanel> self(this);
  const int songId = curSong->SongID;
  unit->completeFun += [self, path, songId](DownloadUnit&) {
    ChanllengePanel* panel = self.Get();
    // The panel may show another day's song by now.
    if (panel && panel->curSong && panel->curSong->SongID == songId) panel->LoadSongPicture(path, false);
  };
  DownloadMgr::Instance().DownloadAsync(unit);
}

// Picks the first level in the list whose reward is still untaken. achieveIdx counts from 1 while
// AcieveHaveGet, TakeReward and achieveCoins count from 0: with the Normal reward taken and the
// Endless one open, achieveIdx is 2, the check is AcieveHaveGet(1) and the amount is
// achieveCoins[1], 50 by default.
void ChanllengePanel::AchieveRefresh() {
  ChallengeManager* challenge = ChallengeManager::Instance();
  achieveIdx = 0;
  SongDataPtr shown;
  if (curSong) {
    for (const SongDataPtr& level : challenge->GetLevelListBySongID(curSong->SongID)) {
      if (level->Difficulty == SongDifficulty::Normal && !challenge->AcieveHaveGet(0)) {
        achieveIdx = 1;
      } else if (level->Difficulty == SongDifficulty::Endless && !challenge->AcieveHaveGet(1)) {
        achieveIdx = 2;
      } else {
        continue;
      }
      shown = level;
      break;
    }
  }
  engine::Button* button = achieveBtn.Get();
  auto* look = button ? button->gameObject()->GetComponent<engine::Image>() : nullptr;
  if (achieveIdx == 0) {
    PanelTools::SetText(achieveTitleText, "Achievement(2/2)");
    PanelTools::SetText(achieveDescText, "");
    if (look) look->SetSprite("btn_grey");
    PanelTools::SetShown(completedMark.Get(), true);
    if (engine::Image* icon = achieveCoinIcon.Get()) PanelTools::SetShown(icon->gameObject(), false);
    if (engine::Text* coins = achieveCoinText.Get()) PanelTools::SetShown(coins->gameObject(), false);
    return;
  }
  PanelTools::SetText(achieveTitleText, achieveIdx == 1 ? "Achievement(1/2)" : "Achievement(2/2)");
  PanelTools::SetText(achieveDescText, achieveIdx == 1 ? "Got 3 stars" : "Got 3 crowns");
  PanelTools::SetText(achieveCoinText, std::to_string(achieveCoins[static_cast<size_t>(achieveIdx - 1)]));
  // The colour only hints that the reward is ready. A grey button still reacts to clicks, and
  // TakeReward decides.
  if (look) look->SetSprite(HasThreeStars(shown) ? "btn_orange" : "btn_grey");
}

// Three stars on the normal level switch the whole row to endless: text, crowns in place of stars,
// and a purple play button. PlayBtnClick makes the same test, so change both together.
void ChanllengePanel::ItemRefresh() {
  const SongDataPtr normal = Level(SongDifficulty::Normal);
  const bool endless = HasThreeStars(normal);
  const SongDataPtr shown = endless ? Level(SongDifficulty::Endless) : normal;
  const int stars = shown ? shown->LevelStar : 0;
  PanelTools::SetText(stageText, endless ? "Endless" : "Normal");
  for (int i = 0; i < 3; ++i) {
    engine::Image* mark = gradeMarks[static_cast<size_t>(i)].Get();
    if (!mark) continue;
    if (endless) {
      // With 2 stars, marks 0 and 1 are lit and mark 2 is grey; a missing level counts as 0 and
      // leaves all three grey.
      mark->SetSprite(i < stars ? "icon_crown" : "crown_grey");
    } else {
      mark->SetSprite(i < stars ? "star_gold" : "star_grey");
    }
  }
  if (engine::Button* play = playBtn.Get()) {
    if (auto* look = play->gameObject()->GetComponent<engine::Image>()) look->SetSprite(endless ? "btn_purple" : "btn_orange");
  }
}

// Claims the reward shown. The tip's amount comes from achieveCoins, while TakeReward is given
// just the index, so the two sides have to agree on the amounts.
void ChanllengePanel::AchieveBtnClick() {
  if (achieveIdx == 0) {
    PanelTools::PlaySound(MusicName::btn);
    return;
  }
  const int reward = achieveCoins[static_cast<size_t>(achieveIdx - 1)];
  // Any result but Taken ends here, without sound, tip or redraw.
  if (ChallengeManager::Instance()->TakeReward(achieveIdx - 1) != ChallengeManager::RewardResult::Taken) return;
  PanelTools::PlaySound(MusicName::getgold);
  UIManager::Instance()->ShowTip("Got " + std::to_string(reward) + " coins.", 1.5f);
  // Moves achieveIdx on to the next open reward or to 0, so it has to come after the last use of
  // the old index.
  AchieveRefresh();
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::RefreshCoinLife, this);
}

void ChanllengePanel::PlayBtnClick() {
  const SongDataPtr normal = Level(SongDifficulty::Normal);
  SongDataPtr level = HasThreeStars(normal) ? Level(SongDifficulty::Endless) : normal;
  // A song without an endless level keeps offering its normal one.
  if (!level) level = normal;
  if (!level) return;
  PanelTools::PlaySound(MusicName::btn);
  DownLoadPanel::Show(level);
}

// Works as a toggle. isPlay is set only once a clip is at hand, so a song without one leaves the
// panel idle. Start returns the seconds that Update counts down.
void ChanllengePanel::PlayListenMusic() {
  PanelTools::PlaySound(MusicName::btn);
  if (isPlay) {
    StopMusic();
    return;
  }
  if (!curSong) return;
  std::shared_ptr<engine::AudioClip> clip = SongPreview::Clip(*curSong, kTag);
  if (!clip) return;
  isPlay = true;
  if (engine::Image* icon = listenIcon.Get()) icon->SetSprite("icon_listen_playing");
  listenct = SongPreview::Start(audioSoure.Get(), clip);
}

void ChanllengePanel::StopMusic() {
  // Remembered before isPlay is cleared, since SongPreview::Stop needs to know whether this panel
  // was playing; refreshing and closing also call this method with no preview running.
  const bool wasPlaying = isPlay;
  isPlay = false;
  listenct = 0.0f;
  if (engine::Image* icon = listenIcon.Get()) icon->SetSprite("icon_listen");
  if (engine::Image* pic = songPic.Get()) pic->transform()->SetLocalEulerAngles(glm::vec3(0.0f));
  SongPreview::Stop(audioSoure.Get(), wasPlaying);
}

void ChanllengePanel::Update() {
  if (!isPlay) return;
  // Unscaled time keeps the countdown and the turning independent of the game's time scale. At
  // 0.02 s a frame the picture turns -0.6 degrees, a full turn in 12 seconds.
  const float dt = static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  listenct -= dt;
  if (listenct <= 0.0f) {
    StopMusic();
    return;
  }
  if (engine::Image* pic = songPic.Get()) {
    const glm::vec3 angles = pic->transform()->localEulerAngles();
    pic->transform()->SetLocalEulerAngles({angles.x, angles.y, angles.z + kPreviewTurn * dt});
  }
}

void ChanllengePanel::CloseClick() {
  StopMusic();
  UIManager::Instance()->HidePanel(UIType::CHALLENGE, true);
  EventManager<MainSceneEvent>::PostNotification(MainSceneEvent::DailyRedRefresh, this);
}

// InitData runs after ShowPanel has returned, and the cast gives null if what was shown is not a
// RankPanel.
void ChanllengePanel::BtnRankClick() {
  PanelTools::PlaySound(MusicName::btn);
  if (!curSong) return;
  if (auto* board = dynamic_cast<RankPanel*>(UIManager::Instance()->ShowPanel(UIType::RANK, true))) {
    board->InitData(curSong);
  }
}
