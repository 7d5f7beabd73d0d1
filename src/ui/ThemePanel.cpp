/*
 * Builds the theme shop in code and keeps its widgets in step with the player's stored progress.
 * Build turns each row of kThemes into a ThemeItem tile and adds a shared unlock area below the
 * grid. Tapping a tile makes it call back into ShowUI, which records it as curItem; the unlock
 * area then shows and acts on that tile. A star video ends in GrantStarVideo, which stores the
 * stars and starts the star flight, and the flight's last callback redraws the numbers. Lock
 * state, ticks and coins are read from PlayerLocalData at each redraw and not cached in the panel.
 */
#include "ui/ThemePanel.h"

#include <algorithm>
#include <array>
#include <string>

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "content/GameConfig.h"
#include "engine/core/GameObject.h"
#include "engine/random/Random.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "meta/TaskManager.h"
#include "player/PlayerLocalData.h"
#include "base/EventManager.h"
#include "base/MainSceneEvent.h"
#include "ui/PanelTools.h"
#include "ui/ThemeItem.h"
#include "ui/UIManager.h"
#include "base/UiFactory.h"
#include "ui/RewardedOffer.h"

namespace {
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);
// Feeds both the video button's label and the grant, so the two agree. A player with no stars
// would need six videos for a price of 18.
constexpr int kStarsPerVideo = 3;

// The panel's table of looks: kind, value, title and the swatch drawn for it.
struct ThemeEntry {
  int id;
  // Takes the numbers of ThemeItem::unlockKind, which is why kOwnedKind can stand here although
  // UnlockType has no such member.
  int kind;
  // Zero means no price of its own: BuildItem then leaves the default of ThemeItem::unlockValue in
  // place.
  int value;
  const char* title;
  glm::vec4 swatch;
};
// The size comes from GameConfig::maxTheme and has to match the rows. One row too many does not
// compile; one too few leaves a zeroed entry whose null title cannot become a string. For ids in
// the star table of GameConfig, the kind and value given here are replaced by ApplyStarPrice.
constexpr std::array<ThemeEntry, GameConfig::maxTheme> kThemes = {{
    {2, static_cast<int>(ThemeItem::UnlockType::STAR), 60, "Nebula", {0.45f, 0.3f, 0.85f, 1.0f}},
    {3, static_cast<int>(ThemeItem::UnlockType::FREE), 0, "Neon Lanes", {0.25f, 0.75f, 0.95f, 1.0f}},
    {4, static_cast<int>(ThemeItem::UnlockType::STAR), 18, "Aurora", {0.3f, 0.9f, 0.6f, 1.0f}},
    {5, static_cast<int>(ThemeItem::UnlockType::COIN), 1000, "Sunset Drive", {0.98f, 0.55f, 0.3f, 1.0f}},
    {6, static_cast<int>(ThemeItem::UnlockType::VIDEO), 5, "Deep Sea", {0.15f, 0.4f, 0.8f, 1.0f}},
    {7, ThemeItem::kOwnedKind, 0, "Crystal", {0.85f, 0.85f, 1.0f, 1.0f}},
}};

// A progress bar with a star and a value text; returns the group.
engine::GameObject* StarGroup(engine::GameObject* parent, glm::vec2 at, float width, engine::Ref<engine::Image>& fill,
                              engine::Ref<engine::Text>& value) {
  // Offsets follow the width, so the tile (240) and the unlock area (420) can share this layout.
  // At 240 the track is 200 wide around x = 10 and the star is centred at -120 + 14 = -106, at the
  // left end of the bar.
  engine::GameObject* group = UiFactory::Node("StarBg", parent, at, {width, 40.0f});
  UiFactory::Picture("Track", group, {10.0f, 0.0f}, {width - 40.0f, 20.0f}, "ui_bar_bg");
  engine::Image* bar = UiFactory::Picture("Progress", group, {10.0f, 0.0f}, {width - 40.0f, 20.0f}, "ui_bar_fill", kGold);
  // As a horizontally filled image the bar keeps its full size, and progress is set through a fill
  // amount from 0 to 1.
  bar->SetType(engine::Image::Type::Filled);
  bar->SetFillMethod(engine::Image::FillMethod::Horizontal);
  bar->SetFillAmount(0.0f);
  fill = bar;
  UiFactory::Picture("Star", group, {-width * 0.5f + 14.0f, 0.0f}, {36.0f, 36.0f}, "star_full");
  value = UiFactory::Label("Value", group, {10.0f, 0.0f}, {width - 40.0f, 36.0f}, "0/0", 22);
  return group;
}

// Creates the tile's node, component and widgets and wires them together. The button handlers hold
// the raw item pointer, which fits because the buttons are children of the node that carries the
// item.
ThemeItem* BuildItem(ThemePanel* panel, engine::GameObject* parent, const ThemeEntry& entry, glm::vec2 at) {
  constexpr glm::vec2 kSize(300.0f, 220.0f);
  engine::GameObject* node = UiFactory::Node("Theme" + std::to_string(entry.id), parent, at, kSize);
  auto* item = node->AddComponent<ThemeItem>();
  item->id = entry.id;
  item->unlockKind = entry.kind;
  item->unlockValue = entry.value > 0 ? entry.value : item->unlockValue;
  item->title = entry.title;
  // Has to follow the two assignments above, which would otherwise overwrite the star price again.
  item->ApplyStarPrice();
  item->root = panel;
  // Created before the tile's button and 16 units larger than it, so 8 units on each side are left
  // as a glowing rim. It stays off until BtnCheck previews the tile.
  engine::GameObject* light =
      UiFactory::Picture("Light", node, {0.0f, 0.0f}, kSize + glm::vec2(16.0f), "ui_row_light", kGold)->gameObject();
  item->lightImage = light;
  light->SetActive(false);
  engine::Button* check = UiFactory::HandlerButton("BtnCheck", node, {0.0f, 0.0f}, kSize, "ui_row", "", 0,
                                                   [item] { item->BtnCheck(); });
  item->bgImage = check->gameObject()->GetComponent<engine::Image>();
  UiFactory::Picture("Picture", check->gameObject(), {0.0f, 20.0f}, {270.0f, 130.0f}, "ui_panel_light", entry.swatch);
  item->titleText = UiFactory::Label("Title", check->gameObject(), {0.0f, -75.0f}, {280.0f, 40.0f}, entry.title, 26);
  engine::Button* tick = UiFactory::HandlerButton("Select", node, {115.0f, 75.0f}, {56.0f, 56.0f}, "btn_grey", "", 0,
                                                  [item] { item->Select(); });
  item->selectBtn = tick;
  item->selectSp = tick->gameObject()->GetComponent<engine::Image>();
  // The coin button, the video button and the star group are all placed at (0, 20); UnlockUI
  // decides which one is visible, so no two of them overlap on screen.
  engine::Button* coin = UiFactory::HandlerButton("UnlockBtnClick", node, {0.0f, 20.0f}, {180.0f, 64.0f}, "btn_orange",
                                                  "", 0, [item] { item->UnlockBtnClick(ThemeItem::kCoinUnlock); });
  UiFactory::Picture("Coin", coin->gameObject(), {-55.0f, 0.0f}, {40.0f, 40.0f}, "ui_coin");
  item->coinUnlcokBtn = coin;
  item->coinNumText = UiFactory::Label("Text", coin->gameObject(), {20.0f, 0.0f}, {110.0f, 50.0f}, "0", 28);
  engine::Button* video = UiFactory::HandlerButton("UnlockBtnClick", node, {0.0f, 20.0f}, {180.0f, 64.0f}, "btn_blue",
                                                   "", 0, [item] { item->UnlockBtnClick(ThemeItem::kVideoUnlock); });
  UiFactory::Picture("Icon", video->gameObject(), {-55.0f, 0.0f}, {40.0f, 40.0f}, "icon_video");
  item->videoUnlockBtn = video;
  item->videoNumText = UiFactory::Label("Text", video->gameObject(), {20.0f, 0.0f}, {110.0f, 50.0f}, "0/0", 28);
  engine::Ref<engine::Image> fill;
  engine::Ref<engine::Text> value;
  item->starBg = StarGroup(node, {0.0f, 20.0f}, 240.0f, fill, value);
  item->starProgress = fill;
  item->starValueText = value;
  return item;
}
}  // namespace

namespace {
// The pointer leads into the constant table, so it stays valid and must not be freed. An unknown
// id gives null, which both callers turn into a fallback value.
const ThemeEntry* FindEntry(int id) {
  for (const ThemeEntry& entry : kThemes) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}
}  // namespace

std::string ThemePanel::TitleOf(int id) {
  const ThemeEntry* entry = FindEntry(id);
  return entry ? entry->title : "";
}

glm::vec4 ThemePanel::SwatchOf(int id) {
  const ThemeEntry* entry = FindEntry(id);
  return entry ? entry->swatch : glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
}

// Creates the whole panel hidden and returns its root. The texts given here are placeholders,
// replaced when the refresh methods or ShowUI run.
engine::GameObject* ThemePanel::Build(engine::Transform* parent) {
  auto parts = UiFactory::NewPanel<ThemePanel>("ThemePanel", parent, {680.0f, 1180.0f}, 0.0f);
  ThemePanel* panel = parts.panel;
  engine::GameObject* frame = parts.frame;

  UiFactory::Label("Title", frame, {0.0f, 530.0f}, {500.0f, 70.0f}, "Themes", 48)->SetFontStyle(engine::FontStyle::Bold);
  engine::Button* close = UiFactory::HandlerButton("CloseClick", frame, {290.0f, 545.0f}, {76.0f, 76.0f}, "btn_red", "",
                                                   0, [panel] { panel->CloseClick(); });
  UiFactory::Picture("Icon", close->gameObject(), {0.0f, 0.0f}, {44.0f, 44.0f}, "icon_close");
  engine::Button* coins = UiFactory::HandlerButton("CoinBtnClick", frame, {-150.0f, 445.0f}, {260.0f, 64.0f}, "ui_row",
                                                   "", 0, [panel] { panel->CoinBtnClick(); });
  UiFactory::Picture("Coin", coins->gameObject(), {-100.0f, 0.0f}, {48.0f, 48.0f}, "ui_coin");
  panel->coinText = UiFactory::Label("CoinText", coins->gameObject(), {20.0f, 0.0f}, {180.0f, 50.0f}, "0", 32,
                                     glm::vec4(1.0f), engine::TextAnchor::MiddleLeft);
  panel->numText = UiFactory::Label("NumText", frame, {150.0f, 445.0f}, {280.0f, 50.0f}, "0/6", 30, kGold);

  engine::GameObject* grid = UiFactory::Node("Items", frame, {0.0f, 40.0f}, {640.0f, 720.0f});
  for (size_t i = 0; i < kThemes.size(); ++i) {
    // Two columns, filled row by row: index 3 has column 1 and row 1, giving (160, 0), and index 5
    // lands at (160, -240). Six tiles make three rows of 240, the full height of the grid node.
    const glm::vec2 at(i % 2 == 0 ? -160.0f : 160.0f, 240.0f - 240.0f * static_cast<float>(i / 2));
    panel->items.push_back(BuildItem(panel, grid, kThemes[i], at));
  }

  engine::GameObject* unlock = UiFactory::Node("Unlock", frame, {0.0f, -440.0f}, {640.0f, 220.0f});
  engine::Button* coinUnlock = UiFactory::HandlerButton("CoinBtnUnlockClick", unlock, {0.0f, 0.0f}, {300.0f, 86.0f},
                                                        "btn_orange", "", 0, [panel] { panel->CoinBtnUnlockClick(); });
  UiFactory::Picture("Coin", coinUnlock->gameObject(), {-90.0f, 0.0f}, {50.0f, 50.0f}, "ui_coin");
  // ShowUI finds this label by the name "Text" to write the price, so renaming it would leave the
  // "0" on the button.
  UiFactory::Label("Text", coinUnlock->gameObject(), {25.0f, 0.0f}, {200.0f, 60.0f}, "0", 36);
  panel->coinUnlcokBtn = coinUnlock;
  panel->tipText = UiFactory::Label("TipText", unlock, {0.0f, 80.0f}, {600.0f, 44.0f}, "", 28);
  panel->tipTextAdd = UiFactory::Label("TipTextAdd", unlock, {0.0f, 40.0f}, {600.0f, 36.0f}, "", 24, kGold);
  engine::Ref<engine::Image> fill;
  engine::Ref<engine::Text> value;
  panel->starBg = StarGroup(unlock, {0.0f, -5.0f}, 420.0f, fill, value);
  panel->starProgress = fill;
  panel->starValueText = value;
  engine::Button* video = UiFactory::HandlerButton("VideoBtnClick", unlock, {0.0f, -75.0f}, {340.0f, 76.0f}, "btn_blue",
                                                   "", 0, [panel] { panel->VideoBtnClick(); });
  UiFactory::Picture("Icon", video->gameObject(), {-130.0f, 0.0f}, {44.0f, 44.0f}, "icon_video");
  UiFactory::Label("Text", video->gameObject(), {20.0f, 0.0f}, {260.0f, 56.0f},
                   "+" + std::to_string(kStarsPerVideo) + " stars", 30);
  panel->videoUnlockBtn = video;
  // The burst, the flying stars and the video button share the parent "Unlock". PlayStarFlight
  // relies on that when it uses their local positions as the ends of one path.
  engine::GameObject* burst = UiFactory::Picture("StarSkeleton", unlock, {240.0f, -5.0f}, {90.0f, 90.0f}, "star_gold")->gameObject();
  panel->starSkeleton = burst;
  for (int i = 0; i < 3; ++i) {
    engine::GameObject* star = UiFactory::Picture("Star" + std::to_string(i), unlock, {0.0f, -75.0f}, {44.0f, 44.0f}, "star_full")->gameObject();
    star->SetActive(false);
    panel->stars.push_back(star);
  }
  // With no tile previewed yet, this switches off the coin button, the star group, the video
  // button and both tips.
  panel->ShowUI(nullptr);
  parts.root->SetActive(false);
  return parts.root;
}

void ThemePanel::Awake() {
  // ThemeItem::UnlockByCoins posts this event after a purchase; any other sender of it updates the
  // balance here too.
  EventManager<MainSceneEvent>::AddListener(MainSceneEvent::RefreshCoinLife, this,
                                            [this](engine::Component*) { RefreshCoin(); });
}

ThemeItem* ThemePanel::Item(int id) const {
  for (const auto& ref : items) {
    if (ThemeItem* item = ref.Get(); item && item->id == id) return item;
  }
  return nullptr;
}

// Tiles come first, since previewing one there sets curItem and fills the unlock area. The burst
// is hidden last because it is built visible and also stays on after a star flight.
void ThemePanel::RefreshUI() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlayBGM();
  RefreshItems();
  RefreshCoin();
  RefreshSelectText();
  if (engine::GameObject* burst = starSkeleton.Get()) burst->SetActive(false);
}

// Brings each tile in line with stored ticks and with the scene now loaded. A stored tick missing
// on the tile is set through Select, which toggles, hence the check of IsSelect before it.
// RefreshUI comes last so the tile is drawn from the state the other two calls leave behind.
void ThemePanel::RefreshItems() {
  GameManager* game = GameManager::Instance();
  // Without a running game, the default theme is the one previewed.
  const int shown = game ? game->CurrentSceneIndex : GameConfig::deThemeID;
  for (const auto& ref : items) {
    ThemeItem* item = ref.Get();
    if (!item) continue;
    if (PlayerLocalData::GetSelectTheme(item->id) && !item->IsSelect) item->Select();
    if (item->id == shown && !item->IsCheck) item->BtnCheck();
    item->RefreshUI();
  }
}

void ThemePanel::RefreshCoin() {
  if (engine::Text* text = coinText.Get()) text->SetText(engine::Text::FormatN0(PlayerLocalData::Coin()));
}

// Counts the stored ticks and not the tiles' own flags, so ThemeItem::Select must store its change
// before calling this. Two ticked themes of six read "Ticked 2/6".
void ThemePanel::RefreshSelectText() {
  if (engine::Text* text = numText.Get())
    text->SetText("Ticked " + std::to_string(PlayerLocalData::GetSelectThemes().size()) + "/" +
                  std::to_string(GameConfig::maxTheme));
}

void ThemePanel::HideOtherItemLight(int id) {
  for (const auto& ref : items) {
    if (ThemeItem* item = ref.Get(); item && item->id != id) {
      // Clearing the flag matters as much as the light: while it is set, BtnCheck returns early
      // and that tile could not be previewed again.
      item->IsCheck = false;
      item->ShowLight(false);
    }
  }
}

// Makes item the target of the unlock area and shows the controls its lock needs. Null and
// unlocked themes leave the area empty, and so does a theme locked behind videos, whose button is
// on the tile itself. The flags coin and star both imply a non-null item, which is what lets the
// branches below use it unchecked.
void ThemePanel::ShowUI(ThemeItem* item) {
  curItem = item;
  const bool locked = item && !item->IsUnlock();
  const bool coin = locked && item->unlockType() == ThemeItem::UnlockType::COIN;
  const bool star = locked && item->unlockType() == ThemeItem::UnlockType::STAR;
  if (engine::Button* button = coinUnlcokBtn.Get()) {
    button->gameObject()->SetActive(coin);
    if (engine::Transform* label = button->gameObject()->transform().Find("Text"); coin && label) {
      if (auto* text = label->gameObject()->GetComponent<engine::Text>()) text->SetText(std::to_string(item->unlockValue));
    }
  }
  if (engine::GameObject* group = starBg.Get()) group->SetActive(star);
  if (engine::Button* button = videoUnlockBtn.Get()) button->gameObject()->SetActive(star);
  if (engine::Text* text = tipText.Get()) {
    text->gameObject()->SetActive(star);
    if (star) text->SetText("Collect " + std::to_string(item->unlockValue) + " stars to unlock");
  }
  // This line gives just the stars earned by videos, while the bar shows the sum. With 12 player
  // stars, 6 from videos and a price of 60, it reads "(+6)" above "18/60" and the bar is filled to
  // 0.3.
  if (engine::Text* text = tipTextAdd.Get()) {
    text->gameObject()->SetActive(star);
    if (star) text->SetText("(+" + std::to_string(PlayerLocalData::GetThemeStarVideo(item->id)) + ")");
  }
  // Everything past this point dereferences item, which may be null when star is false.
  if (!star) return;
  const int stars = item->StarsTowardUnlock();
  if (engine::Text* text = starValueText.Get())
    text->SetText(std::to_string(stars) + "/" + std::to_string(item->unlockValue));
  if (engine::Image* fill = starProgress.Get())
    fill->SetFillAmount(item->unlockValue > 0 ? std::min(1.0f, static_cast<float>(stars) / item->unlockValue) : 1.0f);
}

void ThemePanel::CoinBtnUnlockClick() {
  ThemeItem* item = curItem.Get();
  if (!item) return;
  item->UnlockBtnClick(ThemeItem::kCoinUnlock);
  // The purchase may have failed for lack of coins, so tile and unlock area are redrawn from the
  // stored state: the coin button goes away after a success and stays after a failure.
  item->RefreshUI();
  ShowUI(item);
  RefreshCoin();
}

void ThemePanel::VideoBtnClick() {
  PanelTools::PlaySound(MusicName::btn);
  RewardedOffer::Play(this, &ThemePanel::GrantStarVideo);
}

void ThemePanel::GrantStarVideo() {
  ThemeItem* item = curItem.Get();
  if (!item) return;
  TaskManager::Count(TaskData::TaskType::VIDEO, 1);
  // Video stars are stored per theme and add to the player's own. With 10 player stars, 6 stored
  // and a price of 18, the new bonus is 9 and 19 reaches the price.
  const int bonus = PlayerLocalData::GetThemeStarVideo(item->id) + kStarsPerVideo;
  PlayerLocalData::SetThemeStarVideo(item->id, bonus);
  if (!PlayerLocalData::GetThemeUnlock(item->id) && bonus + PlayerLocalData::PlayerStar() >= item->unlockValue) {
    PanelTools::PlaySound(MusicName::pay);
    PlayerLocalData::SetThemeUnlock(item->id, true);
    if (!PlayerLocalData::GetSelectTheme(item->id)) {
      // Select flips this flag, so it has to start false for the theme to end up ticked; the
      // unlock is stored first because Select refuses to store a tick on a locked theme.
      item->IsSelect = false;
      item->Select();
    }
  }
  // Runs whether or not the theme was unlocked. The star count, the bar and the tile are left as
  // they are until the last star lands.
  PlayStarFlight();
}

void ThemePanel::PlayStarFlight() {
  engine::Button* video = videoUnlockBtn.Get();
  engine::GameObject* burst = starSkeleton.Get();
  if (!video || !burst) return;
  const glm::vec3 from = video->gameObject()->transform().localPosition();
  const glm::vec3 to = burst->transform().localPosition();
  engine::Random& random = engine::Random::Get();
  engine::Ref<ThemePanel> self(this);
  for (size_t i = 0; i < stars.size(); ++i) {
    engine::GameObject* star = stars[i].Get();
    if (!star) continue;
    engine::Transform* t = &star->transform();
    // A tween left on this star would go on writing its position and fight the reset below.
    engine::Tween::KillTarget(t);
    star->SetActive(true);
    t->SetLocalPosition(from);
    // One draw per statement: the order of a call's arguments differs between compilers.
    const float up = random.Range(80, 150);
    const float left = random.Range(30, 100);
    // Each star first drifts up and to the left by its own random amount. From the button at (0,
    // -75), a draw of 100 up and 50 left gives (-50, 25), before the flight right to the burst at
    // (240, -5).
    const glm::vec3 scatter = from + glm::vec3(-left, up, 0.0f);
    const bool last = i + 1 == stars.size();
    // All stars start together and take 0.2 + 0.2 + 0.3 = 0.7 seconds, so the finish is tied to
    // the last index and runs once. The callback captures Refs and tests them, since the panel or
    // the star may be gone by then.
    engine::Sequence::Create(this)
        .Append(engine::Tween::LocalMove(t, scatter, 0.2f).SetEase(engine::Ease::OutSine))
        .AppendInterval(0.2f)
        .Append(engine::Tween::LocalMove(t, to, 0.3f).SetEase(engine::Ease::InSine))
        .AppendCallback([self, ref = stars[i], last] {
          if (engine::GameObject* s = ref.Get()) s->SetActive(false);
          ThemePanel* panel = self.Get();
          if (!last || !panel) return;
          if (engine::GameObject* b = panel->starSkeleton.Get()) {
            b->SetActive(true);
            // The burst may still be growing from an earlier flight; that tween is stopped before
            // the scale restarts at 0.4 and overshoots slightly on its way to 1.
            engine::Tween::KillTarget(&b->transform());
            b->transform().SetLocalScale(glm::vec3(0.4f));
            engine::Tween::Scale(&b->transform(), 1.0f, 0.3f).SetEase(engine::Ease::OutBack);
          }
          // Read now and not at the start of the flight, because another tile may have been
          // previewed meanwhile. ShowUI accepts null, the tile refresh does not.
          ThemeItem* item = panel->curItem.Get();
          panel->ShowUI(item);
          if (item) item->RefreshUI();
        });
  }
}

void ThemePanel::CoinBtnClick() {
  PanelTools::PlaySound(MusicName::btn);
  UIManager::Instance()->ShowPanel(UIType::COINSHOP, true);
}

// Closing leads to the main menu, whichever screen the shop was opened from.
void ThemePanel::CloseClick() {
  UIManager::Instance()->HidePanel(UIType::THEME_MAIN, true);
  UIManager::Instance()->ShowPanel(UIType::MAIN, true);
}
