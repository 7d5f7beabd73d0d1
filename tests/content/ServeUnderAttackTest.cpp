// The content server against clients a hostile network would send: slow header senders, odd
// ranges, pipelined requests.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <httplib.h>

#include "StaticFileServer.h"
#include "content/DownloadTestSupport.h"

namespace {

using content_tool::StaticFileServer;
using namespace std::chrono_literals;

// Opens a raw IPv4 connection to the loopback. The caller owns the descriptor and must close it; a
// failed connect gives -1.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // Without a receive timeout, a server that keeps a connection open in silence would block the
  // test forever.
  timeval wait{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  return fd;
}

// MSG_NOSIGNAL matters because the server may have closed the socket already, and the default
// SIGPIPE would end the whole test process. The result is ignored, since writing to a cut
// connection is expected here.
void Send(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Everything the server sends until it closes or stays silent for the receive timeout.
std::string ReceiveAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

class ServeUnderAttackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "root";
    WriteWhole((root_ / "ten.txt").string(), "0123456789");
    server_ = std::make_unique<StaticFileServer>(root_);
    // Set before serving starts, so it covers every connection; the slow-header test depends on
    // this 1 s limit.
    server_->SetRequestReadLimit(1s);
    // Port 0 lets the system choose a free port, and Bind returns the chosen one.
    port_ = server_->Bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    serving_ = std::async(std::launch::async, [this] { return server_->Run(); });
  }
  void TearDown() override {
    // Run returns only once the server is told to stop, so this has to come before the wait.
    server_->Stop();
    EXPECT_EQ(serving_.wait_for(5s), std::future_status::ready) << "the server stops promptly";
  }

  ScratchDir dir_;
  std::filesystem::path root_;
  std::unique_ptr<StaticFileServer> server_;
  int port_ = 0;
  // Declared last so it is destroyed first: a future from std::async waits for its task, which
  // still uses server_.
  std::future<bool> serving_;
};

TEST_F(ServeUnderAttackTest, SlowHeaderSendersAreCutOffAndOthersStayServed) {
  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) {
    const int fd = Connect(port_);
    ASSERT_GE(fd, 0);
    // The blank line that ends the headers is missing, so the server cannot start answering.
    Send(fd, "GET /ten.txt HTTP/1.1\r\nHost: x\r\n");
    slow.push_back(fd);
  }
  // Each keeps sending a header line now and then, never the end of its request.
  std::atomic<bool> dripping{true};
  // The lines come 400 ms apart, so a 1 s limit on silence alone would never fire while they flow.
  // Only a limit on the whole request cuts these clients off within the 2.4 s of dripping.
  std::thread drip([&] {
    for (int round = 0; round < 6 && dripping; ++round) {
      std::this_thread::sleep_for(400ms);
      for (int fd : slow) Send(fd, "X-Slow: " + std::to_string(round) + "\r\n");
    }
  });
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(3, 0);
  client.set_connection_timeout(3, 0);
  const auto answer = client.Get("/ten.txt");
  ASSERT_TRUE(answer) << "a normal client is served while 64 slow ones are connected";
  EXPECT_EQ(answer->body, "0123456789");
  // The server ends every slow request after its read limit, well before the dripping stops.
  int cutOff = 0;
  for (int fd : slow) {
    char byte;
    // Waits at most the 3 s receive timeout; a close or an error answer both end the request.
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    // A timeout means the server still holds the connection. A return of 0, a byte of an answer or
    // a reset all count as cut off.
    const bool stillWaiting = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (!stillWaiting) ++cutOff;
  }
  dripping = false;
  // The thread must end before the descriptors are closed, or it could write to a number the
  // system has already given to another socket.
  drip.join();
  for (int fd : slow) ::close(fd);
  EXPECT_EQ(cutOff, 64);
}

TEST_F(ServeUnderAttackTest, RangesAnswerWithinTheFile) {
  httplib::Client client("127.0.0.1", port_);
  struct Case {
    const char* range;
    int status;
    const char* contentRange;
    const char* body;
  };
  // The file has bytes 0 to 9. An end past the file is cut to 9, and a suffix longer than the file
  // starts at 0. A start past the end, or a number too large for 64 bits, gives 416, and a list of
  // ranges gets the whole file with 200.
  const Case cases[] = {
      {"bytes=0-1,4-5", 200, "", "0123456789"},
      {"bytes=5-999999", 206, "bytes 5-9/10", "56789"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"},
      {"bytes=-30", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=20-", 416, "bytes */10", ""},
      {"bytes=0-99999999999999999999999", 416, "bytes */10", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const auto r = client.Get("/ten.txt", {{"Range", c.range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    // A missing header reads as an empty string, which is how the 200 case shows that no
    // Content-Range was sent.
    EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange);
    if (c.status != 416) {
      EXPECT_EQ(r->body, c.body);
    }
  }
}

TEST_F(ServeUnderAttackTest, PipelinedRequestsAreAllAnswered) {
  const int fd = Connect(port_);
  ASSERT_GE(fd, 0);
  // All three requests leave in one send, so the server must keep what it has read beyond the
  // first. The last asks for a close, which lets ReceiveAll finish without waiting out its
  // timeout.
  Send(fd,
       "GET /ten.txt HTTP/1.1\r\nHost: x\r\n\r\n"
       "GET /ten.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=2-3\r\n\r\n"
       "GET /missing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string all = ReceiveAll(fd);
  ::close(fd);
  // The three statuses differ, so finding each one shows that its own request was answered; their
  // order is not checked.
  EXPECT_NE(all.find("HTTP/1.1 200"), std::string::npos) << all;
  EXPECT_NE(all.find("HTTP/1.1 206"), std::string::npos) << all;
  EXPECT_NE(all.find("HTTP/1.1 404"), std::string::npos) << all;
}

}  // namespace
