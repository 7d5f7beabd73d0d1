/*
 * Fills the recycled song list with one tab's entries and looks after the covers its rows show.
 * ReloadData picks the entries, silences the rows, has the base class lay them out and then slides
 * them in; SetItemData hands a row its entry. Rows live in the pool ListItmes, so a search for a
 * shown row skips inactive ones. Cover state sits here because rows change songs as they are
 * re-used; Update drives the running downloads and OnDestroy drops them.
 */
#include "ui/SongListView.h"

#include <algorithm>
#include <set>

#include "content/DataManager.h"
#include "content/DownloadMgr.h"
#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"
#include "engine/tween/Tween.h"
#include "platform/PromoManager.h"
#include "ui/MainView.h"
#include "ui/SongItem.h"

namespace {
constexpr float kEntryOffsetX = 720.0f;
constexpr float kEntrySeconds = 0.4f;
constexpr float kEntryStagger = 0.1f;
constexpr int kFirstPromotion = 2;
constexpr int kPromotionStride = 16;

SongDataPtr PromotionEntry() {
  auto entry = std::make_shared<SongData>();
  entry->isAd = true;
  entry->Speed = 1.0f;
  return entry;
}
}  // namespace

// With 40 songs the first entry goes in at 2 and the list grows to 41; further ones go in at 16
// and 32, giving 43, and 48 is past the end. The size is read anew on each pass, so entries
// already added count towards the positions.
void SongListView::InsertPromotions(std::vector<SongDataPtr>& list, int promoAppCount) {
  if (promoAppCount <= 0 || list.empty()) return;
  list.insert(list.begin() + std::min<size_t>(kFirstPromotion, list.size()), PromotionEntry());
  for (size_t i = 0; i < list.size(); ++i) {
    if (i >= 3 && i % kPromotionStride == 0) {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), PromotionEntry());
      ++i;
    }
  }
}

std::vector<SongDataPtr> SongListView::OncePerSong(const std::vector<SongDataPtr>& levels) {
  DataManager* data = DataManager::Instance();
  std::vector<SongDataPtr> songs;
  std::set<int> taken;
  for (const SongDataPtr& level : levels) {
    // insert reports false for an id already taken, so levels of songs 7, 9, 7 give 7, 9.
    if (!level || !taken.insert(level->SongID).second) continue;
    const std::vector<SongDataPtr>& ofSong = data->GetLevelListBySongID(level->SongID);
    songs.push_back(ofSong.empty() ? level : ofSong.front());
  }
  return songs;
}

int SongListView::PromotionAppCount() const {
  if (promoAppCount >= 0) return promoAppCount;
  VorniskTools::PromoManager* promo = VorniskTools::PromoManager::GetInstance();
  return promo ? static_cast<int>(promo->appList.size()) : 0;
}

void SongListView::ReloadData(int indexType) {
  DataManager* data = DataManager::Instance();
  switch (indexType) {
    case kNew:
      songList = OncePerSong(data->GetNewSongList());
      break;
    case kHot:
      songList = OncePerSong(data->GetHotSongList());
      break;
    case kFavourite:
      songList = data->GetFavoriteSongList();
      break;
    case kMine:
      songList = data->GetMySongList();
      break;
    default:
      songList = data->GetAllSongList();
      // songList is the view's own vector, so promotion entries stay out of the data manager's
      // list.
      InsertPromotions(songList, PromotionAppCount());
      break;
  }
  StopAllItemListen();
  listCount = static_cast<int>(songList.size());
  InitView();
  MoveAnimation();
}

void SongListView::SetItemData(engine::GameObject* row, int index) {
  if (songList.empty() || index < 0 || index >= static_cast<int>(songList.size())) return;
  SongItem* item = row->GetComponent<SongItem>();
  if (!item) return;
  item->songView = this;
  item->mainView = mainView;
  item->InitData(songList[static_cast<size_t>(index)], index);
}

std::vector<SongItem*> SongListView::ActiveItems() const {
  std::vector<SongItem*> items;
  for (const auto& ref : ListItmes) {
    engine::GameObject* row = ref.Get();
    if (!row || !row->activeSelf()) continue;
    if (SongItem* item = row->GetComponent<SongItem>()) items.push_back(item);
  }
  return items;
}

void SongListView::StopAllItemListen() {
  for (const auto& ref : ListItmes) {
    engine::GameObject* row = ref.Get();
    // Hidden pooled rows are stopped too, not just the active ones.
    if (SongItem* item = row ? row->GetComponent<SongItem>() : nullptr) item->StopMusic();
  }
}

void SongListView::RefreshItems() {
  for (SongItem* item : ActiveItems()) item->PlayBtnRefresh();
}

void SongListView::MoveAnimation() {
  // Recycling can leave the pool out of list order; sorting by idx makes the staggered delays run
  // down the list.
  std::stable_sort(ListItmes.begin(), ListItmes.end(), [](const auto& a, const auto& b) {
    SongItem* ia = a.Get() ? a.Get()->template GetComponent<SongItem>() : nullptr;
    SongItem* ib = b.Get() ? b.Get()->template GetComponent<SongItem>() : nullptr;
    return (ia ? ia->idx : 0) < (ib ? ib->idx : 0);
  });
  int i = 0;
  for (const auto& ref : ListItmes) {
    engine::GameObject* row = ref.Get();
    if (!row) continue;
    engine::Transform& t = row->transform();
    // A slide left over from an earlier reload would compete with the new one for x.
    engine::Tween::KillTarget(&t);
    const glm::vec3 p = t.localPosition();
    t.SetLocalPosition({kEntryOffsetX, p.y, p.z});
    // The fifth row waits 0.4 s and arrives at 0.8 s. Only x is animated to a new value, so the
    // row keeps its y from the layout.
    engine::Tween::LocalMoveX(&t, 0.0f, kEntrySeconds).SetEase(engine::Ease::OutBack).SetDelay(kEntryStagger * i);
    ++i;
  }
}

void SongListView::ScrollToRow(int index) {
  ScrollToIndex(index);
  // A script presses at once: rows still sliding in are put in their place.
  for (SongItem* item : ActiveItems()) engine::Tween::KillTarget(item->transform(), true);
}

SongItem* SongListView::ItemForRow(int index) const {
  for (SongItem* item : ActiveItems()) {
    if (item->rowIndex() == index) return item;
  }
  return nullptr;
}

bool SongListView::BuiltInCoverExists(int songId) {
  return engine::Resources::Resolve("Pictures/" + std::to_string(songId), {".png", ".jpg", ".jpeg"}).has_value();
}

bool SongListView::HasBuiltInCover(int songId) {
  auto it = builtInCovers_.find(songId);
  // Misses are stored as well, so a song's files are looked up once per view.
  if (it == builtInCovers_.end()) it = builtInCovers_.emplace(songId, BuiltInCoverExists(songId)).first;
  return it->second;
}

std::shared_ptr<engine::Texture> SongListView::FileCover(int songId) {
  for (auto it = fileCovers_.begin(); it != fileCovers_.end(); ++it) {
    if (it->first != songId) continue;
    // Moving the node to the front makes this cover the last in line for eviction.
    fileCovers_.splice(fileCovers_.begin(), fileCovers_, it);
    return fileCovers_.front().second;
  }
  return nullptr;
}

void SongListView::KeepFileCover(int songId, std::shared_ptr<engine::Texture> texture) {
  // Dropping an older entry first keeps each id in the list once. A 25th cover then pushes out the
  // least recently used one; a row that shares that texture still keeps it alive.
  std::erase_if(fileCovers_, [songId](const auto& entry) { return entry.first == songId; });
  fileCovers_.emplace_front(songId, std::move(texture));
  if (fileCovers_.size() > kFileCoverCacheSize) fileCovers_.pop_back();
}

// A check that records nothing: an id counts as on its way from TrackCoverDownload until
// CoverRequestDone.
bool SongListView::MarkCoverRequested(int songId) { return !coverDownloads_.count(songId); }

void SongListView::TrackCoverDownload(int songId, std::shared_ptr<DownloadUnit> unit) {
  coverDownloads_[songId] = std::move(unit);
}

void SongListView::CoverRequestDone(int songId) { coverDownloads_.erase(songId); }

void SongListView::Update() {
  if (!coverDownloads_.empty()) DownloadMgr::Instance().Update();
}

void SongListView::OnDestroy() {
  for (auto& [id, unit] : coverDownloads_) DownloadMgr::Instance().DeleteDownload(unit);
  coverDownloads_.clear();
}
