#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "meta/BattleUserData.h"
#include "ui/UIBase.h"

namespace engine {
class GameObject;
class Image;
class SkeletonAnimation;
class Text;
class Transform;
}  // namespace engine

// The match screen of the battle: the four players appear one by one as if found, then a song is
// drawn, announced, and handed to the download panel, which starts the run.
class MatchPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  // Seconds the song's name shows before the run starts.
  static constexpr double kPlayDelay = 1.5;

  float matchTime = 0.0f;
  // When the last opponent is found: a random 5 to 10 s.
  float matchSucesTime = 0.0f;
  bool isSelectSong = false;
  int aimLoopNum = 0;
  std::vector<BattleUserDataPtr> userList;
  SongDataPtr curSong;

  struct Row {
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::Image> avatar;
    engine::Ref<engine::Text> name;
    engine::Ref<engine::Text> winRate;
  };
  std::array<Row, 4> rows;
  engine::Ref<engine::GameObject> searchAnim;
  engine::Ref<engine::Text> timeText;
  engine::Ref<engine::Text> songNameText;
  engine::Ref<engine::SkeletonAnimation> songAnim;

  void RefreshUI() override;
  void SetPersonData();
  void MatchAction();
  void RefreshAvatar(int idx);
  void SelectSong();
  void ShowSongName();
  void PlayGame();
  void Update() override;

 private:
  void OnSongAnimComplete(const std::string& animation);
  // Online: the server's players and song, or the device's battle when the server is not there.
  void UpdateOnline();
  void ShowServerMatch();
  void AnnounceSong();
  bool online_ = false;
  uint64_t shownMatch_ = 0;
  // Drops the delayed steps of an earlier opening.
  uint64_t opening_ = 0;
};
