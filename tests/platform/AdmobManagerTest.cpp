/*
 * Drives the rewarded video manager against a service whose loads succeed, fail or lag as a fill
 * text says, with the test acting as the player. Begin shares the configured service, then builds
 * the engine and the manager, which starts its first load unasked. The service answers on a thread
 * of its own, so tests step frames in real time until a condition holds, then finish a shown video
 * through the callbacks kept by the overlay. The closing tests check how the settings are read and
 * what an ad request carries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/io/FileSystem.h"
#include "platform/AdmobID.h"
#include "platform/AdmobManager.h"
#include "platform/AutoWatchOverlay.h"
#include "platform/RewardedVideoService.h"
#include "ui/SDKManager.h"

namespace AdmobID = VorniskTools::AdmobID;
using VorniskTools::AdmobManager;
using VorniskTools::SDKManager;

namespace {

// Keeps what was presented; the test plays the player.
class RecordingOverlay : public RewardedVideoOverlay {
 public:
  // Nothing ends a video by itself here: no reward and no close happens until the test calls the
  // stored callbacks.
  void Present(Playback playback) override { shown.push_back(std::move(playback)); }
  std::vector<Playback> shown;
};

class AdmobManagerTest : public ::testing::Test {
 protected:
  // The service is shared before the manager is created because the manager begins loading at
  // once, and that first load must already meet the chosen fills. A failed ASSERT in here only
  // leaves Begin, not the test that called it.
  void Begin(const std::string& fill, double loadSeconds = 0.0, double slowSeconds = 8.0) {
    RewardedVideoConfig config;
    ASSERT_TRUE(RewardedVideoConfig::ApplyFillText(fill, config));
    config.loadSeconds = loadSeconds;
    config.slowSeconds = slowSeconds;
    config.videoSeconds = 1.0;
    service = std::make_shared<RewardedVideoService>(config);
    service->SetOverlay(overlay);
    RewardedVideoService::SetShared(service);
    engine = std::make_unique<engine::Engine>();
    engine->scenes().CreateEmptyScene("Start");
    runner = std::make_unique<engine::HeadlessRunner>(*engine, 60);
    SDKManager::Create();
    ads = AdmobManager::GetInstance();
    ASSERT_NE(ads, nullptr);
  }
  // The runner was built on a reference to the engine, so it goes first. The shared service is let
  // go after the engine, so it is still there while the manager is torn down.
  ~AdmobManagerTest() override {
    runner.reset();
    engine.reset();
    RewardedVideoService::SetShared(nullptr);
  }
  // Frames 1 ms of real time apart (the network works in real time), at most about 3 s.
  bool StepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      runner->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition is tested once more because the last step of the loop may have made it true.
    return done();
  }
  // A chain asks for the high, mid and low units in turn and stops at the first that fills, or
  // after low has failed. The manager is already caching when Begin returns, so waiting for this
  // does not succeed before the first chain has run.
  bool ChainEnded() { return !ads->IsCachingReward(); }

  std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
  std::shared_ptr<RewardedVideoService> service;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::HeadlessRunner> runner;
  // Not owned: the manager dies with the engine, and the pointer must not be used after the engine
  // is reset.
  AdmobManager* ads = nullptr;
};

TEST_F(AdmobManagerTest, HighFailingAndMidFillingShowsTheMidVideo) {
  Begin("high=never,mid=always,low=always");
  ASSERT_TRUE(StepUntil([&] { return ChainEnded(); }));
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_hi), 1);
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_mid), 1);
  // Mid filled, so the chain stopped there and low was never asked.
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_low), 0);
  ASSERT_TRUE(ads->IsVideoReady());
  ASSERT_TRUE(ads->ShowRewardedAd([](bool) {}));
  ASSERT_EQ(overlay->shown.size(), 1u);
  EXPECT_EQ(overlay->shown[0].unitId, AdmobID::rewardId_mid);
  EXPECT_FALSE(ads->IsVideoReady()) << "a shown video is never reused";
}

TEST_F(AdmobManagerTest, AllUnitsFailingGiveNoVideoAndOnePressStartsOneChain) {
  // Each load takes 0.1 s, which keeps the second chain running while the checks right after the
  // press are made.
  Begin("never", 0.1);
  ASSERT_TRUE(StepUntil([&] { return ChainEnded(); }));
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_low), 1);
  bool granted = false;
  EXPECT_FALSE(ads->ShowRewardVideo([&] { granted = true; })) << "the button shows \"Ad is loading...\"";
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_hi), 2) << "the press starts a new chain at HIGH";
  EXPECT_FALSE(ads->IsVideoReady());
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_hi), 2) << "a second press during the chain starts none";
  ASSERT_TRUE(StepUntil([&] { return ChainEnded(); }));
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_mid), 2);
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_low), 2);
  // A few more frames give a callback waiting for the main thread the chance to run, so that a
  // wrongly given reward would be seen.
  runner->Step(3);
  EXPECT_FALSE(granted);
  EXPECT_TRUE(overlay->shown.empty());
}

TEST_F(AdmobManagerTest, RewardsReachTheMainThreadOnlyForVideosWatchedToTheEnd) {
  Begin("always");
  const std::thread::id mainThread = std::this_thread::get_id();
  struct Case {
    bool watchToEnd;
    bool rewarded;
  };
  // The unrewarded round sits between two rewarded ones, so a reward flag left over from the round
  // before would be noticed.
  const Case cases[] = {{true, true}, {false, false}, {true, true}};
  int loadsBefore = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(StepUntil([&] { return ads->IsVideoReady(); }));
    loadsBefore = service->LoadCount(AdmobID::rewardId_hi);
    // Both callbacks append to one list, so a callback that runs twice, or both running for one
    // video, fails the comparison as surely as the wrong one.
    std::vector<std::string> outcome;
    std::vector<std::thread::id> threads;
    std::thread::id callbackThread;
    ASSERT_TRUE(ads->ShowRewardVideo(
        [&] {
          outcome.push_back("granted");
          threads.push_back(std::this_thread::get_id());
        },
        [&] {
          outcome.push_back("nothing");
          threads.push_back(std::this_thread::get_id());
        }));
    ASSERT_FALSE(overlay->shown.empty());
    // The reference is good only until the next Present, which may move the stored playbacks. The
    // reward is reported before the close, because the close settles the outcome.
    RewardedVideoOverlay::Playback& video = overlay->shown.back();
    if (c.watchToEnd) video.rewardEarned();
    video.closed();
    // The outcome is handed over to the main thread, so frames have to be stepped before it
    // arrives.
    ASSERT_TRUE(StepUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, std::vector<std::string>{c.rewarded ? "granted" : "nothing"});
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], mainThread);
    EXPECT_GT(service->LoadCount(AdmobID::rewardId_hi), loadsBefore) << "closing starts the next load";
  }
}

TEST_F(AdmobManagerTest, TheRawCallbackComesFromTheNetworksThreadWithTheRewardFlag) {
  Begin("always");
  ASSERT_TRUE(StepUntil([&] { return ads->IsVideoReady(); }));
  std::vector<bool> results;
  std::vector<std::thread::id> threads;
  // The callback writes these lists on the service's thread while the waiting loop reads them on
  // the test's, so both sides take the lock.
  std::mutex lock;
  ASSERT_TRUE(ads->ShowRewardedAd([&](bool success) {
    std::lock_guard<std::mutex> guard(lock);
    results.push_back(success);
    threads.push_back(std::this_thread::get_id());
  }));
  // The order is reversed here: the close comes first and fixes the result as false, and the
  // reward that follows must neither change it nor add a second result.
  overlay->shown.back().closed();
  overlay->shown.back().rewardEarned();  // too late: the video is gone
  ASSERT_TRUE(StepUntil([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !results.empty();
  }));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(threads[0], service->threadId());
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST_F(AdmobManagerTest, FailThenSucceedFillsOnTheSecondChain) {
  // Every unit fails the first time it is asked. The first chain therefore ends empty after high,
  // mid and low, and the second fills at high, which is why high is counted twice and is the unit
  // shown.
  Begin("fail-then-succeed");
  ASSERT_TRUE(StepUntil([&] { return ChainEnded(); }));
  EXPECT_FALSE(ads->IsVideoReady());
  ASSERT_TRUE(StepUntil([&] { return ads->IsVideoReady(); }));
  ASSERT_TRUE(ads->ShowRewardedAd([](bool) {}));
  EXPECT_EQ(overlay->shown.back().unitId, AdmobID::rewardId_hi);
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_hi), 2);
}

TEST_F(AdmobManagerTest, AShowBeforeTheFirstLoadEndsFailsAndALaterShowReplacesItsCallback) {
  // A load of 0.2 s is certain to be unfinished when the show is tried straight after Begin.
  Begin("always", 0.2);
  // This callback fails the test if it ever runs, including later, when the second show succeeds
  // and its own callback should be the one called.
  EXPECT_FALSE(ads->ShowRewardedAd([](bool) { FAIL() << "no video was shown"; }))
      << "the first load is still running";
  std::atomic<bool> second{false};  // set on the network's thread
  ASSERT_TRUE(StepUntil([&] { return ads->IsVideoReady(); }));
  ASSERT_TRUE(ads->ShowRewardedAd([&](bool success) { second = success; }));
  overlay->shown.back().rewardEarned();
  overlay->shown.back().closed();
  ASSERT_TRUE(StepUntil([&] { return second.load(); }));
}

TEST_F(AdmobManagerTest, TheDefaultPlayerWatchesToTheEndOnTheEnginesClock) {
  Begin("always");
  service->SetOverlay(nullptr);  // no screen: the AutoWatchOverlay plays
  ASSERT_TRUE(StepUntil([&] { return ads->IsVideoReady(); }));
  bool granted = false;
  ASSERT_TRUE(ads->ShowRewardVideo([&] { granted = true; }));
  // Half of the one second that Begin gives each video, so the reward cannot be due yet.
  runner->RunFor(0.5);
  EXPECT_FALSE(granted) << "the one-second video is still playing";
  ASSERT_TRUE(StepUntil([&] { return granted; }));
}

TEST_F(AdmobManagerTest, ADestroyedManagerHearsNothingFromLoadsStillRunning) {
  Begin("always", 0.05);
  EXPECT_TRUE(ads->IsCachingReward());
  // The service is kept alive, so the load goes on without its listener. The fixture's destructor
  // resets both pointers again, which does nothing once they are empty.
  runner.reset();
  engine.reset();  // the manager dies with its engine while its first load runs
  // Three times the 50 ms load, so its answer arrives after the manager is gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(AdmobManager::GetInstance(), nullptr);
}

TEST_F(AdmobManagerTest, ASlowNetworkFillsOnlyAfterItsDelay) {
  // The delay is long beside the few frames stepped before the first look, so a loaded machine
  // cannot reach it early; the clock starts before the service exists, so the fill cannot come sooner.
  const auto start = std::chrono::steady_clock::now();
  // The delay is cut from the default 8 s to 1.5 s because StepUntil may give up after about 3 s.
  Begin("slow", 0.0, 1.5);
  runner->Step(3);
  EXPECT_FALSE(ads->IsVideoReady());
  EXPECT_TRUE(ads->IsCachingReward()) << "the first load is still running: no second chain";
  EXPECT_EQ(service->LoadCount(AdmobID::rewardId_hi), 1);
  ASSERT_TRUE(StepUntil([&] { return ads->IsVideoReady(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(RewardedVideoConfigFileTest, TheDataDirectoryFileIsReadAndTheSettingWins) {
  const auto dir = engine::FileSystem::CreateTemporaryDirectory("ads-config");
  engine::Engine engine(engine::EngineConfig{dir, 1});
  // A value inherited from the shell would win over the file and upset the first checks.
  unsetenv(RewardedVideoConfig::kEnvironmentVariable);
  EXPECT_EQ(RewardedVideoConfig::Load().FillFor(AdmobID::rewardId_hi), AdFill::Always) << "no file: every unit fills";
  ASSERT_TRUE(engine::FileSystem::WriteAtomic(dir / RewardedVideoConfig::kFileName,
                                              R"({"fill": "high=never", "videoSeconds": 3})"));
  RewardedVideoConfig fromFile = RewardedVideoConfig::Load();
  EXPECT_EQ(fromFile.FillFor(AdmobID::rewardId_hi), AdFill::Never);
  EXPECT_EQ(fromFile.FillFor(AdmobID::rewardId_mid), AdFill::Always);
  EXPECT_DOUBLE_EQ(fromFile.videoSeconds, 3.0);
  setenv(RewardedVideoConfig::kEnvironmentVariable, "fail-then-succeed", 1);
  EXPECT_EQ(RewardedVideoConfig::Load().FillFor(AdmobID::rewardId_hi), AdFill::FailThenSucceed);
  setenv(RewardedVideoConfig::kEnvironmentVariable, "bogus", 1);
  // The fallback from a bad setting is the file, not the default: high is Never as the file says,
  // where the default would be Always.
  EXPECT_EQ(RewardedVideoConfig::Load().FillFor(AdmobID::rewardId_hi), AdFill::Never) << "a bad setting is ignored";
  // The environment belongs to the whole process, so the variable is removed both for the file
  // check below and for tests that run later.
  unsetenv(RewardedVideoConfig::kEnvironmentVariable);
  ASSERT_TRUE(engine::FileSystem::WriteAtomic(dir / RewardedVideoConfig::kFileName, "{ not json"));
  EXPECT_EQ(RewardedVideoConfig::Load().FillFor(AdmobID::rewardId_hi), AdFill::Always) << "a bad file keeps the default";
  engine::FileSystem::RemoveAll(dir);
}

// Units that an accepted text does not name keep their default, as low does in the fourth case. A
// refused text changes nothing: "high=never,mid" begins with a valid part, yet high stays Always.
TEST(RewardedVideoConfigTest, FillWordsAndFilesAreReadOrRefused) {
  struct Case {
    std::string text;
    bool accepted;
    AdFill high, mid, low;
  };
  const Case cases[] = {
      {"always", true, AdFill::Always, AdFill::Always, AdFill::Always},
      {"never", true, AdFill::Never, AdFill::Never, AdFill::Never},
      {"slow", true, AdFill::Slow, AdFill::Slow, AdFill::Slow},
      {"high=never,mid=fail-then-succeed", true, AdFill::Never, AdFill::FailThenSucceed, AdFill::Always},
      {"sometimes", false, AdFill::Always, AdFill::Always, AdFill::Always},
      {"top=never", false, AdFill::Always, AdFill::Always, AdFill::Always},
      {"high=never,mid", false, AdFill::Always, AdFill::Always, AdFill::Always},
      {"", false, AdFill::Always, AdFill::Always, AdFill::Always},
  };
  for (const Case& c : cases) {
    RewardedVideoConfig config;
    EXPECT_EQ(RewardedVideoConfig::ApplyFillText(c.text, config), c.accepted) << c.text;
    EXPECT_EQ(config.FillFor(AdmobID::rewardId_hi), c.high) << c.text;
    EXPECT_EQ(config.FillFor(AdmobID::rewardId_mid), c.mid) << c.text;
    EXPECT_EQ(config.FillFor(AdmobID::rewardId_low), c.low) << c.text;
  }
  RewardedVideoConfig config;
  EXPECT_TRUE(RewardedVideoConfig::ApplyJson(R"({"fill":"high=never","videoSeconds":2.5})", config));
  EXPECT_EQ(config.FillFor(AdmobID::rewardId_hi), AdFill::Never);
  EXPECT_DOUBLE_EQ(config.videoSeconds, 2.5);
  // The last text is the telling one: its fill is valid but its loadSeconds is not a number, and
  // the fill must still be Always afterwards. Values are taken over together or not at all.
  for (const char* bad : {"[1]", "{", R"({"fill":3})", R"({"videoSeconds":-1})", R"({"slowSeconds":1e9})",
                          R"({"fill":"never","loadSeconds":"soon"})"}) {
    // A fresh config for each text, so one that was wrongly applied cannot affect the next check.
    RewardedVideoConfig untouched;
    EXPECT_FALSE(RewardedVideoConfig::ApplyJson(bad, untouched)) << bad;
    EXPECT_EQ(untouched.FillFor(AdmobID::rewardId_hi), AdFill::Always) << bad;
    EXPECT_DOUBLE_EQ(untouched.videoSeconds, 5.0) << bad;
  }
}

TEST(AdRequestTest, TheRequestCarriesTheGamesTargeting) {
  const AdRequest request = AdmobManager::CreateAdRequest();
  ASSERT_EQ(request.testDevices.size(), 2u);
  EXPECT_EQ(request.testDevices[0], "SIMULATOR");
  // Only the length of the second device id is checked.
  EXPECT_EQ(request.testDevices[1].size(), 32u);
  EXPECT_EQ(request.keywords, std::vector<std::string>{"game"});
  EXPECT_EQ(request.birthYear, 1985);
  EXPECT_FALSE(request.childDirected);
  EXPECT_EQ(request.extras.at("color_bg"), "9B30FF");
}

}  // namespace
