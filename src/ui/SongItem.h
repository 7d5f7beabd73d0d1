#pragma once
#include <array>
#include <memory>
#include <string>

#include "content/SongData.h"
#include "content/SongRowOffer.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class AudioSource;
class Button;
class GameObject;
class Image;
class SkeletonAnimation;
class Text;
class Texture;
class Transform;
}  // namespace engine

class MainView;
class SongListView;

// One row of the song list: cover, name, corner badge, favourite toggle, leaderboard button, star
// rating, preview and play buttons, and the difficulty switch with the chosen level's best score
// and difficulty number; a song still to download carries a download mark and its size. A row re-used for another song keeps its audio player and
// drops its preview.
class SongItem : public engine::Component {
 public:
  // The row template: a row of the list's row size with every child the row needs.
  static engine::GameObject* Build(engine::Transform* parent);

  SongDataPtr curSong;
  int idx = 0;
  engine::Ref<SongListView> songView;
  engine::Ref<MainView> mainView;
  engine::Ref<engine::GameObject> songItemNode;
  engine::Ref<engine::GameObject> adItemNode;
  engine::Ref<engine::Image> songPic;
  std::string deSongPic = "cover_default";
  engine::Ref<engine::Text> songNameText;
  engine::Ref<engine::Image> jiaoBiao;
  engine::Ref<engine::Text> jiaoBiaoText;
  std::array<std::string, 2> tipSp{"pill_hot", "pill_new"};
  engine::Ref<engine::Image> favObj;
  std::array<std::string, 2> favSp{"fav_off", "fav_on"};
  engine::Ref<engine::SkeletonAnimation> favSkeleton;
  engine::Ref<engine::Button> favBtn;
  engine::Ref<engine::Button> rankBtn;
  // An own song's row has no leaderboard; it can be removed instead.
  engine::Ref<engine::Button> removeBtn;
  // The level's difficulty number, once it is known.
  engine::Ref<engine::Text> ratingText;
  engine::Ref<engine::Button> btnPlay;
  std::array<std::string, 2> btnTypeSp{"btn_green", "btn_purple"};
  engine::Ref<engine::Image> unlockTypeSp;
  engine::Ref<engine::Text> btnValueText;
  // The mode mark: the lit back of the switch's chosen button.
  engine::Ref<engine::Image> imMode;
  std::array<std::string, 3> modeSp{"pill_normal", "pill_endless", "pill_hard"};
  // The difficulty switch: Normal, Hard and Endless, each shown while the row offers it.
  static inline const std::array<std::string, 3> kSwitchDifficulties{"normal", "hard", "endless"};
  std::array<engine::Ref<engine::Button>, 3> difficultyBtn;
  engine::Ref<engine::Text> bestText;
  engine::Ref<engine::GameObject> downloadMark;
  engine::Ref<engine::Text> downloadSizeText;
  std::array<engine::Ref<engine::Image>, 3> gradeObj;
  // Empty and filled stars, for the normal and for the endless form.
  std::array<std::string, 4> gradeSp{"star_empty", "star_full", "star_endless_empty", "star_endless_full"};
  engine::Ref<engine::Text> textSinger;
  engine::Ref<engine::Button> btnListenPlay;
  engine::Ref<engine::Image> listenBtnSp;
  std::array<std::string, 2> listenSp{"icon_listen", "icon_listen_playing"};
  engine::Ref<engine::AudioSource> audioSoure;
  float listenct = 0.0f;
  bool isPlay = false;
  // The last cover read from a file; released when the next one arrives.
  std::shared_ptr<engine::Texture> delectSp;

  void InitData(const SongDataPtr& data, int index);
  void RefreshData();
  void PlayBtnRefresh();
  void BtnPlayClick();
  void BtnFavClick();
  void BtnRankClick();
  void BtnRemoveClick();
  // The switch's buttons: the pick is kept in the profile while it differs from the row's rule.
  void SelectDifficultyNormal();
  void SelectDifficultyHard();
  void SelectDifficultyEndless();
  void SelectDifficulty(const std::string& difficulty);
  void PlayMusic();
  void StopMusic();

  // What the row offers (SongRowOffer); empty for a promotion entry.
  SongRowOffer Offer() const;
  // The level the play button starts: the one picked on the switch while the row offers it, else
  // the song's normal level, or its endless level once the normal one has three stars.
  SongDataPtr PlayLevel() const;
  // PlayLevel's place on the switch: "normal", "hard" or "endless" (empty for a promotion entry).
  std::string ChosenDifficulty() const;
  // "12.3 MB" style text of a byte count.
  static std::string SizeText(int64_t bytes);
  // The list entry this row shows (songs and promotion entries alike); -1 before the first.
  int rowIndex() const { return rowIndex_; }
  bool ShowsSong(int songId) const;
  // The downloaded cover of a song: P + "/pictures/" + id + ".png".
  static std::string CoverFilePath(int songId);

  void Update() override;
  // Reads the cover file on a later frame; a broken file shows the default cover and, when
  // `deleteBroken`, is deleted so that the next show downloads it again.
  void LoadCoverFile(const std::string& path, bool deleteBroken);

  // Turning speed of a previewing row's cover, degrees per second.
  static constexpr float kCoverTurnSpeed = 30.0f;

 private:
  void LoadCover();
  void RequestCoverDownload(const std::string& path);
  void ShowCoverTexture(const std::shared_ptr<engine::Texture>& texture);
  void ShowDefaultCover();
  void SetStars(int count, bool endless);
  void RefreshSwitch(const SongRowOffer& offer, const SongDataPtr& chosen, const std::string& look);
  void RefreshDownloadMark(const SongData& level);

  void ShowRating();

  int rowIndex_ = -1;
  int ratingGeneration_ = -1;
};
