#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/io/FileSystem.h"
#include "engine/net/Http.h"
#include "engine/net/HttpFileDownload.h"
#include "engine/net/HttpTransfer.h"

using namespace engine;

namespace {

constexpr int64_t kLimit = 64 * 1024;
// What a hostile server offers: far more than any test may read (3 GB announced).
constexpr int64_t kHuge = 3'000'000'000LL;

// A loopback server whose answers are as long as a path asks, counting what it got out.
class LongAnswers {
 public:
  LongAnswers() {
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(1);
    // "/exact/N": N bytes with their length; "/announced": 3 GB announced, streamed until the
    // client goes; "/chunked": no length, streamed until the client goes.
    server.Get(R"(/exact/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'e'), "application/octet-stream");
    });
    server.Get("/announced", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(static_cast<size_t>(kHuge), "application/octet-stream",
                               [this](size_t, size_t length, httplib::DataSink& sink) { return Send(sink, length); });
    });
    server.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t, httplib::DataSink& sink) { return Send(sink, 65536); });
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LongAnswers() {
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  std::atomic<int64_t> sent{0};

 private:
  // Bounded even if the client never stops reading, so a broken client fails the test, not the machine.
  bool Send(httplib::DataSink& sink, size_t length) {
    if (sent > (1LL << 30)) return false;
    const std::string block(std::min<size_t>(length, 65536), 'h');
    sent += static_cast<int64_t>(block.size());
    return sink.write(block.data(), block.size());
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

struct LimitCase {
  const char* path;
  bool tooLarge;
  size_t body;  // expected body length when not too large
};

const LimitCase kCases[] = {
    {"/exact/1000", false, 1000},
    {"/exact/65536", false, 65536},  // exactly the limit is taken
    {"/exact/65537", true, 0},       // one byte over is refused by its announced length
    {"/announced", true, 0},
    {"/chunked", true, 0},
};

void ExpectBounded(const LimitCase& c, const HttpResponse& r, const LongAnswers& server) {
  SCOPED_TRACE(c.path);
  EXPECT_EQ(r.tooLarge, c.tooLarge) << r.error;
  if (c.tooLarge) {
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
    EXPECT_LE(static_cast<int64_t>(r.body.size()), kLimit) << "nothing past the limit is kept";
  } else {
    EXPECT_TRUE(r.ok()) << r.ErrorText();
    EXPECT_EQ(r.body.size(), c.body);
  }
  // The server could write only what the sockets buffer before the client went away.
  EXPECT_LT(server.sent.load(), 64LL << 20);
}

TEST(HttpBodyLimitTest, BlockingTransferStopsReadingAtTheCallersLimit) {
  for (const LimitCase& c : kCases) {
    LongAnswers server;
    HttpRequest request;
    request.url = server.Url(c.path);
    request.maxBodyBytes = kLimit;
    request.stallTimeout = std::chrono::seconds(20);
    ExpectBounded(c, HttpTransfer::Perform(request), server);
  }
}

TEST(HttpBodyLimitTest, AsynchronousClientStopsReadingAtTheCallersLimit) {
  Engine engine;
  HeadlessRunner runner{engine};
  for (const LimitCase& c : kCases) {
    LongAnswers server;
    HttpRequest request;
    request.url = server.Url(c.path);
    request.maxBodyBytes = kLimit;
    std::optional<HttpResponse> got;
    Http::Send(request, [&](const HttpResponse& r) { got = r; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      runner.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got) << c.path;
    ExpectBounded(c, *got, server);
  }
}

TEST(HttpBodyLimitTest, ARequestWithoutALimitOfItsOwnStillHasOne) {
  HttpRequest request;
  EXPECT_GT(request.maxBodyBytes, 0);
  LongAnswers server;
  request.url = server.Url("/chunked");
  const HttpResponse r = HttpTransfer::Perform(request);
  EXPECT_TRUE(r.tooLarge);
  EXPECT_LE(static_cast<int64_t>(r.body.size()), HttpRequest::kDefaultMaxBodyBytes);
}

// A server that answers with headers that never end.
TEST(HttpBodyLimitTest, EndlessHeadersAreCutOff) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::atomic<int64_t> sent{0};
  std::thread flood([&] {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return;
    char request[4096];
    (void)::recv(c, request, sizeof request, 0);
    std::string head = "HTTP/1.1 200 OK\r\n";
    (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    while (sent < (1LL << 30)) {
      if (::send(c, line.data(), line.size(), MSG_NOSIGNAL) <= 0) break;
      sent += static_cast<int64_t>(line.size());
    }
    ::close(c);
  });
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  request.stallTimeout = std::chrono::seconds(20);
  const HttpResponse r = HttpTransfer::Perform(request);
  ::shutdown(listener, SHUT_RDWR);
  ::close(listener);
  flood.join();
  EXPECT_TRUE(r.tooLarge) << r.error;
  EXPECT_FALSE(r.ok());
  EXPECT_LT(r.headers.size(), static_cast<size_t>(HttpRequest::kMaxHeaderBytes / 1000 + 2));
  EXPECT_LT(sent.load(), 64LL << 20);
}

// A file download's limit bounds the whole file, the part already held included.
TEST(HttpBodyLimitTest, FileDownloadRefusesAFileOverTheLimitAndKeepsNoPart) {
  const auto dir = std::filesystem::temp_directory_path() / ("temposight-limit-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  struct Case {
    const char* path;
    int64_t held;  // bytes already in the partial file
    bool complete;
  };
  const Case cases[] = {
      {"/exact/65536", 0, true},
      {"/exact/65537", 0, false},
      {"/announced", 0, false},
      {"/chunked", 0, false},
      {"/exact/70000", 60000, false},  // resumed: 10,000 more bytes, but the file is over the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " holding " + std::to_string(c.held));
    LongAnswers server;
    const std::filesystem::path part = dir / "file.temp";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (c.held > 0) ASSERT_TRUE(FileSystem::WriteAtomic(part, std::string(static_cast<size_t>(c.held), 'p')));
    HttpRequest request;
    request.url = server.Url(c.path);
    request.maxBodyBytes = kLimit;
    request.stallTimeout = std::chrono::seconds(20);
    const HttpFileDownloadResult result = HttpFileDownload::Resume(request, part, -1, {}, nullptr);
    EXPECT_EQ(result.complete, c.complete) << result.error;
    EXPECT_EQ(result.tooLarge, !c.complete);
    if (c.complete) {
      EXPECT_EQ(std::filesystem::file_size(part), 65536u);
    } else {
      EXPECT_EQ(std::filesystem::file_size(part), 0u) << "nothing of it is kept to resume";
    }
    EXPECT_LT(server.sent.load(), 64LL << 20);
  }
  // A size the caller vouches for above the limit is refused before any traffic.
  LongAnswers server;
  HttpRequest request;
  request.url = server.Url("/exact/10");
  request.maxBodyBytes = kLimit;
  const HttpFileDownloadResult vouched = HttpFileDownload::Resume(request, dir / "v.temp", kLimit + 1, {}, nullptr);
  EXPECT_TRUE(vouched.tooLarge);
  EXPECT_FALSE(vouched.complete);
  EXPECT_EQ(server.sent.load(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
