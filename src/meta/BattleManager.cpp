/*
 * Fills the player slots of a battle and keeps them up to date, with opponents made up on the
 * device or drawn by the match service. Match picks the way and remembers it in online_; for an
 * online battle, Update polls the link and copies matches, boards and rematch requests into
 * UserList. Slot 0 is the local player, and server seats are mapped to slots when a match is
 * applied. Pictures may arrive long after they were asked for, so each slot has a ticket that is
 * raised when its occupant changes.
 */
#include "meta/BattleManager.h"

#include <memory>

#include "content/ContentLimits.h"
#include "content/DownloadMgr.h"
#include "content/DownloadUnit.h"
#include "content/FileTool.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/random/Random.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "gameplay/GameManager.h"
#include "meta/BattleUILogic.h"
#include "meta/RankManager.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"

namespace {
constexpr const char* kTag = "Battle";

// A static inside a function is built on first use, so callers do not depend on the order in which
// globals are initialised.
engine::Ref<BattleManager>& CurrentInstance() {
  static engine::Ref<BattleManager> instance;
  return instance;
}
}  // namespace

// Creates the manager on first use, in the persistent scene. Use HasInstance to ask without
// creating one.
BattleManager* BattleManager::Instance() {
  if (BattleManager* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("BattleManager", world.persistentScene());
  return object->AddComponent<BattleManager>();
}

bool BattleManager::HasInstance() { return CurrentInstance().Get() != nullptr; }

void BattleManager::Awake() {
  CurrentInstance() = engine::Ref<BattleManager>(this);
  UserList.clear();
  for (int i = 0; i < kPlayerNum; ++i) UserList.push_back(std::make_shared<BattleUserData>());
}

void BattleManager::OnDestroy() {
  if (CurrentInstance().Is(this)) CurrentInstance() = nullptr;
}

void BattleManager::Update() {
  // Robot pictures are fetched for battles on the device as well, so this runs before the online_
  // check.
  if (pendingDownloads_ > 0) DownloadMgr::Instance().Update();
  // Polled even when offline: after a Leave, the link still has to finish and free its closing
  // connection.
  link_.Poll();
  if (!online_) return;
  // A match has to be applied before boards and rematch requests, because those find their slot by
  // the seat set here.
  if (link_.TakeMatch()) ApplyMatch();
  if (link_.boardVersion() != boardSeen_) ApplyBoard();
  ApplyAgain();
}

// The choice between server and device is made for a fresh battle only; a rematch stays with the
// kind that was played.
void BattleManager::Match(bool again) {
  if (!again) {
    online_ = BattleLink::Available();
    if (online_) return JoinOnline();
    if (link_.connected()) link_.Leave();
  } else if (online_) {
    // The server has drawn the rematch (ApplyMatch); the records start from nothing.
    for (const BattleUserDataPtr& user : UserList) {
      // isDeath is not reset here: ApplyMatch has already set it from the server's data for the
      // new match.
      user->score = user->rank = 0;
      user->isWin = user->isAgain = false;
    }
    return;
  }
  MatchOnDevice(again);
}

// On a rematch, opponents who asked to play again keep their name and picture, and the others are
// replaced. If slot 1 has isAgain and slot 2 does not, only slot 2 of the two is cleared and drawn
// anew. A fresh match replaces both. isAgain is therefore read first and reset at the end of the
// pass.
void BattleManager::MatchOnDevice(bool again) {
  for (int i = 0; i < kPlayerNum; ++i) {
    BattleUserData& user = *UserList[static_cast<size_t>(i)];
    if (!user.IsLocalPlayer() && (!again || !user.isAgain)) {
      user.Clear();
      // Raised before FillOpponent, since RandomAvatar copies the ticket that is current when it
      // runs.
      ++avatarTickets_[static_cast<size_t>(i)];
    }
    // An empty id marks a slot that still has to be filled.
    if (user.id.empty()) {
      if (i == 0) {
        FillLocalPlayer(user);
      } else {
        FillOpponent(i, user);
      }
    }
    if (i == 0) {
      user.winRate = PlayerLocalData::BattleGameNumWin();
      user.real = false;
      user.seat = -1;
    }
    user.score = user.rank = 0;
    user.isWin = user.isDeath = user.isAgain = false;
  }
}

void BattleManager::JoinOnline() {
  for (int i = 0; i < kPlayerNum; ++i) {
    BattleUserData& user = *UserList[static_cast<size_t>(i)];
    if (i == 0) {
      if (user.id.empty()) FillLocalPlayer(user);
      user.winRate = PlayerLocalData::BattleGameNumWin();
      user.score = user.rank = 0;
      user.isWin = user.isDeath = user.isAgain = false;
      user.real = true;
      user.seat = -1;
      continue;
    }
    // Filled by the server's match.
    user.Clear();
    // A picture still on its way for the earlier occupant will now be refused by LoadAvatar.
    ++avatarTickets_[static_cast<size_t>(i)];
  }
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  const std::string name = fb && !fb->GetUserInfo().name.empty() ? fb->GetUserInfo().name : "Player";
  link_.Join(name);
}

// online_ is cleared first, so Update applies nothing more from the link, and the slots get new
// opponents made on the device.
void BattleManager::FallBackToDevice() {
  online_ = false;
  if (link_.connected()) link_.Leave();
  MatchOnDevice(false);
}

void BattleManager::LeaveOnline() {
  if (link_.connected()) link_.Leave();
}

bool BattleManager::InLiveMatch() const {
  if (!online_ || !link_.connected()) return false;
  // A run goes at its own pace: the server times nothing within it, and the reports wait for
  // their rate in the link.
  GameManager* game = GameManager::Instance();
  return !(game && game->IsRunActive());
}

// Puts our seat in slot 0 and the others in the following slots in the order listed. If ours is
// seat 2 and the list has seats 0, 1 and 2, they take slots 1, 2 and 0. Players beyond the last
// slot are skipped.
void BattleManager::ApplyMatch() {
  const BattleLink::Match& match = link_.match();
  ++matchSerial_;
  boardSeen_ = link_.boardVersion();
  int next = 1;
  for (const BattleLink::Player& player : match.players) {
    const bool mine = player.seat == match.seat;
    if (!mine && next >= kPlayerNum) continue;
    const int slot = mine ? 0 : next++;
    BattleUserData& user = *UserList[static_cast<size_t>(slot)];
    if (!mine) {
      user.Clear();
      ++avatarTickets_[static_cast<size_t>(slot)];
      user.userName = player.name;
      // Any id that is not empty marks the slot as taken, which SlotOfSeat needs to find it.
      user.id = std::to_string(slot);
      user.winRate = player.winRate;
      // People show their own default picture; the server's simulated players a robot's.
      if (!player.real) RandomAvatar(slot);
    }
    user.real = player.real;
    user.seat = player.seat;
    user.isDeath = player.out;
    user.score = user.rank = 0;
    user.isAgain = user.isWin = false;
  }
  for (; next < kPlayerNum; ++next) UserList[static_cast<size_t>(next)]->Clear();
  engine::Log::Infof(kTag, "online match {} on level {}: seat {}", match.id, match.levelId, match.seat);
}

// Vacant slots are passed over whatever their seat says; -1 means that nobody here holds the seat.
int BattleManager::SlotOfSeat(int seat) const {
  for (size_t i = 0; i < UserList.size(); ++i) {
    if (!UserList[i]->id.empty() && UserList[i]->seat == seat) return static_cast<int>(i);
  }
  return -1;
}

// The rows come best first, so the index is the current place counted from 0. A user without a row
// gets kPlayerNum, one past the last slot.
int BattleManager::BoardPosition(const BattleUserData& user) const {
  const auto& rows = link_.board();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].seat == user.seat) return static_cast<int>(i);
  }
  return kPlayerNum;
}

// Scores and deaths are taken over as sent, and seats without a slot are ignored. The rank is left
// for ApplyStanding.
void BattleManager::ApplyBoard() {
  boardSeen_ = link_.boardVersion();
  for (const BattleLink::Row& row : link_.board()) {
    const int slot = SlotOfSeat(row.seat);
    if (slot < 0) continue;
    BattleUserData& user = *UserList[static_cast<size_t>(slot)];
    user.score = row.score;
    user.isDeath = row.out;
  }
  if (BattleUILogic* board = BattleUILogic::Instance()) board->ShowServerBoard();
}

void BattleManager::ApplyAgain() {
  for (int seat : link_.TakeAgain()) {
    if (const int slot = SlotOfSeat(seat); slot >= 0) UserList[static_cast<size_t>(slot)]->isAgain = true;
  }
}

// Copies the final places and returns ours, or 0 if the standing does not list us. Coins are
// credited once per match id: with 200 coins and a prize of 50, the first call makes 250 and a
// repeated call changes nothing but still returns the place.
int BattleManager::ApplyStanding() {
  int mine = 0;
  int coins = 0;
  for (const BattleLink::Place& place : link_.standing()) {
    const int slot = SlotOfSeat(place.seat);
    if (slot < 0) continue;
    BattleUserData& user = *UserList[static_cast<size_t>(slot)];
    user.rank = place.place;
    user.score = place.score;
    if (slot == 0) {
      mine = place.place;
      coins = place.coins;
    }
  }
  const std::string& id = link_.match().id;
  if (mine > 0 && id != creditedMatch_) {
    creditedMatch_ = id;
    // The win counter follows the prize, not the place: any standing that pays us coins adds one.
    if (coins > 0) {
      PlayerLocalData::SetCoin(PlayerLocalData::Coin() + coins);
      PlayerLocalData::SetBattleGameNumWin(PlayerLocalData::BattleGameNumWin() + 1);
    }
  }
  return mine;
}

void BattleManager::FillLocalPlayer(BattleUserData& user) {
  user.userName = "You";
  user.id = GameConfig::myLocalId;
  user.country.clear();
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  if (fb && fb->IsLoggedIn()) user.avatar = fb->GetAvatarSp();
}

// user must be the record of slot index, because the picture is stored through the index and not
// through this reference.
void BattleManager::FillOpponent(int index, BattleUserData& user) {
  user.userName = RandomName();
  RandomAvatar(index);
  user.country.clear();
  user.id = std::to_string(index);
  user.winRate = PlayerLocalData::BattleGameNumWin() + engine::Random::Get().Range(1, 100);
}

// A slot whose picture has not arrived, or could not be loaded, shows the fallback sprite.
void BattleManager::ShowAvatar(engine::Image* image, const BattleUserData& user, const std::string& fallback) {
  if (!image) return;
  if (user.avatar && user.avatar->texture) {
    image->SetTexture(user.avatar->texture);
  } else {
    image->SetSprite(fallback);
  }
}

std::string BattleManager::RandomName() const { return RankManager::Instance()->RandomUserName(); }

void BattleManager::RandomAvatar(int index) {
  if (index < 0 || index >= kPlayerNum) return;
  const int n = engine::Random::Get().Range(kFirstAvatar, kLastAvatar + 1);
  const std::string fileName = "robot_avatar_" + std::to_string(n) + ".jpg";
  const std::string path = GameConfig::avatarPatch() + fileName;
  // Copied now and compared in LoadAvatar, so a late download cannot land on the slot's next
  // occupant.
  const uint64_t ticket = avatarTickets_[static_cast<size_t>(index)];
  if (engine::FileSystem::Exists(path)) {
    LoadAvatar(index, ticket, path);
    return;
  }
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = fileName;
  unit->downUrl = GameConfig::avatarURL() + fileName;
  unit->savePath = path;
  unit->maxSize = ContentLimits::kMaxPictureFileBytes;
  // A weak handle, because the download may outlive this component; both callbacks check it before
  // touching the manager.
  engine::Ref<BattleManager> self(this);
  unit->completeFun += [self, index, ticket, path](DownloadUnit&) {
    BattleManager* manager = self.Get();
    if (!manager) return;
    --manager->pendingDownloads_;
    if (engine::FileSystem::Exists(path)) manager->LoadAvatar(index, ticket, path);
  };
  unit->errorFun += [self, fileName](DownloadUnit&, const std::string& why) {
    engine::Log::Warnf(kTag, "avatar {} not fetched: {}", fileName, why);
    if (BattleManager* manager = self.Get()) --manager->pendingDownloads_;
  };
  // Counted before the download is handed over, so a callback that ran at once would still lower a
  // raised count. Update drives DownloadMgr while the count is above 0.
  ++pendingDownloads_;
  DownloadMgr::Instance().DownloadAsync(unit);
}

void BattleManager::LoadAvatar(int index, uint64_t ticket, const std::string& path) {
  // The slot has had another occupant since the draw.
  if (avatarTickets_[static_cast<size_t>(index)] != ticket) return;
  std::shared_ptr<engine::Sprite> sprite = VorniskTools::FileTool::GetSprite2dFromFile(path);
  // The null test comes first because the second test reads the sprite's texture.
  if (!sprite || VorniskTools::FileTool::IsBrokenPicture(sprite->texture.get())) {
    engine::Log::Warnf(kTag, "broken avatar {}; deleted", path);
    // Deleted so that a later draw fetches it again.
    engine::FileSystem::Remove(path);
    return;
  }
  UserList[static_cast<size_t>(index)]->avatar = std::move(sprite);
}
