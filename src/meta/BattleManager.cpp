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
#include "meta/RankManager.h"
#include "player/FBManager.h"
#include "player/PlayerLocalData.h"

namespace {
constexpr const char* kTag = "Battle";

engine::Ref<BattleManager>& CurrentInstance() {
  static engine::Ref<BattleManager> instance;
  return instance;
}
}  // namespace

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
  if (pendingDownloads_ > 0) DownloadMgr::Instance().Update();
}

void BattleManager::Match(bool again) {
  for (int i = 0; i < kPlayerNum; ++i) {
    BattleUserData& user = *UserList[static_cast<size_t>(i)];
    if (!user.IsLocalPlayer() && (!again || !user.isAgain)) {
      user.Clear();
      ++avatarTickets_[static_cast<size_t>(i)];
    }
    if (user.id.empty()) {
      if (i == 0) {
        FillLocalPlayer(user);
      } else {
        FillOpponent(i, user);
      }
    }
    if (i == 0) user.winRate = PlayerLocalData::BattleGameNumWin();
    user.score = user.rank = 0;
    user.isWin = user.isDeath = user.isAgain = false;
  }
}

void BattleManager::FillLocalPlayer(BattleUserData& user) {
  user.userName = "You";
  user.id = GameConfig::myLocalId;
  user.country.clear();
  VorniskTools::FBManager* fb = VorniskTools::FBManager::GetInstance();
  if (fb && fb->IsLoggedIn()) user.avatar = fb->GetAvatarSp();
}

void BattleManager::FillOpponent(int index, BattleUserData& user) {
  user.userName = RandomName();
  RandomAvatar(index);
  user.country.clear();
  user.id = std::to_string(index);
  user.winRate = PlayerLocalData::BattleGameNumWin() + engine::Random::Get().Range(1, 100);
}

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
  ++pendingDownloads_;
  DownloadMgr::Instance().DownloadAsync(unit);
}

void BattleManager::LoadAvatar(int index, uint64_t ticket, const std::string& path) {
  // The slot has had another occupant since the draw.
  if (avatarTickets_[static_cast<size_t>(index)] != ticket) return;
  std::shared_ptr<engine::Sprite> sprite = VorniskTools::FileTool::GetSprite2dFromFile(path);
  if (!sprite || VorniskTools::FileTool::IsBrokenPicture(sprite->texture.get())) {
    engine::Log::Warnf(kTag, "broken avatar {}; deleted", path);
    // Deleted so that a later draw fetches it again.
    engine::FileSystem::Remove(path);
    return;
  }
  UserList[static_cast<size_t>(index)]->avatar = std::move(sprite);
}
