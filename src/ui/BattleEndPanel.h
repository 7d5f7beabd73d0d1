#pragma once
#include <array>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "meta/BattleUserData.h"
#include "ui/UIBase.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

// The end screen of an online run: the opponents still in the race score on every 1.5 s until
// none is left, then places and coins are given and a rematch can be asked for within 6 s.
class BattleEndPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  static constexpr float kScoreStep = 1.5f;
  static constexpr float kRematchTime = 6.0f;
  static constexpr int kFirstCoins = 50;
  static constexpr int kSecondCoins = 25;

  std::vector<BattleUserDataPtr> userList;
  BattleUserDataPtr myUserData;
  float upScoreTime = 0.0f;
  float textTime = 0.0f;
  float againTime = kRematchTime;
  SongDataPtr curSong;
  bool isSettlement = false;
  bool isTimeEnd = false;

  struct Row {
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::Image> bg;
    engine::Ref<engine::Image> avatar;
    engine::Ref<engine::Text> name;
    engine::Ref<engine::Text> score;
    engine::Ref<engine::GameObject> badge;
    engine::Ref<engine::Text> place;
    engine::Ref<engine::GameObject> chat;
  };
  std::array<Row, 4> rows;
  engine::Ref<engine::Text> songNameText;
  engine::Ref<engine::Image> songIcon;
  engine::Ref<engine::Text> updatingText;
  engine::Ref<engine::Text> againTip;
  engine::Ref<engine::Button> againBtn;

  void RefreshUI() override;
  void Update() override;
  void AgainClick();
  void MatchClick();
  void CloseClick();
  void GoToMain();
  void SortUsers();
  void SetPersonData();
  void ShowChat();
  bool IsGameEnd() const;
  void AutoAddScore();
  void AutoAgain(int idx);
  void GameSettlement();
  void AutoAgainPlay();

 private:
  // Online: the server gives the standing and decides the rematch.
  void UpdateOnline(float dt);
  void SettleOnline();
  void SortOnline();
  void ShowBadges(bool shown);
  void SetAgainButton(bool enabled);
  void ShowSongName();
  // The level's total Perfect score: the most an opponent can reach.
  static int TotalScore();
  bool online_ = false;
  // The server's match when the panel opened: a later one is the rematch.
  uint64_t matchSerial_ = 0;
  // Asked before the standing came: sent once the rematch is open.
  bool againPending_ = false;
};
