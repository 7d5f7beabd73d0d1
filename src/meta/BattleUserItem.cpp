/*
 * Builds and runs one row of the live battle board. Build makes the widgets, Listen ties the row
 * to hits, stars and heart losses, and InitData binds the player record that the score and the out
 * mark are read from. In a battle on the device an opponent's row also plays for its owner: a hit
 * by the local player draws points for it and, after enough stars, a slowly growing chance of
 * dropping out. Online, the local row reports its hits and its exit to the server, while ShowState
 * displays what the server's board has put in the records.
 */
#include "meta/BattleUserItem.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/random/Random.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameSceneRes.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/NoteManager.h"
#include "gameplay/NoteObject.h"
#include "gameplay/Run.h"
#include "meta/BattleManager.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"
#include "base/UiFactory.h"

namespace {
const glm::vec4 kGold(1.0f, 0.82f, 0.3f, 1.0f);
const glm::vec4 kOutRed(1.0f, 0.3f, 0.3f, 1.0f);
// The opponents' avatar circles are tinted so the player's own white one stands out.
const glm::vec4 kBotTint(0.85f, 0.85f, 0.95f, 1.0f);
// One in this many opponents is out from the start (per cent).
constexpr int kOutAtStartPercent = 3;

// Can be null, so InitData pairs each use with a fixed sprite name to fall back on.
GameSceneRes* Res() { return GameSceneRes::Instance(); }
}  // namespace

engine::GameObject* BattleUserItem::Build(engine::Transform* parent) {
  engine::GameObject* parentObject = parent ? parent->gameObject() : nullptr;
  engine::GameObject* root = UiFactory::Node("BattleUserItem", parentObject, {0.0f, 0.0f}, {kWidth, kHeight});
  UiFactory::Picture("Bg", root, {0.0f, 0.0f}, {kWidth, kHeight}, "ui_row")->SetRaycastTarget(false);
  auto* item = root->AddComponent<BattleUserItem>();
  // The 34-unit picture sits centred on the 42-unit circle, which leaves a 4-unit rim where the
  // circle's tint shows.
  item->avatarBg = UiFactory::Picture("AvatarBg", root, {-32.0f, 10.0f}, {42.0f, 42.0f}, "bot_ava_bg");
  item->avatar = UiFactory::Picture("Avatar", root, {-32.0f, 10.0f}, {34.0f, 34.0f}, "default_avatar_ui");
  item->score = UiFactory::Label("Score", root, {20.0f, 10.0f}, {64.0f, 30.0f}, "0", 20, kGold,
                                 engine::TextAnchor::MiddleCenter);
  item->userName = UiFactory::Label("Name", root, {0.0f, -21.0f}, {kWidth - 6.0f, 22.0f}, "", 15);
  engine::Text* out = UiFactory::Label("Out", root, {-32.0f, 10.0f}, {60.0f, 26.0f}, "OUT", 17, kOutRed);
  out->SetFontStyle(engine::FontStyle::Bold);
  item->deathFlag = out->gameObject();
  for (engine::Image* image : root->GetComponentsInChildren<engine::Image>()) image->SetRaycastTarget(false);
  out->gameObject()->SetActive(false);
  // The row is returned hidden; the caller has to activate it, as InitBattleUsers does.
  root->SetActive(false);
  return root;
}

// Runs before InitData has bound a record, so the handlers must cope with a null data. Calling it
// twice would add the handlers again and count stars double.
void BattleUserItem::Listen() {
  EventManager<GameSceneEvent, NoteObject*>::AddListener(
      GameSceneEvent::NoteTrigger, this, [this](engine::Component*, NoteObject* note) { OnNoteTrigger(note); });
  EventManager<GameSceneEvent>::AddListener(GameSceneEvent::AddStar, this, [this](engine::Component*) { ++starNum; });
  EventManager<GameSceneEvent, int>::AddListener(GameSceneEvent::MinusHP, this,
                                                 [this](engine::Component*, int) { OnMinusHp(); });
}

// Measures by writing each candidate into the label itself, so the label's text changes during the
// search and the caller sets the returned name afterwards. A name that fits comes back unchanged;
// ".." is the answer when nothing longer fits, even if the width cannot hold that either.
std::string BattleUserItem::FitName(engine::Text& label, const std::string& name, float width) {
  label.SetText(name);
  if (label.preferredWidth() <= width) return name;
  std::string cut = name;
  while (!cut.empty()) {
    // Whole UTF-8 characters only.
    do {
      cut.pop_back();
    } while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
    if (!cut.empty()) cut.pop_back();
    label.SetText(cut + "..");
    if (label.preferredWidth() <= width) return cut + "..";
  }
  return "..";
}

void BattleUserItem::InitData(int initId) {
  // The first id sticks. After sorting, ReflushBattleUserUI passes the row's current position, so
  // a row bound to player 2 but standing first receives 0 and still shows UserList[2].
  if (id == -1) id = initId;
  BattleManager* battle = BattleManager::Instance();
  if (id < 0 || id >= static_cast<int>(battle->UserList.size())) return;
  data = battle->UserList[static_cast<size_t>(id)];
  // The limit is about 105.3 units, 2 less than the label's own width of about 107.3.
  if (engine::Text* name = userName.Get()) name->SetText(FitName(*name, data->userName, BattleUserItem::kWidth - 8.0f));
  const bool online = battle->online();
  // A run set up again without a new match (a restart) starts everyone from nothing, as the rows
  // show. Online the server's board stands: the others may have begun already.
  if (!online) {
    data->score = 0;
    data->isDeath = false;
  }
  if (engine::Text* s = score.Get()) s->SetText(std::to_string(data->score));
  BattleManager::ShowAvatar(avatar.Get(), *data,
                            IsLocal() && Res() ? Res()->defaultAvatar : data->DefaultAvatar());
  // On the device this hides a mark left by the previous run, since Death only ever shows it. The
  // starting draw below may show it again, so it has to come later.
  if (engine::GameObject* flag = deathFlag.Get()) flag->SetActive(online && data->isDeath);
  starNum = 0;
  failOdds = 0;
  if (IsLocal()) {
    if (engine::Image* bg = avatarBg.Get()) {
      bg->SetSprite(Res() ? Res()->playerAvaBg : "player_ava_bg");
      bg->SetColor(glm::vec4(1.0f));
    }
    return;
  }
  if (engine::Image* bg = avatarBg.Get()) {
    bg->SetSprite(Res() ? Res()->botAvaBg : "bot_ava_bg");
    bg->SetColor(kBotTint);
  }
  // Online the server draws and plays the simulated players.
  if (online) return;
  engine::Random& random = engine::Random::Get();
  // Passing false matters too: the record is then explicitly marked as still playing.
  Death(random.Range(0, 100) < kOutAtStartPercent);
  // The pair is a weight of perfect against cool hits: {3, 1} gives three perfects in four on
  // average.
  checkGroup = checkNums[static_cast<size_t>(random.Range(0, static_cast<int>(checkNums.size())))];
  // A table of 70 entries: 20 of 0, 20 of 1, 30 of 2.
  int draw = random.Range(0, countDownNums[0] + countDownNums[1] + countDownNums[2]);
  CountDownIndex = 0;
  while (CountDownIndex < 2 && draw >= countDownNums[static_cast<size_t>(CountDownIndex)]) {
    draw -= countDownNums[static_cast<size_t>(CountDownIndex)];
    ++CountDownIndex;
  }
}

// Sets the record either way but never hides the mark; InitData and ShowState do that.
void BattleUserItem::Death(bool dead) {
  if (data) data->isDeath = dead;
  if (dead) {
    if (engine::GameObject* flag = deathFlag.Get()) flag->SetActive(true);
  }
}

void BattleUserItem::OnMinusHp() {
  // IsLocal also rules out a null data. The isDeath test keeps later heart losses from reporting
  // the exit again while the record stays marked out.
  if (!IsLocal() || data->isDeath) return;
  // Only a heart really lost puts the player out (an immune moment takes none).
  GameManager* game = GameManager::Instance();
  const SongDataPtr song = game ? game->GetPlayingSong() : nullptr;
  if (!game || !song || game->run().HP >= song->HP) return;
  Death(true);
  if (BattleManager* battle = BattleManager::Instance(); battle->online() && game->run().IsOnlineMode) {
    battle->link().ReportOut(GlobalColck::GetTrackTime());
  }
}

// Unlike Death, this can also hide the mark, so the row follows the record in both directions.
void BattleUserItem::ShowState() {
  ShowScore();
  if (engine::GameObject* flag = deathFlag.Get()) flag->SetActive(data && data->isDeath);
}

void BattleUserItem::OnNoteTrigger(NoteObject* note) {
  if (!data || !note) return;
  GameManager* game = GameManager::Instance();
  if (!game || !game->run().IsOnlineMode) return;
  BattleManager* battle = BattleManager::Instance();
  // The local player's score keeps following the run after the out mark appears; only opponents
  // stop scoring once out.
  if (IsLocal()) {
    data->score = game->run().Score;
    if (battle->online()) {
      battle->link().ReportHit(GlobalColck::GetTrackTime(), data->score, static_cast<int>(note->Type), starNum);
    }
  } else if (battle->online()) {
    // The server's board brings the others' scores.
  } else if (!data->isDeath) {
    engine::Random& random = engine::Random::Get();
    // The odds rise by 1 per mille with each note from the required star count on: 1 in 1000 on
    // the first such note, 10 in 1000 on the tenth. With a CountDownIndex of 0 this starts at the
    // first note. The note that puts an opponent out still earns its points below.
    if (starNum >= CountDownIndex) {
      failOdds += oddsDelta;
      if (random.Range(0, 1000) < failOdds) Death(true);
    }
    const auto [a, b] = checkGroup;
    const NoteType type = note->Type;
    // With weights {2, 1} the draw is 0, 1 or 2, and 0 and 1 count as perfect.
    data->score += random.Range(0, a + b) < a ? GameManager::Perfect[type] : GameManager::Cool[type];
    // Every hit of a multi-hit note comes here, but the level's total counts such a note once:
    // no opponent may pass the best score the level allows.
    if (NoteManager* spawner = NoteManager::Instance(); spawner && spawner->TotalScore > 0) {
      data->score = std::min(data->score, spawner->TotalScore);
    }
  }
  ShowScore();
}

// Goes through Score(), so a row without a record shows 0.
void BattleUserItem::ShowScore() {
  if (engine::Text* s = score.Get()) s->SetText(std::to_string(Score()));
}
