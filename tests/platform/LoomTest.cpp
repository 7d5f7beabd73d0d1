/*
 * Checks that work queued through Loom, from whichever thread, runs on the main thread during the
 * next engine frame. The tests queue closures that write to local variables, step the runner by
 * one frame and look at what ran. Loom must be initialized once an engine and a scene exist, which
 * the fixture does; the last test does it by hand to compare two engines.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "platform/Loom.h"

namespace {

class LoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.scenes().CreateEmptyScene("Start");
    Loom::Initialize();
  }
  engine::Engine engine;
  engine::HeadlessRunner runner{engine, 60};
};

TEST_F(LoomTest, ActionsFromTwoThreadsRunNextFrameOnTheMainThreadInQueuedOrder) {
  const std::thread::id mainThread = std::this_thread::get_id();
  std::mutex orderLock;  // makes "the order queued" observable across the two threads
  std::vector<int> queued, ran;
  std::vector<std::thread::id> ranOn;
  auto queueFrom = [&](int base) {
    for (int i = 0; i < 200; ++i) {
      // The lock covers both the note in queued and the call to Loom. Without it the other thread
      // could slip in between, and the two orders could differ.
      std::lock_guard<std::mutex> guard(orderLock);
      const int ticket = base + i;
      queued.push_back(ticket);
      // The ticket is copied because it goes out of scope long before the action runs; the vectors
      // are taken by reference and outlive the step.
      Loom::QueueOnMainThread([&, ticket] {
        ran.push_back(ticket);
        ranOn.push_back(std::this_thread::get_id());
      });
    }
  };
  // The bases keep the tickets apart: 0 to 199 from one thread and 1000 to 1199 from the other.
  std::thread a(queueFrom, 0), b(queueFrom, 1000);
  a.join();
  b.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs on the queuing threads";
  runner.Step();
  EXPECT_EQ(ran, queued);
  for (const auto& id : ranOn) ASSERT_EQ(id, mainThread);
  EXPECT_EQ(Loom::PendingCount(), 0u);
}

TEST_F(LoomTest, WorkQueuedByAnActionWaitsForTheNextFrameAndAFailureSparesTheRest) {
  std::vector<std::string> ran;
  Loom::QueueOnMainThread([&] {
    ran.push_back("first");
    Loom::QueueOnMainThread([&] { ran.push_back("queued while running"); });
  });
  // The throwing action sits between two good ones, so the last one runs only if the exception is
  // caught per action.
  Loom::QueueOnMainThread([] { throw std::runtime_error("broken reward"); });
  Loom::QueueOnMainThread([&] { ran.push_back("after the failure"); });
  runner.Step();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "after the failure"}));
  runner.Step();
  EXPECT_EQ(ran.back(), "queued while running");
}

TEST_F(LoomTest, InitializeIsIdempotentAndTheDispatcherSurvivesSceneLoads) {
  Loom* dispatcher = Loom::Current();
  EXPECT_EQ(Loom::Initialize(), dispatcher);
  engine.scenes().Register("Game", [](engine::Scene&) {});
  engine.scenes().LoadScene("Game");
  int ran = 0;
  Loom::QueueOnMainThread([&] { ++ran; });
  runner.Step();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(Loom::Current(), dispatcher);
}

TEST(LoomEngineTest, WorkLeftByADeadEngineNeverRunsInTheNextOne) {
  // The counter lives outside both engines, so a leftover action could still raise it and be
  // noticed.
  int ran = 0;
  {
    engine::Engine first;
    first.scenes().CreateEmptyScene("Start");
    Loom::Initialize();
    Loom::QueueOnMainThread([&] { ++ran; });
  }
  engine::Engine second;
  second.scenes().CreateEmptyScene("Start");
  engine::HeadlessRunner runner{second, 60};
  Loom::Initialize();
  runner.Step();
  EXPECT_EQ(ran, 0);
}

}  // namespace
