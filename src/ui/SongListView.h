#pragma once
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "content/SongData.h"
#include "engine/core/Object.h"
#include "ui/LoopScrollContent.h"

class DownloadUnit;
class MainView;
class SongItem;

namespace engine {
class Texture;
}

// The menu's song list: one tab of the catalogue (0 new, 1 all, 2 hot, 3 favourites, 4 the
// player's own songs) in the recycled list, with promotion entries mixed into the All tab.
class SongListView : public LoopScrollContent {
 public:
  enum Tab { kNew = 0, kAll = 1, kHot = 2, kFavourite = 3, kMine = 4 };

  // The entries shown, in order.
  std::vector<SongDataPtr> songList;
  engine::Ref<MainView> mainView;
  // Apps of the cross-promotion list, for tests; negative: ask the promotion manager.
  int promoAppCount = -1;
  // Decoded file covers kept for rows that come back into view.
  static constexpr size_t kFileCoverCacheSize = 24;

  void ReloadData(int indexType) override;
  void SetItemData(engine::GameObject* row, int index) override;
  void StopAllItemListen();
  void RefreshItems();
  void MoveAnimation();

  // Promotion entries at 2, then at every multiple of 16 from 16 on while inside the list.
  static void InsertPromotions(std::vector<SongDataPtr>& list, int promoAppCount);
  // Each song of `levels` once, at the place of its first level there, as its first (normal)
  // level: the New and Hot marks sit on levels, and a song may carry them on several.
  static std::vector<SongDataPtr> OncePerSong(const std::vector<SongDataPtr>& levels);
  // The All tab gets promotion entries only when the promotion list holds an app.
  int PromotionAppCount() const;

  // For scripts and tests: scrolls entry `index` into view (rows follow, and rows still sliding in
  // stand in their place at once), and the active row that shows entry `index`, or null.
  void ScrollToRow(int index);
  SongItem* ItemForRow(int index) const;
  std::vector<SongItem*> ActiveItems() const;

  // Covers of the rows.
  static bool BuiltInCoverExists(int songId);
  bool HasBuiltInCover(int songId);
  std::shared_ptr<engine::Texture> FileCover(int songId);
  void KeepFileCover(int songId, std::shared_ptr<engine::Texture> texture);
  // False when a download of this cover is already on its way.
  bool MarkCoverRequested(int songId);
  void TrackCoverDownload(int songId, std::shared_ptr<DownloadUnit> unit);
  void CoverRequestDone(int songId);

  // The download queue's per-frame step while the list is shown (covers arrive meanwhile).
  void Update() override;
  void OnDestroy() override;

 private:
  std::map<int, bool> builtInCovers_;
  std::list<std::pair<int, std::shared_ptr<engine::Texture>>> fileCovers_;  // most recent first
  std::map<int, std::shared_ptr<DownloadUnit>> coverDownloads_;
};
