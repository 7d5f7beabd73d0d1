#pragma once
#include <string>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "meta/RankData.h"
#include "ui/UIBase.h"

class RankListView;

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

// The leaderboard of one song: the board in a recycled list, the player's own row (signed in) or
// the sign-in offer, and arrows that step through the song's levels.
class RankPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  SongDataPtr curSong;
  int curRankType = 0;
  // The player's entry, kept between openings.
  RankDataPtr myData = std::make_shared<RankData>();
  // The place the player's own row shows: 1-based, 0 for "99+".
  int shownPlace = 0;

  engine::Ref<RankListView> listView;
  engine::Ref<engine::Text> songNameText;
  engine::Ref<engine::Image> musicIcon;
  engine::Ref<engine::Text> levelText;
  engine::Ref<engine::Button> leftBtn;
  engine::Ref<engine::Button> rightBtn;
  // The player's own row and the sign-in offer take the same place.
  engine::Ref<engine::GameObject> myRankArea;
  engine::Ref<engine::GameObject> loginOffer;
  engine::Ref<engine::Image> myMedal;
  engine::Ref<engine::Text> myPlaceText;
  engine::Ref<engine::Image> myAvatar;
  engine::Ref<engine::Text> myNameText;
  engine::Ref<engine::Text> myScoreText;

  void InitData(const SongDataPtr& data);
  // Shows curSong's own board (diff, its difficulty, no longer picks the range).
  void ShowRankList(const std::string& diff);
  void RefreshMyRank();
  // 0 left, 1 right.
  void NextRankClick(int type);
  void FacebookTouch();
  void RefreshFbLogin();
  void CloseClick();

  // The index of the level switcher position t shows among n levels: the last two swapped.
  static int LevelIndexAt(int t, int n);
  // The switcher position that shows level index among n levels.
  static int PositionOf(int index, int n);

 private:
  std::vector<SongDataPtr> Levels() const;
  void ShowPosition(const std::vector<SongDataPtr>& levels);
  void SetArrows(bool left, bool right);
};
