#pragma once
#include <array>
#include <memory>
#include <string>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class AudioSource;
class Button;
class GameObject;
class Image;
class Text;
class Texture;
class Transform;
}  // namespace engine

// The daily challenge: today's song, the achievement waiting with its reward button, the level to
// play (endless once the normal level has three stars) and the way to its leaderboard.
class ChanllengePanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  SongDataPtr curSong;
  // The achievement shown: 1, 2, or 0 when both are taken.
  int achieveIdx = 0;
  std::array<int, 2> achieveCoins{20, 50};

  engine::Ref<engine::Text> songNameText;
  engine::Ref<engine::Text> artistText;
  engine::Ref<engine::Text> achieveTitleText;
  engine::Ref<engine::Text> achieveDescText;
  engine::Ref<engine::Text> achieveCoinText;
  engine::Ref<engine::Image> achieveCoinIcon;
  engine::Ref<engine::GameObject> completedMark;
  engine::Ref<engine::Button> achieveBtn;
  engine::Ref<engine::Text> stageText;
  std::array<engine::Ref<engine::Image>, 3> gradeMarks;
  engine::Ref<engine::Button> playBtn;
  engine::Ref<engine::Image> songPic;
  engine::Ref<engine::Image> listenIcon;
  engine::Ref<engine::AudioSource> audioSoure;
  // The preview: playing, and the seconds left of its clip.
  bool isPlay = false;
  float listenct = 0.0f;
  // The last song picture loaded from a file, kept while shown.
  std::shared_ptr<engine::Texture> delectSp;

  void RefreshUI() override;
  void SongRefresh();
  void AchieveRefresh();
  void ItemRefresh();
  void AchieveBtnClick();
  void PlayBtnClick();
  void PlayListenMusic();
  void StopMusic();
  void CloseClick();
  void BtnRankClick();
  void Update() override;

 private:
  void LoadSongPicture(const std::string& path, bool deleteBroken);
  void DownloadSongPicture(const std::string& path);
  SongDataPtr Level(const std::string& difficulty) const;
};
