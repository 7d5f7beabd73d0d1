/*
 * Exercises a reachability check that caches its answer and refreshes it with a background probe.
 * NetworkTool keeps this state statically, so the fixture resets it around every test. Most tests
 * inject a probe, and some also a clock, to control when an answer arrives and when it grows old.
 * IsNetworkReachability may wait for a first answer, while PeekNetworkReachability returns at
 * once, with no value if nothing is known yet.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "DownloadTestSupport.h"
#include "LoopbackContent.h"
#include "content/GameConfig.h"
#include "content/NetworkTool.h"

namespace {

using Clock = std::chrono::steady_clock;

class NetworkToolTest : public ::testing::Test {
 protected:
  NetworkToolTest() { NetworkTool::Reset(); }
  ~NetworkToolTest() override {
    // This body runs before the members are destroyed, while the injected probe and clock still
    // point to them.
    NetworkTool::Reset();
    GameConfig::SetContentBaseUrl("");
  }

  // A probe that counts its runs and answers `reachable`, and a clock the test moves.
  void InjectCountingProbe() {
    NetworkTool::SetProbe(
        [this] {
          ++probes;
          return reachable.load();
        },
        [this] { return now; });
  }
  // Peeks until the running probe's answer has come in (bounded).
  std::optional<bool> PeekUntil(bool expected) {
    // If the expected answer never comes, the last one seen is returned after about 2 s, so the
    // caller's comparison fails instead of hanging.
    std::optional<bool> answer;
    for (int i = 0; i < 2000; ++i) {
      answer = NetworkTool::PeekNetworkReachability();
      if (answer == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer;
  }

  // Atomic because the probe runs off the test thread while the test reads the count or changes
  // the answer.
  std::atomic<int> probes{0};
  std::atomic<bool> reachable{true};
  // Stands still until a test adds to it, so a cached answer does not age however long the test
  // really takes.
  Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
};

TEST_F(NetworkToolTest, RealCheckFollowsTheContentServer) {
  // No routes are added, so the check must succeed without the server having any page to offer.
  LoopbackContent server;
  server.Start();
  GameConfig::SetContentBaseUrl("http://127.0.0.1:" + std::to_string(server.port));
  EXPECT_TRUE(NetworkTool::IsNetworkReachability());

  // Without this reset the cached true from the first server could still be fresh and hide the
  // changed address.
  NetworkTool::Reset();
  GameConfig::SetContentBaseUrl("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
  EXPECT_FALSE(NetworkTool::IsNetworkReachability());
}

TEST_F(NetworkToolTest, FirstAnswerIsWaitedForThenEveryFrameReadsTheCache) {
  InjectCountingProbe();
  EXPECT_TRUE(NetworkTool::IsNetworkReachability());
  for (int frame = 0; frame < 1000; ++frame) {
    ASSERT_TRUE(NetworkTool::IsNetworkReachability());
    ASSERT_EQ(NetworkTool::PeekNetworkReachability(), std::optional<bool>(true));
  }
  // One waiting call and 2000 reads in the loop have shared a single probe.
  EXPECT_EQ(probes.load(), 1);
}

TEST_F(NetworkToolTest, AStaleAnswerIsServedWhileAFreshProbeRuns) {
  InjectCountingProbe();
  ASSERT_TRUE(NetworkTool::IsNetworkReachability());
  reachable = false;
  // One millisecond short of the limit the old answer is still fresh, so no probe starts. The 2 ms
  // added below put its age 1 ms past the limit.
  now += NetworkTool::kFreshFor - std::chrono::milliseconds(1);
  EXPECT_TRUE(NetworkTool::IsNetworkReachability());
  EXPECT_EQ(probes.load(), 1);

  now += std::chrono::milliseconds(2);
  // The old answer still stands for this call; the refresh brings the new one.
  EXPECT_EQ(NetworkTool::PeekNetworkReachability(), std::optional<bool>(true));
  EXPECT_EQ(PeekUntil(false), std::optional<bool>(false));
  // The repeated peeks started one refresh between them, not one each.
  EXPECT_EQ(probes.load(), 2);
  EXPECT_FALSE(NetworkTool::IsNetworkReachability());
}

TEST_F(NetworkToolTest, PeekNeverWaitsForTheFirstProbe) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // The lambda holds its own copy of the shared future, and the probe cannot finish before release
  // is set.
  NetworkTool::SetProbe([gate] {
    gate.wait();
    return true;
  });
  EXPECT_EQ(NetworkTool::PeekNetworkReachability(), std::nullopt);
  EXPECT_EQ(NetworkTool::PeekNetworkReachability(), std::nullopt);
  release.set_value();
  EXPECT_EQ(PeekUntil(true), std::optional<bool>(true));
}

TEST_F(NetworkToolTest, AProbeThatHangsCountsAsUnreachableAfterTheLimit) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  NetworkTool::SetProbe([gate] {
    gate.wait();
    return true;
  });
  const auto start = Clock::now();
  EXPECT_FALSE(NetworkTool::IsNetworkReachability());
  EXPECT_LT(Clock::now() - start, NetworkTool::kProbeTimeout + std::chrono::seconds(2));
  // The false from the timeout is not final: once the gate opens, later peeks turn to true.
  release.set_value();
  EXPECT_EQ(PeekUntil(true), std::optional<bool>(true));
}

}  // namespace
