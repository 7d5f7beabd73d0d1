/*
 * Exercises the serving of a folder over HTTP at three levels: path resolution alone, a server
 * running on a thread of the test, and the built command-line tool running as a child process. The
 * first two call StaticFileServer directly. The last starts the tool, learns its port from the
 * first line it prints, sends raw requests and real downloads to it, then ends it with SIGTERM.
 * Each test works in its own scratch folder and a port the system picks.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include <httplib.h>

#include "StaticFileServer.h"
#include "content/DownloadTestSupport.h"
#include "content/MD5Utils.h"

extern char** environ;

namespace {

using content_tool::StaticFileServer;

TEST(DownloadServeTest, ResolvesOnlyFilesInsideTheRoot) {
  ScratchDir dir;
  const auto root = dir.path() / "root";
  WriteWhole((root / "sub/a.txt").string(), "a");
  WriteWhole((dir.path() / "secret.txt").string(), "s");
  // Both links sit inside the root, so only their targets can decide the outcome: this one leads
  // out and must be refused, in.txt stays within and is served.
  std::filesystem::create_symlink(dir.path() / "secret.txt", root / "out.txt");
  std::filesystem::create_symlink(root / "sub/a.txt", root / "in.txt");
  struct Case {
    const char* path;
    bool served;
  };
  // The escaping paths name a file that exists: "/sub/../../secret.txt" climbs from sub to the
  // root, then to its parent, where secret.txt lies. A refusal therefore can't come from a missing
  // file.
  const Case cases[] = {
      {"/sub/a.txt", true},        {"/./sub//a.txt", true},       {"/in.txt", true},
      {"/../secret.txt", false},   {"/sub/../../secret.txt", false}, {"/sub/..", false},
      {"/out.txt", false},         {"/sub\\a.txt", false},        {"sub/a.txt", false},
      {"/", false},                {"/sub/", false},              {"", false},
      {"/missing.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StaticFileServer::Resolve(root, c.path).has_value(), c.served) << c.path;
  // The explicit length 12 keeps the NUL and the "x" after the 10 characters of a valid path. Cut
  // at the NUL, it would name a real file.
  EXPECT_FALSE(StaticFileServer::Resolve(root, std::string_view("/sub/a.txt\0x", 12)).has_value());
}

TEST(DownloadServeTest, RangesHonourIfRangeAndTheEntityTagFollowsTheFile) {
  ScratchDir dir;
  const auto root = dir.path() / "root";
  WriteWhole((root / "list.json").string(), "0123456789");
  StaticFileServer server(root);
  const int port = server.Bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.Run(); });
  httplib::Client client("127.0.0.1", port);
  const auto first = client.Get("/list.json");
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());

  // With a matching tag the range holds: offsets 4 to 9 of the 10 bytes, so six bytes come back.
  const auto same = client.Get("/list.json", {{"Range", "bytes=4-"}, {"If-Range", etag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 206);
  EXPECT_EQ(same->body, "456789");
  // A tag that doesn't match cancels the range, so a client never joins its old bytes to a
  // different version.
  const auto other = client.Get("/list.json", {{"Range", "bytes=4-"}, {"If-Range", "\"stale\""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_EQ(other->body, "0123456789");
  // The last valid offset is 9, so a range starting at 10 can't be satisfied.
  const auto beyond = client.Get("/list.json", {{"Range", "bytes=10-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */10");

  WriteWhole((root / "list.json").string(), "a newer list");
  const auto changed = client.Get("/list.json");
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->get_header_value("ETag"), etag);
  server.Stop();
  serving.join();
}

// The status line of a request sent byte for byte (clients would clean up the path first).
std::string RawStatusLine(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: x\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) reply.assign(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // Without a line end, find gives npos and the whole reply is returned; a failed connection gives
  // an empty string, which fails the caller's comparison.
  return reply.substr(0, reply.find("\r\n"));
}

struct ServeProcess {
  pid_t pid = -1;
  int port = -1;
  // Stays open until the child has ended, since a write to a pipe without a reader would raise
  // SIGPIPE there.
  FILE* out = nullptr;
};

ServeProcess StartServe(const std::string& root) {
  ServeProcess serve;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return serve;
  const std::string program = std::string(TEMPOSIGHT_BINARY_DIR) + "/tools/content/temposight-content";
  std::vector<std::string> args{program, "serve", "--root", root, "--port", "0"};
  // Points into the strings of args, which must stay unchanged until the spawn; the list has to
  // end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const int rc = posix_spawn(&serve.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent's write end is closed by now, so fgets meets end of file if the child exits
  // silently, instead of blocking forever.
  serve.out = ::fdopen(pipeFds[0], "r");
  if (rc != 0) {
    serve.pid = -1;
    return serve;
  }
  char line[512] = {};
  if (std::fgets(line, sizeof line, serve.out)) {
    const std::string text(line);
    const size_t colon = text.rfind(':');
    if (text.rfind("Serving ", 0) == 0 && colon != std::string::npos) serve.port = std::atoi(text.c_str() + colon + 1);
  }
  return serve;
}

TEST(DownloadServeTest, ServeCommandFeedsTheDownloadManagerAndStopsOnSigterm) {
  ScratchDir dir;
  const auto root = dir.path() / "content";
  const std::string music = PatternBytes(250'000, 3);
  const std::string level = PatternBytes(40'000, 4);
  WriteWhole((root / "Music/song.mp3").string(), music);
  WriteWhole((root / "Level/1001.json").string(), level);
  WriteWhole((dir.path() / "private.txt").string(), "not for the network");

  ServeProcess serve = StartServe(root.string());
  ASSERT_GT(serve.pid, 0);
  ASSERT_GT(serve.port, 0) << "no listening address printed";
  const std::string base = "http://127.0.0.1:" + std::to_string(serve.port);

  EXPECT_EQ(RawStatusLine(serve.port, "/../private.txt"), "HTTP/1.1 404 Not Found");
  // Once decoded, this climbs two levels from Level and reaches private.txt beside the root.
  EXPECT_EQ(RawStatusLine(serve.port, "/Level/%2e%2e/%2e%2e/private.txt"), "HTTP/1.1 404 Not Found");

  const std::string musicTarget = dir.File("data/Music/song.mp3");
  WriteWhole(DownloadFileMac::PartPath(musicTarget), music.substr(0, 100'000));  // resumed
  DownloadMgr mgr(FastOptions());
  // The MD5 covers all 250,000 bytes, so the 100,000 already on disk and the rest must fit
  // together.
  auto musicUnit = MakeUnit(base + "/Music/song.mp3", musicTarget, MD5Utils::GetMD5HashFromString(music));
  auto levelUnit = MakeUnit(base + "/Level/1001.json", dir.File("data/Level/1001.json"));
  mgr.DownloadAsync(musicUnit);
  mgr.DownloadAsync(levelUnit);
  UnitRecord musicRecord, levelRecord;
  musicRecord.Attach(*musicUnit);
  levelRecord.Attach(*levelUnit);
  EXPECT_TRUE(UpdateUntil(mgr, [&] { return musicRecord.completes && levelRecord.completes; }));
  EXPECT_EQ(ReadWhole(musicTarget), music);
  EXPECT_EQ(ReadWhole(dir.File("data/Level/1001.json")), level);

  ::kill(serve.pid, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 500 && ended == 0; ++i) {
    ended = ::waitpid(serve.pid, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Here ended stays 0, so the assertion below still fails, but no child is left behind.
  if (ended == 0) ::kill(serve.pid, SIGKILL), ::waitpid(serve.pid, &status, 0);
  ASSERT_EQ(ended, serve.pid) << "did not stop on SIGTERM";
  // Death by the signal itself would make WIFEXITED false; the tool has to catch SIGTERM and
  // return 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::fclose(serve.out);
}

}  // namespace
