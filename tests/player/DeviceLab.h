#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/AESUtils.h"
#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Resources.h"
#include "engine/net/HttpSystem.h"
#include "player/FBManager.h"
#include "player/HttpSever.h"
#include "player/LocalSocialLogin.h"
#include "player/PlayerLocalData.h"
#include "player/SaveManager.h"
#include "player/SocialLoginService.h"
#include "ui/SDKManager.h"

// One installation of the game: a data directory that survives "restarts" (a fresh engine on the
// same folder), a small built-in catalogue, the local social login and a game-server address.
class Device {
 public:
  Device(std::filesystem::path dataDir, std::string serverUrl)
      : dataDir_(std::move(dataDir)), serverUrl_(std::move(serverUrl)) {}
  ~Device() { Stop(); }

  // Starts the application up to the title screen's work: profile, social login, snapshot, sync.
  void Start(const LocalSocialLogin::Account& account) {
    Boot(account);
    PlayerLocalData::InitData();
    SaveManager::Instance()->GetGameDataFromHttp();
  }
  // The engine and the platform services only, for a test that builds the title screen itself.
  void Boot(const LocalSocialLogin::Account& account) {
    Stop();
    engine::FileSystem::CreateDirectories(dataDir_);
    engine_ = std::make_unique<engine::Engine>(engine::EngineConfig{dataDir_, 1});
    engine_->scenes().CreateEmptyScene("Start");
    GameConfig::SetServerBaseUrl(serverUrl_);
    sdk_ = std::make_shared<LocalSocialLogin>(std::vector<LocalSocialLogin::Account>{account});
    engine_->System<SocialLoginService>().Use(sdk_);
    VorniskTools::SDKManager::Create();
  }
  void Stop() {
    if (!engine_) return;
    engine_->Quit();
    engine_->Frame(0.0);
    engine_.reset();
    sdk_.reset();
    GameConfig::SetServerBaseUrl("");
  }
  // Steps frames until no request, delayed action or callback is left, at most about 5 s.
  bool Settle() {
    int quietFrames = 0;
    for (int i = 0; i < 5000; ++i) {
      engine_->Frame(0.02);
      const bool busy = engine_->System<engine::HttpSystem>().client().pending() > 0 || engine_->delays().pending() > 0 ||
                        (SaveManager::HasInstance() && SaveManager::Instance()->StartSnapshotPending());
      quietFrames = busy ? 0 : quietFrames + 1;
      if (quietFrames >= 3) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Signs in through the social login as a sign-in button would, and settles.
  bool SignIn(const std::function<void()>& hideButton = {}) {
    bool answered = false;
    bool result = false;
    fb()->Login([&](bool ok) {
      answered = true;
      result = ok;
    });
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(answered);
    return answered && result;
  }
  // A level's best score, stars and favourite mark, as a results panel would store them.
  void Play(int levelId, int score, int stars, bool favourite) {
    SongDataPtr level = DataManager::Instance()->GetLevelDataByLevelID(levelId);
    ASSERT_NE(level, nullptr);
    SongData::SetLevelScore(*level, score);
    SongData::SetLevelStar(*level, stars);
    SongData::SetFavorite(*level, favourite ? 1 : 0);
  }

  VorniskTools::FBManager* fb() const { return VorniskTools::FBManager::GetInstance(); }
  LocalSocialLogin& sdk() const { return *sdk_; }
  engine::Engine& engine() const { return *engine_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  void SetServerUrl(std::string url) { serverUrl_ = std::move(url); }

 private:
  std::filesystem::path dataDir_;
  std::string serverUrl_;
  std::unique_ptr<engine::Engine> engine_;
  std::shared_ptr<LocalSocialLogin> sdk_;
};

// A folder of the test with a small built-in catalogue (songs 1 and 2, a normal and a hard level
// each: 1001, 2001, 1002, 2002) and room for devices.
class DeviceLab {
 public:
  DeviceLab() : root_(MakeRoot()) {
    WriteCatalogue();
    engine::Resources::AddRoot(root_ / "resources");
  }
  ~DeviceLab() {
    devices_.clear();
    engine::Resources::ClearExtraRoots();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  Device& NewDevice(const std::string& name, const std::string& serverUrl) {
    devices_.push_back(std::make_unique<Device>(root_ / name, serverUrl));
    return *devices_.back();
  }
  static LocalSocialLogin::Account Account(const std::string& id = "7001", const std::string& name = "Ann") {
    return {id, name, ""};
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  static std::filesystem::path MakeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "temposight-device-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }
  void WriteCatalogue() {
    using Json = VorniskTools::JsonText::Value;
    Json list = Json::array();
    const std::vector<std::pair<std::string, std::string>> levels = {
        {"1001", "normal"}, {"2001", "hard"}, {"1002", "normal"}, {"2002", "hard"}};
    for (const auto& [id, difficulty] : levels) {
      const std::string song = id.back() == '1' ? "Windfall" : "Lantern";
      list.push_back(Json::array({id, song, "Artist", difficulty, "star", "", "http://x/m.mp3", "3", "http://x/c.png",
                                  "Path1", "128.5", "1500", "90000", "a;b", "", "", ""}));
    }
    const auto gameData = root_ / "resources" / "GameData";
    engine::FileSystem::WriteAtomic(gameData / "PathWeight.json", R"([["Path1",1,0,0,0,"0"]])");
    engine::FileSystem::WriteAtomic(gameData / "SongList_v2.json",
                                    VorniskTools::AESUtils::AESEncrypt(list.dump(), GameConfig::aesKey()));
  }

  std::filesystem::path root_;
  std::vector<std::unique_ptr<Device>> devices_;
};
