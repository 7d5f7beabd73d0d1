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
#include "ui/SongPreview.h"

namespace {
constexpr const char* kTag = "Challenge";
// Degrees per second the song picture turns while the preview plays.
constexpr float kPreviewTurn = -30.0f;
constexpr const char* kDefaultPicture = "ui_disc";
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);

bool HasThreeStars(const SongDataPtr& level) { return level && level->LevelStar >= 3; }
}  // namespace

engine::GameObject* ChanllengePanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<ChanllengePanel>("ChallengePanel", parent, {640.0f, 900.0f});
  ChanllengePanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;
  UiFactory::Label("Title", frame, {0.0f, 400.0f}, {500.0f, 60.0f}, "Daily Challenge", 42)
      ->SetFontStyle(engine::FontStyle::Bold);
  panel->songPic = UiFactory::Picture("SongPicture", frame, {0.0f, 230.0f}, {220.0f, 220.0f}, "ui_disc");
  engine::Button* listen = UiFactory::HandlerButton("PlayListenMusic", frame, {0.0f, 230.0f}, {90.0f, 90.0f},
                                                    "icon_listen", "", 0, [panel] { panel->PlayListenMusic(); });
  panel->listenIcon = listen->gameObject()->GetComponent<engine::Image>();
  panel->audioSoure = parts.root->AddComponent<engine::AudioSource>();
  panel->songNameText = UiFactory::Label("SongName", frame, {0.0f, 90.0f}, {560.0f, 50.0f}, "", 36);
  panel->artistText = UiFactory::Label("Artist", frame, {0.0f, 45.0f}, {560.0f, 40.0f}, "", 26,
                                       glm::vec4(0.8f, 0.85f, 1.0f, 1.0f));

  engine::GameObject* achieve = UiFactory::Node("Achieve", frame, {0.0f, -60.0f}, {560.0f, 130.0f});
  UiFactory::Picture("Bg", achieve, {0.0f, 0.0f}, {560.0f, 128.0f}, "ui_row_light");
  panel->achieveTitleText = UiFactory::Label("AchieveTitle", achieve, {-90.0f, 25.0f}, {340.0f, 44.0f}, "", 30, kGold,
                                             engine::TextAnchor::MiddleLeft);
  panel->achieveDescText = UiFactory::Label("AchieveDesc", achieve, {-90.0f, -25.0f}, {340.0f, 40.0f}, "", 26,
                                            glm::vec4(1.0f), engine::TextAnchor::MiddleLeft);
  panel->achieveBtn = UiFactory::HandlerButton("AchieveBtnClick", achieve, {185.0f, 0.0f}, {160.0f, 90.0f},
                                               "btn_grey", "", 0, [panel] { panel->AchieveBtnClick(); });
  engine::GameObject* rewardButton = panel->achieveBtn.Get()->gameObject();
  panel->achieveCoinIcon = UiFactory::Picture("icon_coin", rewardButton, {-40.0f, 0.0f}, {44.0f, 44.0f}, "ui_coin");
  panel->achieveCoinText = UiFactory::Label("Text_num", rewardButton, {20.0f, 0.0f}, {80.0f, 50.0f}, "", 30);
  panel->completedMark =
      UiFactory::Label("Completed", achieve, {185.0f, 0.0f}, {160.0f, 50.0f}, "Completed", 28, kGold)->gameObject();

  panel->stageText = UiFactory::Label("Stage", frame, {0.0f, -175.0f}, {300.0f, 50.0f}, "Normal", 34);
  for (int i = 0; i < 3; ++i) {
    panel->gradeMarks[static_cast<size_t>(i)] = UiFactory::Picture(
        "Grade" + std::to_string(i), frame, {-70.0f + 70.0f * static_cast<float>(i), -235.0f}, {56.0f, 56.0f},
        "star_grey");
  }
  panel->playBtn = UiFactory::HandlerButton("PlayBtnClick", frame, {0.0f, -340.0f}, {300.0f, 96.0f}, "btn_orange",
                                            "Play", 38, [panel] { panel->PlayBtnClick(); });
  UiFactory::HandlerButton("BtnRankClick", frame, {240.0f, -340.0f}, {90.0f, 90.0f}, "icon_rank", "", 0,
                           [panel] { panel->BtnRankClick(); });
  UiFactory::HandlerButton("CloseClick", frame, {280.0f, 410.0f}, {70.0f, 70.0f}, "icon_close", "", 0,
                           [panel] { panel->CloseClick(); });
  parts.root->SetActive(false);
  return parts.root;
}

SongDataPtr ChanllengePanel::Level(const std::string& difficulty) const {
  if (!curSong) return nullptr;
  for (const SongDataPtr& level : ChallengeManager::Instance()->GetLevelListBySongID(curSong->SongID)) {
    if (level->Difficulty == difficulty) return level;
  }
  return nullptr;
}

void ChanllengePanel::RefreshUI() {
  PanelTools::SetShown(completedMark.Get(), false);
  if (engine::Image* icon = achieveCoinIcon.Get()) PanelTools::SetShown(icon->gameObject(), true);
  if (engine::Text* coins = achieveCoinText.Get()) PanelTools::SetShown(coins->gameObject(), true);
  curSong = ChallengeManager::Instance()->GetTodaySong();
  SongRefresh();
  AchieveRefresh();
  ItemRefresh();
  StopMusic();
}

void ChanllengePanel::SongRefresh() {
  if (engine::Image* pic = songPic.Get()) {
    pic->transform()->SetLocalEulerAngles(glm::vec3(0.0f));
    pic->SetSprite(kDefaultPicture);
  }
  if (curSong) {
    const std::string path = SongItem::CoverFilePath(curSong->SongID);
    if (engine::FileSystem::Exists(path)) {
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

void ChanllengePanel::DownloadSongPicture(const std::string& path) {
  const std::string& url = curSong->ImgUrl;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = std::to_string(curSong->SongID);
  unit->downUrl = url;
  unit->savePath = path;
  unit->maxSize = ContentLimits::kMaxPictureFileBytes;
  engine::Ref<ChanllengePanel> self(this);
  const int songId = curSong->SongID;
  unit->completeFun += [self, path, songId](DownloadUnit&) {
    ChanllengePanel* panel = self.Get();
    // The panel may show another day's song by now.
    if (panel && panel->curSong && panel->curSong->SongID == songId) panel->LoadSongPicture(path, false);
  };
  DownloadMgr::Instance().DownloadAsync(unit);
}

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
  if (look) look->SetSprite(HasThreeStars(shown) ? "btn_orange" : "btn_grey");
}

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
      mark->SetSprite(i < stars ? "icon_crown" : "crown_grey");
    } else {
      mark->SetSprite(i < stars ? "star_gold" : "star_grey");
    }
  }
  if (engine::Button* play = playBtn.Get()) {
    if (auto* look = play->gameObject()->GetComponent<engine::Image>()) look->SetSprite(endless ? "btn_purple" : "btn_orange");
  }
}

void ChanllengePanel::AchieveBtnClick() {
  if (achieveIdx == 0) {
    PanelTools::PlaySound(MusicName::btn);
    return;
  }
  const int reward = achieveCoins[static_cast<size_t>(achieveIdx - 1)];
  if (ChallengeManager::Instance()->TakeReward(achieveIdx - 1) != ChallengeManager::RewardResult::Taken) return;
  PanelTools::PlaySound(MusicName::getgold);
  UIManager::Instance()->ShowTip("Got " + std::to_string(reward) + " coins.", 1.5f);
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
  const bool wasPlaying = isPlay;
  isPlay = false;
  listenct = 0.0f;
  if (engine::Image* icon = listenIcon.Get()) icon->SetSprite("icon_listen");
  if (engine::Image* pic = songPic.Get()) pic->transform()->SetLocalEulerAngles(glm::vec3(0.0f));
  SongPreview::Stop(audioSoure.Get(), wasPlaying);
}

void ChanllengePanel::Update() {
  if (!isPlay) return;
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

void ChanllengePanel::BtnRankClick() {
  PanelTools::PlaySound(MusicName::btn);
  if (!curSong) return;
  if (auto* board = dynamic_cast<RankPanel*>(UIManager::Instance()->ShowPanel(UIType::RANK, true))) {
    board->InitData(curSong);
  }
}
