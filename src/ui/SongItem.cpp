/*
 * Builds and runs one row of the song list, which shows either a song or, in its place, a
 * promotion. InitData fills the row and can be called again with another entry, so whatever the
 * former song left behind is reset there or in RefreshData. Everything that depends on the
 * difficulty is worked out afresh from the song's levels and the player's saved pick, and
 * PlayBtnRefresh redraws it. Covers may arrive on a later frame or after a download, so those
 * callbacks check which song the row shows before touching it. Update counts down the preview,
 * turns the cover and picks up late ratings.
 */
#include "ui/SongItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/ContentLimits.h"
#include "content/DataManager.h"
#include "content/DownloadMgr.h"
#include "ui/RankPanel.h"
#include "gameplay/LevelRatingCache.h"
#include "ui/PanelTools.h"
#include "ui/RemoveSongPanel.h"
#include "ui/UIManager.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "content/FileTool.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/app/Engine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/AdItem.h"
#include "player/PlayerLocalData.h"
#include "base/Analytics.h"
#include "ui/MainView.h"
#include "ui/SongListView.h"
#include "base/UiFactory.h"
#include "ui/SongPreview.h"

namespace {
constexpr const char* kTag = "UI";
// Both the length given to the animation and the divisor in PoseFavBurst, so the burst reaches its
// end pose just as the animation runs out.
constexpr float kFavAnimSeconds = 0.6f;
// The switch and the line under it, in row units from the row's centre.
// Level with the row's other buttons, so that the focus ring steps along a row and down a column.
constexpr float kSwitchY = 0.0f;
// The mode mark has the size of one button, so it fits whichever button it is moved behind.
constexpr float kSwitchWidth = 90.0f;
constexpr float kSwitchHeight = 34.0f;
// Button centres in the order normal, hard, endless. They lie 94 apart, which leaves a gap of 4
// between buttons 90 wide.
constexpr float kSwitchX[3] = {-152.0f, -58.0f, 36.0f};
constexpr int kSwitchFont = 18;
// The stars, the best score and the rating share this line.
constexpr float kInfoY = -40.0f;
// The play icon moves up to make room for the download size.
constexpr float kPlayIconY = 0.0f;
constexpr float kPlayIconWithSizeY = 10.0f;

// The favourite burst: a heart that swells and fades over the one-shot animation.
std::shared_ptr<const engine::SkeletonData> FavSkeletonData() {
  // Created on the first call and then shared by every row, since the burst is the same for all of
  // them.
  static const auto data = [] {
    auto d = std::make_shared<engine::SkeletonData>();
    d->animations.push_back({"animation", kFavAnimSeconds});
    return d;
  }();
  return data;
}

// Turns the track time into a scale and an alpha. At 0.3 s t is 0.5, giving scale 1.6 and half the
// alpha; at 0.6 s it is 1, giving 2.2 and an invisible heart. Without a running track t is also 1,
// so an idle burst stays invisible.
void PoseFavBurst(engine::SkeletonAnimation& skeleton) {
  engine::GameObject* object = skeleton.gameObject();
  engine::TrackEntry* entry = skeleton.GetCurrent(0);
  const float t = entry ? std::clamp(entry->trackTime / kFavAnimSeconds, 0.0f, 1.0f) : 1.0f;
  object->transform().SetLocalScale(glm::vec3(1.0f + t * 1.2f));
  if (auto* image = object->GetComponent<engine::Image>()) {
    // The fade starts from the skeleton's colour and not from the image's, which already carries
    // the fade of the frame before; multiplying that again would darken the heart too fast.
    glm::vec4 c = skeleton.color();
    c.a *= 1.0f - t;
    image->SetColor(c);
  }
}
}  // namespace

// Creates the row with two bodies under one root, the song's and the promotion's, of which
// InitData shows one at a time. Parts that depend on the song start hidden or with placeholder
// sprites and text until InitData runs.
engine::GameObject* SongItem::Build(engine::Transform* parent) {
  const glm::vec2 size(680.0f, 132.0f);
  engine::GameObject* root = UiFactory::Node("SongItem", parent ? parent->gameObject() : nullptr, {0.0f, 0.0f}, size);
  // Added before the children, because their sprite names are read from the component's fields.
  auto* item = root->AddComponent<SongItem>();
  item->audioSoure = root->AddComponent<engine::AudioSource>();

  engine::GameObject* body = UiFactory::Stretch("SongItemNode", root);
  item->songItemNode = body;
  UiFactory::Picture("Bg", body, {0.0f, 0.0f}, {670.0f, 120.0f}, "ui_row");
  item->songPic = UiFactory::Picture("SongPic", body, {-272.0f, 0.0f}, {100.0f, 100.0f}, item->deSongPic);
  engine::Image* badge = UiFactory::Picture("JiaoBiao", body, {-298.0f, 42.0f}, {62.0f, 26.0f}, item->tipSp[0]);
  item->jiaoBiao = badge;
  item->jiaoBiaoText = UiFactory::Label("Text", badge->gameObject(), {0.0f, 0.0f}, {62.0f, 26.0f}, "HOT", 16);
  badge->gameObject()->SetActive(false);

  // The click handlers keep a Ref and look the row up at each click, so a click that no longer
  // finds its row does nothing.
  engine::Ref<SongItem> self(item);
  const auto call = [self](void (SongItem::*handler)()) {
    return [self, handler] {
      if (SongItem* row = self.Get()) (row->*handler)();
    };
  };
  // The preview button sits on the cover, its icon shows idle or playing.
  engine::Button* listen = UiFactory::HandlerButton("PlayMusic", body, {-272.0f, 0.0f}, {56.0f, 56.0f}, "ui_disc_hole", "", 0,
                                                    call(&SongItem::PlayMusic));
  item->btnListenPlay = listen;
  item->listenBtnSp = UiFactory::Picture("icon", listen->gameObject(), {0.0f, 0.0f}, {34.0f, 34.0f}, item->listenSp[0]);

  engine::Text* name = UiFactory::Label("SongName", body, {-48.0f, 36.0f}, {300.0f, 40.0f}, "", 30, glm::vec4(1.0f),
                                        engine::TextAnchor::MiddleLeft);
  name->SetFontStyle(engine::FontStyle::Bold);
  item->songNameText = name;
  item->textSinger = UiFactory::Label("TextSinger", body, {-48.0f, -4.0f}, {300.0f, 28.0f}, "", 20,
                                      glm::vec4(0.8f, 0.8f, 0.9f, 1.0f), engine::TextAnchor::MiddleLeft);
  item->textSinger.Get()->gameObject()->SetActive(false);

  // The difficulty switch under the name; the mode mark lights the chosen button from behind.
  engine::GameObject* switchNode = UiFactory::Node("Difficulty", body, {0.0f, kSwitchY}, {kSwitchWidth * 3.0f, kSwitchHeight});
  engine::Image* mode = UiFactory::Picture("ImMode", switchNode, {kSwitchX[0], 0.0f}, {kSwitchWidth, kSwitchHeight}, item->modeSp[0]);
  // The mark covers the same area as a button, so it must not take the touches meant for the
  // switch.
  mode->SetRaycastTarget(false);
  item->imMode = mode;
  // These arrays, kSwitchX and difficultyBtn share one index, and RefreshSwitch pairs the same
  // index with kSwitchDifficulties. Changing the order in one place means changing it in all of
  // them.
  void (SongItem::*switchCalls[3])() = {&SongItem::SelectDifficultyNormal, &SongItem::SelectDifficultyHard,
                                        &SongItem::SelectDifficultyEndless};
  const char* switchHandlers[3] = {"SelectDifficultyNormal", "SelectDifficultyHard", "SelectDifficultyEndless"};
  const char* switchLabels[3] = {"NORMAL", "HARD", "ENDLESS"};
  for (size_t i = 0; i < 3; ++i) {
    item->difficultyBtn[i] = UiFactory::HandlerButton(switchHandlers[i], switchNode, {kSwitchX[i], 0.0f},
                                                      {kSwitchWidth, kSwitchHeight}, "tab_off", switchLabels[i],
                                                      kSwitchFont, call(switchCalls[i]));
  }

  // The chosen level's stars (crowns for an endless level), best score and difficulty number.
  for (int i = 0; i < 3; ++i) {
    item->gradeObj[static_cast<size_t>(i)] = UiFactory::Picture("Star" + std::to_string(i), body,
                                                                {-184.0f + 28.0f * i, kInfoY}, {26.0f, 26.0f}, item->gradeSp[0]);
  }
  item->bestText = UiFactory::Label("Best", body, {-52.0f, kInfoY}, {120.0f, 28.0f}, "", 20,
                                    glm::vec4(0.85f, 0.88f, 1.0f, 1.0f), engine::TextAnchor::MiddleLeft);

  engine::Button* fav = UiFactory::HandlerButton("BtnFavClick", body, {118.0f, 0.0f}, {56.0f, 56.0f}, item->favSp[0], "", 0,
                                                 call(&SongItem::BtnFavClick));
  item->favBtn = fav;
  item->favObj = fav->gameObject()->GetComponent<engine::Image>();
  engine::Image* burst = UiFactory::Picture("FavAnim", fav->gameObject(), {0.0f, 0.0f}, {56.0f, 56.0f}, item->favSp[1]);
  burst->SetRaycastTarget(false);
  auto* skeleton = burst->gameObject()->AddComponent<engine::SkeletonAnimation>();
  skeleton->SetSkeletonData(FavSkeletonData());
  skeleton->poser = PoseFavBurst;
  item->favSkeleton = skeleton;
  burst->gameObject()->SetActive(false);

  // The rank and remove buttons sit on the same spot; PlayBtnRefresh shows remove for the player's
  // own songs and rank for the others.
  item->rankBtn = UiFactory::HandlerButton("BtnRankClick", body, {186.0f, 0.0f}, {56.0f, 56.0f}, "icon_rank", "", 0,
                                           call(&SongItem::BtnRankClick));
  engine::Button* remove = UiFactory::HandlerButton("BtnRemoveClick", body, {186.0f, 0.0f}, {52.0f, 52.0f}, "icon_close",
                                                    "", 0, call(&SongItem::BtnRemoveClick));
  remove->gameObject()->SetActive(false);
  item->removeBtn = remove;
  item->ratingText = UiFactory::Label("Rating", body, {50.0f, kInfoY}, {72.0f, 28.0f}, "", 20,
                                      glm::vec4(1.0f, 0.85f, 0.3f, 1.0f), engine::TextAnchor::MiddleLeft);
  engine::Button* play = UiFactory::HandlerButton("BtnPlayClick", body, {272.0f, 0.0f}, {104.0f, 76.0f}, item->btnTypeSp[0], "",
                                                  0, call(&SongItem::BtnPlayClick));
  item->btnPlay = play;
  item->unlockTypeSp = UiFactory::Picture("icon", play->gameObject(), {0.0f, 0.0f}, {40.0f, 40.0f}, "icon_play");
  item->btnValueText = UiFactory::Label("Value", play->gameObject(), {0.0f, -24.0f}, {100.0f, 24.0f}, "", 18);
  item->btnValueText.Get()->gameObject()->SetActive(false);
  // A song still to download: a mark on the play button's corner and, when the list tells it, the
  // size inside the button under its icon.
  engine::Image* mark = UiFactory::Picture("DownloadMark", play->gameObject(), {46.0f, 30.0f}, {38.0f, 38.0f}, "ui_disc_hole");
  // The mark overlaps the play button's corner and lets touches through, so a press there still
  // counts as play.
  mark->SetRaycastTarget(false);
  UiFactory::Picture("icon", mark->gameObject(), {0.0f, 0.0f}, {26.0f, 26.0f}, "icon_download")->SetRaycastTarget(false);
  mark->gameObject()->SetActive(false);
  item->downloadMark = mark->gameObject();
  engine::Text* sizeText = UiFactory::Label("DownloadSize", play->gameObject(), {0.0f, -22.0f}, {100.0f, 24.0f}, "", 18);
  sizeText->SetRaycastTarget(false);
  sizeText->gameObject()->SetActive(false);
  item->downloadSizeText = sizeText;

  // A promotion entry's body: the cross-promotion row, filled when it is shown.
  engine::GameObject* ad = AdItem::Build(&root->transform());
  // The same size as the song body's background, so both kinds of row look equally large in the
  // list.
  engine::RectTransform::Of(ad)->SetSizeDelta({670.0f, 120.0f});
  item->adItemNode = ad;
  ad->SetActive(false);
  return root;
}

// The test that late callbacks use to learn whether the row still shows the song they were started
// for. An empty row or a promotion matches no song.
bool SongItem::ShowsSong(int songId) const { return curSong && !curSong->isAd && curSong->SongID == songId; }

// Null data changes only rowIndex_ and leaves the displayed entry alone. For a song, curSong has
// to be set before LoadCover and RefreshData, since both read it.
void SongItem::InitData(const SongDataPtr& data, int index) {
  rowIndex_ = index;
  if (!data) return;
  if (data->isAd) {
    // This branch returns before RefreshData, which ends the preview for a song, so a running one
    // has to be stopped here.
    if (isPlay) StopMusic();
    curSong = data;
    if (auto* ad = adItemNode.Get()) {
      ad->SetActive(true);
      if (auto* promo = ad->GetComponent<AdItem>()) promo->RereshData();
    }
    if (auto* body = songItemNode.Get()) body->SetActive(false);
    return;
  }
  if (auto* ad = adItemNode.Get()) ad->SetActive(false);
  if (auto* body = songItemNode.Get()) body->SetActive(true);
  curSong = data;
  idx = index;
  // A burst still running for the former song would otherwise play on over the new one.
  if (auto* skeleton = favSkeleton.Get()) skeleton->gameObject()->SetActive(false);
  if (auto* pic = songPic.Get()) pic->transform()->SetLocalEulerAngles(glm::vec3(0.0f));
  LoadCover();
  RefreshData();
  if (auto* badge = jiaoBiao.Get()) {
    // The marks sit on levels: the song's row wears any of them.
    bool hot = data->IsHotSong == "1";
    bool fresh = data->IsNewSong == "1";
    for (const SongDataPtr& level : DataManager::Instance()->GetLevelListBySongID(data->SongID)) {
      hot = hot || level->IsHotSong == "1";
      fresh = fresh || level->IsNewSong == "1";
    }
    // Hot wins over new: a song with one hot level and another new one shows HOT. With neither,
    // the badge is hidden and its sprite and text don't matter.
    badge->gameObject()->SetActive(hot || fresh);
    badge->SetSprite(hot ? tipSp[0] : tipSp[1]);
    if (auto* text = jiaoBiaoText.Get()) text->SetText(hot ? "HOT" : "NEW");
  }
}

// Also ends a running preview of this row, so it is not the call for a mere change of difficulty.
void SongItem::RefreshData() {
  if (!curSong || curSong->isAd) return;
  if (auto* name = songNameText.Get()) name->SetText(curSong->SongName);
  if (auto* fav = favObj.Get()) fav->SetSprite(curSong->IsFavorite == 1 ? favSp[1] : favSp[0]);
  PlayBtnRefresh();
  StopMusic();
}

// Collects the song's levels anew at each call. A song without a level list is offered as its own
// single level, and an empty row or a promotion gives an empty offer.
SongRowOffer SongItem::Offer() const {
  if (!curSong || curSong->isAd) return SongRowOffer({});
  const auto& levels = DataManager::Instance()->GetLevelListBySongID(curSong->SongID);
  return SongRowOffer(levels.empty() ? std::vector<SongDataPtr>{curSong} : levels);
}

// The saved pick is read at each call and no level is cached, so the play button and the rating
// follow a change of difficulty at once.
SongDataPtr SongItem::PlayLevel() const {
  if (!curSong || curSong->isAd) return nullptr;
  return Offer().Chosen(PlayerLocalData::GetSongDifficulty(curSong->SongID));
}

// Finds the chosen level's position among the offered levels and returns the text at that
// position, so the two lists must run in step. The result is empty when no offered level is the
// chosen one.
std::string SongItem::ChosenDifficulty() const {
  const SongRowOffer offer = Offer();
  const SongDataPtr chosen = offer.Chosen(curSong ? PlayerLocalData::GetSongDifficulty(curSong->SongID) : "");
  const std::vector<std::string> texts = offer.OfferedDifficulties();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (offer.Offered()[i] == chosen) return texts[i];
  }
  return "";
}

// Counts in units of 1024. 26214400 bytes give "25 MB", 5452595 give "5.2 MB" and 51200, which is
// below 0.1 MB, give "50 KB". Just under the first limit the rounding can still show "10.0 MB".
std::string SongItem::SizeText(int64_t bytes) {
  char text[32];
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  if (mb >= 10.0) {
    std::snprintf(text, sizeof text, "%.0f MB", mb);
  } else if (mb >= 0.1) {
    std::snprintf(text, sizeof text, "%.1f MB", mb);
  } else {
    // Raised to at least 1, so that 300 bytes read "1 KB" and not "0 KB".
    std::snprintf(text, sizeof text, "%.0f KB", std::max(1.0, static_cast<double>(bytes) / 1024.0));
  }
  return text;
}

// Redraws all that hangs on the chosen level: switch, stars, best score, rating and download mark.
// RefreshData calls it for a new song and SelectDifficulty after a pick.
void SongItem::PlayBtnRefresh() {
  if (!curSong || curSong->isAd) return;
  const SongRowOffer offer = Offer();
  // The first offered level stands for the normal one; its stars decide the look of a row left on
  // its default.
  const SongDataPtr normal = offer.Offered().empty() ? curSong : offer.Offered().front();
  const SongDataPtr chosen = offer.Chosen(PlayerLocalData::GetSongDifficulty(curSong->SongID));
  if (!chosen) return;
  if (auto* singer = textSinger.Get()) singer->gameObject()->SetActive(false);
  if (auto* fav = favBtn.Get()) fav->gameObject()->SetActive(true);
  const bool mine = DataManager::Instance()->IsMySong(curSong->SongID);
  if (auto* rank = rankBtn.Get()) rank->gameObject()->SetActive(!mine);
  if (auto* remove = removeBtn.Get()) remove->gameObject()->SetActive(mine);
  auto* playImage = btnPlay.Get() ? btnPlay.Get()->gameObject()->GetComponent<engine::Image>() : nullptr;
  // The rule's own look while the row plays its default: endless once the normal level has three
  // stars, even for a song without an endless level; a pick shows its own level's look.
  const bool endless = chosen == offer.Default() ? normal->LevelStar > 2 : chosen->Difficulty == SongDifficulty::Endless;
  // Endless takes precedence, so a default that already wears the endless look is never drawn as
  // hard as well.
  const bool hard = !endless && chosen->Difficulty == SongDifficulty::Hard;
  if (playImage) playImage->SetSprite(endless ? btnTypeSp[1] : btnTypeSp[0]);
  // modeSp runs normal, endless, hard, which is not the order of the switch.
  RefreshSwitch(offer, chosen, endless ? modeSp[1] : hard ? modeSp[2] : modeSp[0]);
  // The crowns follow the look and not the level's own difficulty: a song with only a normal level
  // at three stars, left on its default, shows three crowns.
  SetStars(chosen->LevelStar, endless);
  if (auto* best = bestText.Get()) best->SetText("Best " + engine::Text::FormatN0(chosen->LevelScore));
  // ShowRating records the cache's generation only when it has a label and a level. If it returns
  // early, this value stays and Update tries again.
  ratingGeneration_ = -1;
  ShowRating();
  if (auto* value = btnValueText.Get()) value->gameObject()->SetActive(false);
  if (auto* icon = unlockTypeSp.Get()) icon->SetSprite("icon_play");
  // Asked of the chosen level and not of the song, so switching the difficulty can show or hide
  // the mark.
  RefreshDownloadMark(*chosen);
}

// The look comes from the caller because it can differ from the lit button: a normal level with
// three stars, played by default, lights NORMAL with the endless mark.
void SongItem::RefreshSwitch(const SongRowOffer& offer, const SongDataPtr& chosen, const std::string& look) {
  for (size_t i = 0; i < difficultyBtn.size(); ++i) {
    engine::Button* button = difficultyBtn[i].Get();
    if (!button) continue;
    const SongDataPtr level = offer.Find(kSwitchDifficulties[i]);
    button->gameObject()->SetActive(level != nullptr);
    // Without the check for a level, a missing level and a missing choice would compare equal and
    // light a hidden button.
    const bool lit = level && level == chosen;
    // The chosen button lets the mode mark behind it show; the others stand dim.
    if (auto* image = button->gameObject()->GetComponent<engine::Image>()) {
      image->SetColor(lit ? glm::vec4(1.0f, 1.0f, 1.0f, 0.0f) : glm::vec4(1.0f));
    }
    if (engine::Transform* text = button->gameObject()->transform().Find("Text")) {
      if (auto* label = text->gameObject()->GetComponent<engine::Text>()) {
        label->SetColor(lit ? glm::vec4(1.0f) : glm::vec4(0.7f, 0.74f, 0.88f, 1.0f));
      }
    }
    if (lit) {
      if (auto* mode = imMode.Get()) {
        auto* rect = engine::RectTransform::Of(mode->gameObject());
        rect->SetAnchoredPosition({kSwitchX[i], 0.0f});
      }
    }
  }
  if (auto* mode = imMode.Get()) mode->SetSprite(look);
}

void SongItem::RefreshDownloadMark(const SongData& level) {
  const bool due = !level.IsOnDevice();
  if (engine::GameObject* mark = downloadMark.Get()) mark->SetActive(due);
  // The size is read only when the level is both absent from the device and of known size; with an
  // unknown size the corner mark appears alone.
  const bool sized = due && level.DownloadBytes.has_value();
  if (engine::Text* size = downloadSizeText.Get()) {
    size->gameObject()->SetActive(sized);
    size->SetText(sized ? SizeText(*level.DownloadBytes) : "");
  }
  if (auto* icon = unlockTypeSp.Get()) {
    auto* rect = engine::RectTransform::Of(icon->gameObject());
    // Both cases set position and size, because the row may have shown a sized level before: the
    // icon goes to 10 at size 32 with a size text, and back to 0 at 40 without.
    rect->SetAnchoredPosition({0.0f, sized ? kPlayIconWithSizeY : kPlayIconY});
    rect->SetSizeDelta(sized ? glm::vec2(32.0f) : glm::vec2(40.0f));
  }
}

void SongItem::SelectDifficultyNormal() { SelectDifficulty(SongDifficulty::Normal); }
void SongItem::SelectDifficultyHard() { SelectDifficulty(SongDifficulty::Hard); }
void SongItem::SelectDifficultyEndless() { SelectDifficulty(SongDifficulty::Endless); }

// A difficulty the song doesn't have is ignored without a tap sound and without changing the saved
// pick.
void SongItem::SelectDifficulty(const std::string& difficulty) {
  if (!curSong || curSong->isAd) return;
  const SongRowOffer offer = Offer();
  const SongDataPtr level = offer.Find(difficulty);
  if (!level) return;
  PanelTools::PlayTap();
  // Only a departure from the rule is kept: a row left on its default still turns to its endless
  // level at three stars.
  PlayerLocalData::SetSongDifficulty(curSong->SongID, level == offer.Default() ? "" : difficulty);
  // PlayBtnRefresh and not RefreshData, which would cut off a preview the player is listening to.
  PlayBtnRefresh();
}

// gradeSp holds pairs of empty and filled, stars first and crowns from index 2. Two stars give
// filled, filled, empty; a count above three fills all of them, and zero fills none.
void SongItem::SetStars(int count, bool endless) {
  const size_t look = endless ? 2 : 0;
  for (size_t i = 0; i < gradeObj.size(); ++i) {
    if (auto* star = gradeObj[i].Get()) star->SetSprite(static_cast<int>(i) < count ? gradeSp[look + 1] : gradeSp[look]);
  }
}

// Hands the level over whether or not it is on the device; this row doesn't decide between
// downloading and starting.
void SongItem::BtnPlayClick() {
  SongDataPtr level = PlayLevel();
  if (!level) return;
  PanelTools::PlayTap();
  MainView::OpenDownload(level);
}

// A value of 1 means favourite and anything else counts as not. Only adding a favourite is
// reported to the analytics.
void SongItem::BtnFavClick() {
  if (!curSong || curSong->isAd) return;
  PanelTools::PlayTap();
  engine::SkeletonAnimation* skeleton = favSkeleton.Get();
  if (curSong->IsFavorite == 1) {
    // Taking the heart back during its burst ends the burst at once.
    if (skeleton) skeleton->gameObject()->SetActive(false);
    if (auto* fav = favObj.Get()) fav->SetSprite(favSp[0]);
    SongData::SetFavorite(*curSong, 0);
  } else {
    Analytics::Event("favorite", std::to_string(curSong->SongID));
    if (skeleton) {
      // Nothing switches the object off when the one-shot ends; it stays active but invisible, as
      // the last pose has alpha 0.
      skeleton->gameObject()->SetActive(true);
      skeleton->SetAnimation(0, "animation", false);
    }
    if (auto* fav = favObj.Get()) fav->SetSprite(favSp[1]);
    SongData::SetFavorite(*curSong, 1);
  }
}

void SongItem::BtnRankClick() {
  if (!curSong || curSong->isAd) return;
  PanelTools::PlayTap();
  // The panel has to be up before it can be fetched and given the song. When it isn't shown, the
  // click ends here.
  if (!MainView::ShowLaterPanel(UIType::RANK)) return;
  if (auto* board = UIManager::Instance()->GetPanel<RankPanel>(UIType::RANK)) board->InitData(curSong);
}

void SongItem::BtnRemoveClick() {
  // Checked again although the button is hidden for other songs, so that removal can be asked only
  // for the player's own.
  if (!curSong || curSong->isAd || !DataManager::Instance()->IsMySong(curSong->SongID)) return;
  PanelTools::PlayTap();
  // The row removes nothing itself; it passes the song to the panel that asks. If that panel
  // doesn't come up, the click has no further effect.
  if (auto* ask = dynamic_cast<RemoveSongPanel*>(UIManager::Instance()->ShowPanel(UIType::REMOVESONG, true)))
    ask->Ask(curSong->SongID, curSong->SongName);
}

// Works as a toggle: a second press on a playing row stops it.
void SongItem::PlayMusic() {
  if (!curSong || curSong->isAd) return;
  PanelTools::PlayTap();
  if (isPlay) {
    StopMusic();
    return;
  }
  // Fetched before anything else is silenced, so a song without a usable clip leaves the menu
  // music or another row's preview running.
  std::shared_ptr<engine::AudioClip> clip = SongPreview::Clip(*curSong, kTag);
  if (!clip) return;
  if (MainView* main = mainView.Get()) main->StopMusic();
  // Runs before this row marks itself as playing; afterwards, a stop meant for the other rows
  // could take this one too.
  if (SongListView* list = songView.Get()) list->StopAllItemListen();
  if (auto* icon = listenBtnSp.Get()) icon->SetSprite(listenSp[1]);
  isPlay = true;
  engine::Log::Info(kTag, "Songs/ " + curSong->SongName);
  // The seconds left to play, which Update counts down to end the preview.
  listenct = SongPreview::Start(audioSoure.Get(), clip);
}

// Can be called on an idle row: it resets the icon and straightens the cover in any case.
void SongItem::StopMusic() {
  // Read before the flag is cleared, because the last step needs to know whether this row was the
  // one playing.
  const bool wasPlaying = isPlay;
  isPlay = false;
  listenct = 0.0f;
  if (auto* icon = listenBtnSp.Get()) icon->SetSprite(listenSp[0]);
  if (auto* pic = songPic.Get()) pic->transform()->SetLocalEulerAngles(glm::vec3(0.0f));
  // Idle rows leave the menu music alone.
  SongPreview::Stop(audioSoure.Get(), wasPlaying);
}

void SongItem::ShowRating() {
  engine::Text* label = ratingText.Get();
  const SongDataPtr level = PlayLevel();
  if (!label || !level) return;
  LevelRatingCache* cache = LevelRatingCache::Instance();
  // Recorded before the lookup and even when nothing is found. A generation that moves on later
  // makes Update ask again, while an unchanged one spares it a lookup in each frame.
  ratingGeneration_ = cache->generation();
  const auto rating = cache->Find(*level);
  // Starts empty, so a level without a rating clears the number of the level shown before.
  char text[32] = "";
  if (rating) std::snprintf(text, sizeof text, "Lv %.1f", *rating);
  label->SetText(text);
}

void SongItem::Update() {
  // A number that was worked out since the row was filled.
  if (curSong && !curSong->isAd && LevelRatingCache::HasInstance() &&
      LevelRatingCache::Instance()->generation() != ratingGeneration_)
    ShowRating();
  if (!isPlay) return;
  // Unscaled time, so the countdown and the turning cover keep pace when the game's time is slowed
  // or stopped.
  const float dt = static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  listenct -= dt;
  if (listenct <= 0.0f) {
    StopMusic();
    return;
  }
  if (auto* pic = songPic.Get()) {
    glm::vec3 angles = pic->transform()->localEulerAngles();
    // Scaled by the frame time, so the turning speed doesn't depend on the frame rate.
    angles.z -= kCoverTurnSpeed * dt;
    pic->transform()->SetLocalEulerAngles(angles);
  }
}

// The one path for both directions: downloads are saved here and LoadCover looks here. Song 12
// gives "pictures/12.png" under the data folder, whatever ending its picture address has.
std::string SongItem::CoverFilePath(int songId) {
  return GameConfig::persistentDataPath() + "/pictures/" + std::to_string(songId) + ".png";
}

void SongItem::ShowDefaultCover() {
  if (auto* pic = songPic.Get()) pic->SetSprite(deSongPic);
}

void SongItem::ShowCoverTexture(const std::shared_ptr<engine::Texture>& texture) {
  // The row keeps its own hold on the texture. A later built-in or default cover doesn't release
  // it; the next file cover does.
  delectSp = texture;
  if (auto* pic = songPic.Get()) pic->SetTexture(texture);
}

// Tries the cheapest source first: the built-in picture, the texture the list has kept, the saved
// file, then a download. curSong must be set.
void SongItem::LoadCover() {
  const int songId = curSong->SongID;
  SongListView* list = songView.Get();
  const std::string builtIn = "Pictures/" + std::to_string(songId);
  if (list ? list->HasBuiltInCover(songId) : SongListView::BuiltInCoverExists(songId)) {
    if (auto* pic = songPic.Get()) pic->SetSprite(builtIn);
    return;
  }
  if (list) {
    if (std::shared_ptr<engine::Texture> cached = list->FileCover(songId)) {
      ShowCoverTexture(cached);
      return;
    }
  }
  // Shown at once because the file and the download finish later; until then the row would wear
  // the former song's cover.
  ShowDefaultCover();
  const std::string path = CoverFilePath(songId);
  if (engine::FileSystem::Exists(path)) {
    // A saved file that turns out broken is deleted, so a later LoadCover finds none and can take
    // the download path.
    LoadCoverFile(path, true);
  } else {
    RequestCoverDownload(path);
  }
}

// The song's number is captured by value, since curSong may be another song by the time the
// picture is decoded.
void SongItem::LoadCoverFile(const std::string& path, bool deleteBroken) {
  const int songId = curSong->SongID;
  engine::Ref<SongItem> self(this);
  engine::Ref<SongListView> list = songView;
  // Decoded on a later frame, like any other asynchronous picture.
  engine::Engine::Get().delays().AfterUnscaled(0.0, [self, list, path, songId, deleteBroken] {
    std::shared_ptr<engine::Sprite> sprite = VorniskTools::FileTool::GetSprite2dFromFile(path);
    std::shared_ptr<engine::Texture> texture = sprite ? sprite->texture : nullptr;
    const bool broken = VorniskTools::FileTool::IsBrokenPicture(texture.get());
    if (broken) {
      engine::Log::Warnf(kTag, "broken cover picture for song {}", songId);
      if (deleteBroken) engine::FileSystem::Remove(path);
    } else if (SongListView* view = list.Get()) {
      // Kept even if this row has moved on, so the next row with the song gets the texture without
      // decoding the file again.
      view->KeepFileCover(songId, texture);
    }
    SongItem* row = self.Get();
    // By now the row may be gone or show another song, whose cover must not be overwritten.
    if (!row || !row->ShowsSong(songId)) return;
    if (broken) {
      row->ShowDefaultCover();
    } else {
      row->ShowCoverTexture(texture);
    }
  }, engine::Ref<engine::Object>(this));
}

void SongItem::RequestCoverDownload(const std::string& path) {
  const int songId = curSong->SongID;
  SongListView* list = songView.Get();
  const std::string& url = curSong->ImgUrl;
  // Only addresses that begin with one of these schemes are fetched. With an empty or different
  // one the row stays on the default cover.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
  // The list decides for all its rows whether a request may go out, so a song that scrolls out and
  // back isn't fetched twice. A row without a list has no such guard.
  if (list && !list->MarkCoverRequested(songId)) return;
  engine::Log::Info(kTag, "开始下载图片:" + std::to_string(songId));
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = std::to_string(songId);
  unit->downUrl = url;
  unit->savePath = path;
  // Puts an upper limit on the size of a picture download.
  unit->maxSize = ContentLimits::kMaxPictureFileBytes;
  engine::Ref<SongItem> self(this);
  engine::Ref<SongListView> view(list);
  unit->completeFun += [self, view, path, songId](DownloadUnit&) {
    if (SongListView* owner = view.Get()) {
      // Whichever row shows the song by now takes the picture.
      owner->CoverRequestDone(songId);
      // Several rows may show the song, or none. This row gets no special treatment here; it is
      // used directly only when there is no list.
      for (SongItem* row : owner->ActiveItems()) {
        if (row->ShowsSong(songId)) row->LoadCoverFile(path, false);
      }
    } else if (SongItem* row = self.Get(); row && row->ShowsSong(songId)) {
      row->LoadCoverFile(path, false);
    }
  };
  // Registered before the download starts, so that the list already knows the unit if it completes
  // right away.
  if (list) list->TrackCoverDownload(songId, unit);
  DownloadMgr::Instance().DownloadAsync(unit);
}
