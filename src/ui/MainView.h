#pragma once
#include <array>
#include <memory>
#include <string>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "ui/UIBase.h"
#include "ui/UIType.h"

namespace engine {
class AudioSource;
class Button;
class GameObject;
class Image;
class Text;
class Texture;
class Transform;
}  // namespace engine

class SongListView;

// The main menu (the MAIN panel): coins and stars, the next-song card with its play and preview
// buttons, the four song tabs in the recycled list, and the buttons to the other screens.
class MainView : public UIBase {
 public:
  // The prefab "UIPanel/MainView".
  static engine::GameObject* Build(engine::Transform* parent);

  // Tab shown: 0 New, 1 All, 2 Hot, 3 Favourite, 4 My songs.
  int curSongType = 1;
  bool isInit = false;
  SongDataPtr nextSongData;
  bool isPlay = false;
  float listenct = 0.0f;
  engine::Ref<engine::AudioSource> audioSoure;
  engine::Ref<engine::Image> curSongPic;
  std::string deSongPic = "cover_default";
  engine::Ref<engine::Text> curSongNameText;
  engine::Ref<engine::Button> btnListenPlay;
  engine::Ref<engine::Image> listenBtnSp;
  std::array<std::string, 2> listenSp{"icon_listen", "icon_listen_playing"};
  engine::Ref<engine::Text> coinText;
  engine::Ref<engine::Text> starText;
  engine::Ref<engine::Text> videoAddCoinText;
  // The tab buttons; each one's "On" image shows only on the current tab.
  std::array<engine::Ref<engine::Button>, 5> songListBtn;
  // Shown on the My songs tab only: the way to add one, and what to do while there is none.
  engine::Ref<engine::GameObject> addSongBtn;
  engine::Ref<engine::GameObject> mySongsHint;
  engine::Ref<engine::GameObject> newSP;
  engine::Ref<engine::GameObject> taskRedSP;
  engine::Ref<engine::GameObject> dailyRedSP;
  engine::Ref<engine::GameObject> shopRedSP;
  engine::Ref<engine::GameObject> moreGameRed;
  engine::Ref<engine::Button> onlineBtn;
  engine::Ref<engine::Image> onlineBtnIcon;
  // Battle button looks: unlocked, locked, then the same two for its inner image.
  std::array<std::string, 4> onlineBtnSp{"btn_red", "btn_grey", "icon_battle", "icon_lock"};
  engine::Ref<engine::Image> avatar;
  engine::Ref<SongListView> songListView;
  engine::Ref<engine::GameObject> scrollView;
  engine::Ref<engine::GameObject> buttom;
  std::shared_ptr<engine::Texture> delectSp;

  void Update() override;
  void OnHide(bool animation) override;
  void RefreshUI() override;

  void RefreshView();
  void RefreshDataText();
  void RefreshNextSong();
  void RefreshMoreGameRed();
  // The signed-in player's picture, else the default one.
  void ShowAvatar();
  void ShowSongList(int index);
  void RefreshListBtn();
  void PlayMusic();
  void StopMusic();

  void PlayGameBtnClick();
  void NewSongBtnClick();
  void AllSongBtnClick();
  void HotSongBtnClick();
  void FavSongBtnClick();
  void MySongBtnClick();
  void AddSongBtnClick();
  // The My songs tab, reloaded (a song was added or removed).
  void ShowMySongs();
  void AvatarBtnClick();
  void CoinBtnClick();
  void MoreGameBtnClick();
  void SetBtnClick();
  void CoinVideoBtnClick();
  void ShopBtnClick();
  void TaskBtnClick();
  void BattleBtnClick();
  void DailySongBtnClick();

  // Hands a level to the download panel, which fetches what is missing and starts the run.
  static void OpenDownload(const SongDataPtr& level);
  // Shows a panel that a later part of the game provides; until its template exists, a tip says so.
  static bool ShowLaterPanel(UIType type, bool animation = true);
  static inline const std::string kComingSoon = "Coming soon";
  // The card picture's turning speed, degrees per second.
  static constexpr float kCardTurnSpeed = 10.0f;

 private:
  void FirstShow();
  void ShowTab(int index);
  void LayOutMySongs();
  void TakeDroppedFiles();
  // A song list that arrived after the catalogue was read replaces it, with the rows, the card
  // and the new-songs dot; not while a panel holds a level of the old catalogue (one being
  // prepared or played).
  void TakeNewerSongList();
  bool NewSongDotShown() const;
  void RegisterEvents();
};
