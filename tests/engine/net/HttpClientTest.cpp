/*
 * Runs the HTTP client against a real server on the loopback address and checks what its callbacks
 * receive. A test registers its handlers, calls Start, sends through Http, then steps frames with
 * StepUntil until a callback has filled a local variable. The handlers run on server threads, so
 * the flag that lets hanging ones go is atomic; the callbacks are expected on the test's own
 * thread and write plain locals. The last two tests need no server: they call the transfer and the
 * Content-Range parser directly.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/net/Http.h"
#include "engine/net/HttpSystem.h"
#include "engine/net/HttpTransfer.h"

using namespace engine;

namespace {

// Owns the server and the thread it listens on. Register handlers before Start, since the server
// thread reads them from then on.
class LoopbackHttp {
 public:
  LoopbackHttp() {
    server.set_tcp_nodelay(true);
    // An idle kept-alive connection holds a server worker for this many seconds, which would
    // otherwise drag out the destructor.
    server.set_keep_alive_timeout(1);
  }
  void Start() {
    // Binding happens on the calling thread, so the port is known before Start returns; the system
    // picks a free one, which lets several test runs share a machine.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() before the accept loop runs would be lost.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackHttp() {
    // Handlers must be let go before the server stops: stopping waits for its workers, and one
    // still in HoldUntilReleased would keep the join below waiting.
    release = true;
    server.stop();
    // Without a call to Start there is no thread, and joining an empty one throws.
    if (thread.joinable()) thread.join();
  }
  // Usable only after Start; before that the port is still 0.
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // For handlers that must hang until the test ends (bounded, so a broken test cannot hang).
  void HoldUntilReleased() const {
    for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  // Written by the test thread and read by handlers on server threads.
  std::atomic<bool> release{false};
};

// The members' order matters: the runner refers to the engine, and the server, declared first, is
// destroyed last, so it outlives the engine that talks to it.
class HttpClientTest : public ::testing::Test {
 protected:
  // Steps frames (1 ms of real time apart, for the network) until `done`, for at most 30 s of
  // wall time: a loaded machine under the sanitizers moves megabytes over loopback slowly.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      // Callbacks compare against this flag to tell whether they were called from within a frame.
      stepping = true;
      runner.Step();
      stepping = false;
      // Asked after the step, so at least one frame runs even if the condition already holds.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  LoopbackHttp http;
  Engine engine;
  HeadlessRunner runner{engine};
  bool stepping = false;
};

TEST_F(HttpClientTest, GetCompletesInsideAFrameOnTheMainThread) {
  http.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi there", "text/plain"); });
  http.Start();
  std::optional<HttpResponse> got;
  bool inFrame = false, onMain = false;
  const auto mainThread = std::this_thread::get_id();
  Http::Get(http.Url("/hello"), [&](const HttpResponse& r) {
    got = r;
    inFrame = stepping;
    onMain = std::this_thread::get_id() == mainThread;
  });
  // Long enough for a loopback answer to arrive while no frame runs; the result must still be
  // empty, because delivery waits for a step.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got) << "delivered outside the frame loop";
  ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
  EXPECT_TRUE(inFrame);
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(got->ok());
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "hi there");
  EXPECT_EQ(got->ContentLength(), 8);
}

TEST_F(HttpClientTest, PostSendsEncodedFormFieldsAndHeaders) {
  // Sends back the fields as the server decoded them, joined by bars, so one comparison covers the
  // encoding, the extra header and the content type.
  http.server.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_param_value("id") + "|" + req.get_param_value("name") + "|" +
                        req.get_header_value("X-Game") + "|" + req.get_header_value("Content-Type"),
                    "text/plain");
  });
  http.Start();
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = http.Url("/login");
  // The values hold the characters that form encoding gives a meaning. An unescaped & would end
  // the field early, and a bare + would arrive as a space.
  request.form = {{"id", "a b&c=d"}, {"name", "名前/é+%"}};
  request.headers = {{"X-Game", "tempo"}};
  std::optional<HttpResponse> got;
  Http::Send(request, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
  EXPECT_EQ(got->body, "a b&c=d|名前/é+%|tempo|application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, ByteRangeAsksForThoseBytesOnly) {
  http.server.Get("/data", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("0123456789abcdefghijklmnopqrstuvwxyz", "application/octet-stream");
  });
  http.Start();
  HttpRequest request;
  request.url = http.Url("/data");
  // Both ends are inclusive: 10 to 19 is ten bytes, from 'a' at offset 10 to 'j' at offset 19.
  request.range = HttpByteRange{10, 19};
  std::optional<HttpResponse> got;
  Http::Send(request, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
  EXPECT_EQ(got->status, 206);
  EXPECT_EQ(got->body, "abcdefghij");
  ASSERT_TRUE(got->ContentRange());
  EXPECT_EQ(got->ContentRange()->first, 10);
  EXPECT_EQ(got->ContentRange()->total, 36);
}

TEST_F(HttpClientTest, TimeOutsEndSilentServers) {
  http.server.Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
    http.HoldUntilReleased();
    res.set_content("late", "text/plain");
  });
  http.server.Get("/stalls", [&](const httplib::Request&, httplib::Response& res) {
    // Promises 1000 bytes, sends ten and then goes quiet, so the headers and some body arrive
    // before the silence. That separates a stall from a server that never answers.
    res.set_content_provider(1000, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) {
                                 http.HoldUntilReleased();
                                 // Gives up the unfinished body, which ends the connection.
                                 return false;
                               }
                               return sink.write("0123456789", 10);
                             });
  });
  http.Start();
  struct Case {
    const char* path;
    HttpRequest request;
  };
  HttpRequest noAnswer;
  noAnswer.url = http.Url("/silent");
  noAnswer.responseTimeout = std::chrono::milliseconds(150);
  HttpRequest stalled;
  stalled.url = http.Url("/stalls");
  stalled.stallTimeout = std::chrono::milliseconds(150);
  HttpRequest total;
  total.url = http.Url("/silent");
  total.totalTimeout = std::chrono::milliseconds(150);
  // Each request shortens just one of the three limits, so the timeout seen is the work of that
  // limit.
  for (const HttpRequest& request : {noAnswer, stalled, total}) {
    std::optional<HttpResponse> got;
    const auto start = std::chrono::steady_clock::now();
    Http::Send(request, [&](const HttpResponse& r) { got = r; });
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); })) << request.url;
    EXPECT_TRUE(got->timedOut) << request.url << " " << got->error;
    EXPECT_FALSE(got->ok());
    // Must stay below the roughly three seconds a handler holds on; otherwise the handler's own
    // end could pass for a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

TEST_F(HttpClientTest, CancelledRequestNeverCallsBack) {
  http.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 100 && !http.release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    res.set_content("done", "text/plain");
  });
  http.Start();
  int calls = 0;
  HttpRequest request;
  request.url = http.Url("/slow");
  // Completion and progress count into the same number, so a late call of either kind fails the
  // test.
  const auto id = Http::Send(request, [&](const HttpResponse&) { ++calls; },
                             [&](int64_t, int64_t) { ++calls; });
  runner.Step();
  Http::Cancel(id);
  // Lets the server answer after the cancel; the hundred frames that follow give a wrongly kept
  // request time to call back.
  http.release = true;
  for (int i = 0; i < 100; ++i) {
    runner.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(calls, 0);
  // The request must be gone from the client, not just silenced.
  EXPECT_EQ(engine.System<HttpSystem>().client().pending(), 0u);
}

TEST_F(HttpClientTest, DownloadWritesTheFileOnlyWhenCompleteWithProgress) {
  std::string body(300000, '\0');
  // The pattern repeats every 251 bytes, out of step with power-of-two buffers, so a lost or
  // swapped block changes the content. Byte 9, for example, is 279 % 251 = 28.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
  http.server.Get("/big.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  http.Start();
  const auto dir = std::filesystem::temp_directory_path() / ("temposight-net-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The folder was just removed and "sub" never made, so the download has to create both.
  const std::string target = (dir / "sub/big.bin").string();
  std::optional<HttpResponse> got, missing;
  std::vector<int64_t> progress;
  Http::Download(http.Url("/big.bin"), target, [&](const HttpResponse& r) { got = r; },
                 [&](int64_t received, int64_t total) {
                   progress.push_back(received);
                   EXPECT_EQ(total, 300000);
                 });
  // No handler exists for this path, so the server answers 404; that answer must not end up as a
  // file.
  Http::Download(http.Url("/none.bin"), (dir / "none.bin").string(), [&](const HttpResponse& r) { missing = r; }, {});
  ASSERT_TRUE(StepUntil([&] { return got && missing; }));
  EXPECT_TRUE(got->ok());
  std::ifstream in(target, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), body);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.bin"));
  // Nothing may be left beside the target under this name once the download is done.
  EXPECT_FALSE(std::filesystem::exists(target + ".download"));
  std::filesystem::remove_all(dir);
}

TEST_F(HttpClientTest, CallbacksMaySendAndCancelRequests) {
  // Large enough to arrive in pieces, so progress is reported while the transfer is still running.
  const std::string big(2'000'000, 'b');
  http.server.Get("/big", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "application/octet-stream"); });
  http.server.Get("/held", [&](const httplib::Request&, httplib::Response& res) {
    http.HoldUntilReleased();
    res.set_content("held", "text/plain");
  });
  http.server.Get("/small", [](const httplib::Request&, httplib::Response& res) { res.set_content("small", "text/plain"); });
  http.Start();
  HttpRequest held;
  held.url = http.Url("/held");
  int heldCalls = 0;
  const auto heldId = Http::Send(held, [&](const HttpResponse&) { ++heldCalls; });
  std::optional<HttpResponse> bigDone, smallDone;
  bool switched = false;
  HttpRequest bigRequest;
  bigRequest.url = http.Url("/big");
  Http::Send(bigRequest, [&](const HttpResponse& r) { bigDone = r; }, [&](int64_t, int64_t) {
    // Progress can be reported many times; only the first report cancels and sends.
    if (switched) return;
    switched = true;
    // The client has to drop one request and take on another while it is in the middle of calling
    // back for a third.
    Http::Cancel(heldId);
    Http::Get(http.Url("/small"), [&](const HttpResponse& r) { smallDone = r; });
  });
  ASSERT_TRUE(StepUntil([&] { return bigDone && smallDone; }));
  // Frees the held handler, so its answer would turn up in the next frames if the cancel had not
  // taken effect.
  http.release = true;
  for (int i = 0; i < 20; ++i) runner.Step();
  EXPECT_EQ(bigDone->body.size(), big.size());
  EXPECT_EQ(smallDone->body, "small");
  EXPECT_EQ(heldCalls, 0);
}

TEST(HttpTransferTest, RefusesSchemesOtherThanHttp) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", ""}) {
    HttpRequest request;
    request.url = url;
    const HttpResponse r = HttpTransfer::Perform(request);
    EXPECT_FALSE(r.ok()) << url;
    // Status 0 means that no HTTP answer was received at all.
    EXPECT_EQ(r.status, 0) << url;
    EXPECT_TRUE(r.body.empty()) << url;
  }
}

TEST(HttpContentRangeTest, ParsesTheForms) {
  struct Case {
    const char* text;
    bool valid;
    int64_t first, last, total;
  };
  // -1 stands for a part that is unknown. A bad span still leaves a usable total: in "bytes
  // 0-100/100" the last byte could be 99 at most, so just the 100 is kept. With neither span nor
  // total the text is rejected.
  const Case cases[] = {
      {"bytes 0-99/100", true, 0, 99, 100},
      {"bytes 37000-99999/100000", true, 37000, 99999, 100000},
      {"bytes 5-9/*", true, 5, 9, -1},
      {"bytes */1000", true, -1, -1, 1000},
      {"bytes 1000-999/1000", true, -1, -1, 1000},  // impossible span: total only
      {"bytes 0-100/100", true, -1, -1, 100},
      {"bytes */*", false, 0, 0, 0},
      {"items 0-1/2", false, 0, 0, 0},
      {"bytes 0-x/5", true, -1, -1, 5},
      {"garbage", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto range = HttpContentRange::Parse(c.text);
    ASSERT_EQ(range.has_value(), c.valid) << c.text;
    // Rejected texts have nothing to compare; the zeros in their rows are fillers.
    if (!range) continue;
    EXPECT_EQ(range->first, c.first) << c.text;
    EXPECT_EQ(range->last, c.last) << c.text;
    EXPECT_EQ(range->total, c.total) << c.text;
  }
}

}  // namespace
