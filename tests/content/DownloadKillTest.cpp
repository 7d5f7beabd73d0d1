/*
 * Checks that a download outlives the sudden death of its process. A helper program fetches from a
 * server inside the test, is killed in mid-body and is then run again on the same paths. The
 * server stalls the first body so that the kill meets a known minimum of written data, and its
 * request log shows where the second run resumed.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "content/DownloadTestServer.h"
#include "content/DownloadTestSupport.h"

extern char** environ;

namespace {

pid_t StartHelper(const std::string& url, const std::string& savePath) {
  const std::string program = std::string(TEMPOSIGHT_BINARY_DIR) + "/DownloadKillHelper";
  std::vector<std::string> args{program, url, savePath};
  // The pointers look into `args`, which must stay unchanged until the spawn; the list has to end
  // with a null.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

int64_t SizeOf(const std::string& path) {
  // A missing file gives -1 instead of an exception, so the wait loop can poll before the temp
  // file exists.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

TEST(DownloadKillTest, KilledProcessLeavesNoHalfFileAndTheNextRunResumes) {
  DownloadTestServer server;
  ScratchDir dir;
  const std::string body = PatternBytes(2'000'000, 77);
  server.Put("/music/song.mp3", body);
  server.stallAfterBytes = 300'000;  // the first body stops there until released
  const std::string target = dir.File("music/song.mp3");
  const std::string part = DownloadFileMac::PartPath(target);

  const pid_t first = StartHelper(server.Url("/music/song.mp3"), target);
  ASSERT_GT(first, 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (SizeOf(part) < 300'000 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GE(SizeOf(part), 300'000);
  ::kill(first, SIGKILL);
  const int status = WaitExit(first);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // Measured after the wait, when the dead process can write no more. This length must return as
  // the start of the second run's range.
  const int64_t kept = SizeOf(part);
  EXPECT_FALSE(Exists(target));
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, static_cast<int64_t>(body.size()));
  EXPECT_EQ(ReadWhole(part), body.substr(0, static_cast<size_t>(kept)));

  // Lifts the stall, which would otherwise hold up the second run's body as well.
  server.ReleaseAll();
  const pid_t second = StartHelper(server.Url("/music/song.mp3"), target);
  ASSERT_GT(second, 0);
  const int secondStatus = WaitExit(second);
  ASSERT_TRUE(WIFEXITED(secondStatus));
  ASSERT_EQ(WEXITSTATUS(secondStatus), 0);
  EXPECT_EQ(ReadWhole(target), body);
  EXPECT_FALSE(Exists(part));
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(kept) + "-");
}

}  // namespace
