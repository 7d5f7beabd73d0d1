#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BatchQueue.h"
#include "LoginRateLimiter.h"
#include "PeerAddress.h"
#include "RequestFraming.h"
#include "Utf8.h"
#include "WorkQueue.h"

namespace {

using game_server::RequestFraming;

TEST(RequestFramingTest, FindsWhereTheFirstRequestEndsOrWhyItIsRefused) {
  const std::string head = "POST /third HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    RequestFraming::Kind kind;
    size_t length;  // kComplete
    int status;     // kRefused
  };
  const std::string get = "GET /user/msg?user_id=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = head + "Content-Length: 5\r\n\r\nabcde";
  const std::vector<Case> cases = {
      {"a head cut short", "GET / HTTP/1.1\r\nHost:", RequestFraming::Kind::kIncomplete, 0, 0},
      {"a GET without a body", get, RequestFraming::Kind::kComplete, get.size(), 0},
      {"a GET and the start of the next", get + "GET /", RequestFraming::Kind::kComplete, get.size(), 0},
      {"a body still arriving", head + "Content-Length: 5\r\n\r\nabc", RequestFraming::Kind::kIncomplete, 0, 0},
      {"a body whole", post, RequestFraming::Kind::kComplete, post.size(), 0},
      {"a pipelined second request is not part of the first", post + post, RequestFraming::Kind::kComplete,
       post.size(), 0},
      {"the name in any case, spaces around the value", head + "content-LENGTH:   5 \r\n\r\nabcde",
       RequestFraming::Kind::kComplete, post.size() + 3, 0},
      {"two equal lengths", head + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nabcde",
       RequestFraming::Kind::kRefused, 0, 400},
      {"two different lengths", head + "Content-Length: 5\r\ncontent-length: 3\r\n\r\nabcde",
       RequestFraming::Kind::kRefused, 0, 400},
      {"a list of lengths", head + "Content-Length: 5, 5\r\n\r\nabcde", RequestFraming::Kind::kRefused, 0, 400},
      {"a signed length", head + "Content-Length: +5\r\n\r\nabcde", RequestFraming::Kind::kRefused, 0, 400},
      {"an empty length", head + "Content-Length:\r\n\r\n", RequestFraming::Kind::kRefused, 0, 400},
      {"a length beyond any number", head + "Content-Length: 99999999999999999999\r\n\r\n",
       RequestFraming::Kind::kRefused, 0, 400},
      {"a length and chunking", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       RequestFraming::Kind::kRefused, 0, 400},
      {"chunking alone", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
       RequestFraming::Kind::kRefused, 0, 411},
      {"a space before the colon", head + "Content-Length : 5\r\n\r\nabcde", RequestFraming::Kind::kRefused, 0, 400},
      {"a folded line", head + "X-A: b\r\n c\r\n\r\n", RequestFraming::Kind::kRefused, 0, 400},
      {"a line without a colon", head + "nonsense\r\n\r\n", RequestFraming::Kind::kRefused, 0, 400},
      {"a body over the limit", head + "Content-Length: 1001\r\n\r\n", RequestFraming::Kind::kRefused, 0, 413},
      {"a head over the limit", head + "X-Long: " + std::string(600, 'a'), RequestFraming::Kind::kRefused, 0, 431},
  };
  for (const Case& c : cases) {
    const RequestFraming::Frame frame = RequestFraming::Find(c.bytes, 512, 1000);
    EXPECT_EQ(frame.kind, c.kind) << c.what;
    if (c.kind == RequestFraming::Kind::kComplete) EXPECT_EQ(frame.length, c.length) << c.what;
    if (c.kind == RequestFraming::Kind::kRefused) {
      EXPECT_EQ(frame.status, c.status) << c.what;
      EXPECT_FALSE(frame.message.empty()) << c.what;
    }
  }
  // A head that waits for "100 Continue" before its body says so; one without a body does not.
  EXPECT_TRUE(RequestFraming::Find(head + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n", 512, 1000).expectsContinue);
  EXPECT_FALSE(RequestFraming::Find(head + "Expect: 100-continue\r\n\r\n", 512, 1000).expectsContinue);
}

TEST(Utf8Test, AcceptsEveryWellFormedSequenceAndNothingElse) {
  const std::vector<std::string> valid = {"", "plain", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                          "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"};
  const std::vector<std::string> invalid = {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80",
                                            "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                                            "\xF8\x88\x80\x80\x80", "\xFE", "\xFF", "\xC2", "\xE2\x82", "\xF0\x9F\x98",
                                            "\xC2\x41", "\xE2\x28\xA1"};
  for (const std::string& text : valid) EXPECT_TRUE(game_server::Utf8::IsValid(text)) << testing::PrintToString(text);
  for (const std::string& text : invalid) {
    EXPECT_FALSE(game_server::Utf8::IsValid(text)) << testing::PrintToString(text);
    EXPECT_FALSE(game_server::Utf8::IsValid("ok " + text + " ok")) << testing::PrintToString(text);
  }
}

TEST(PeerAddressTest, CountsIpv4AddressesAloneAndIpv6ByTheirSlash64) {
  EXPECT_EQ(game_server::PeerAddress::Key("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(game_server::PeerAddress::Key("::ffff:203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(game_server::PeerAddress::Key("2001:db8:1:2::1"), game_server::PeerAddress::Key("2001:db8:1:2:ffff::9"));
  EXPECT_NE(game_server::PeerAddress::Key("2001:db8:1:2::1"), game_server::PeerAddress::Key("2001:db8:1:3::1"));
}

TEST(LoginRateLimiterTest, ABurstThenOneLoginPerIntervalForEachAddress) {
  int64_t nowMs = 1'000'000;
  game_server::LoginRateLimiter limiter(3, 30, [&] { return nowMs; });  // one every 2 s after 3
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a"), 0) << i;
  EXPECT_EQ(limiter.Take("a"), 2);
  EXPECT_EQ(limiter.Take("b"), 0);  // another address has its own burst
  nowMs += 1000;
  EXPECT_EQ(limiter.Take("a"), 1);
  nowMs += 1000;
  EXPECT_EQ(limiter.Take("a"), 0);
  EXPECT_GT(limiter.Take("a"), 0);
  // A long pause refills the burst, no more.
  nowMs += 3'600'000;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a"), 0) << i;
  EXPECT_GT(limiter.Take("a"), 0);
}

TEST(LoginRateLimiterTest, AddressesThatAreFullAgainAreForgotten) {
  int64_t nowMs = 0;
  game_server::LoginRateLimiter limiter(2, 60, [&] { return nowMs; });
  for (int i = 0; i < 5000; ++i) limiter.Take("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  nowMs += 10'000;  // every bucket refilled
  for (int i = 0; i < 5000; ++i) limiter.Take("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256));
  // The old addresses were dropped when the map was pruned; only the recent ones are tracked.
  EXPECT_LE(limiter.trackedKeys(), 5000u + 1024u);
}

TEST(WorkQueueTest, AFullQueueRefusesAtOnceAndStopRunsWhatIsQueued) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int started = 0;
  std::atomic<int> ran{0};
  game_server::WorkQueue queue(2, 3);
  const auto blocking = [&] {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    ++ran;
  };
  ASSERT_TRUE(queue.TryPush(blocking));
  ASSERT_TRUE(queue.TryPush(blocking));
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started == 2; });  // both threads held
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.TryPush([&] { ++ran; })) << i;
  EXPECT_FALSE(queue.TryPush([&] { ++ran; }));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  queue.Stop();
  EXPECT_EQ(ran, 5);
  EXPECT_FALSE(queue.TryPush([&] { ++ran; }));
}

// What waits while the worker is busy is taken as one batch, oldest first, up to the batch size; a
// stopped queue refuses new jobs but still hands out those queued.
TEST(BatchQueueTest, JobsWaitingTogetherAreTakenTogetherInOrder) {
  using Jobs = std::vector<std::string>;
  game_server::BatchQueue<std::string> queue;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    std::string job = name;
    ASSERT_TRUE(queue.Push(job));
  }
  EXPECT_EQ(queue.TakeBatch(3), (Jobs{"a", "b", "c"}));
  EXPECT_EQ(queue.TakeBatch(10), (Jobs{"d", "e"}));

  // A worker waiting on an empty queue wakes for the next job.
  Jobs taken;
  std::thread worker([&] { taken = queue.TakeBatch(10); });
  std::string job = "f";
  ASSERT_TRUE(queue.Push(job));
  worker.join();
  EXPECT_EQ(taken, (Jobs{"f"}));

  job = "g";
  ASSERT_TRUE(queue.Push(job));
  queue.Stop();
  job = "refused";
  EXPECT_FALSE(queue.Push(job));
  EXPECT_EQ(job, "refused");  // handed back, not moved from
  EXPECT_EQ(queue.TakeBatch(10), (Jobs{"g"}));
  EXPECT_TRUE(queue.TakeBatch(10).empty());
}

}  // namespace
