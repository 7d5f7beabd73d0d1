// One game per data folder: two processes on one profile each saved over the other's coins, stars
// and task progress. A second game is refused with a message and status 4; the lock is the
// system's, so it goes with its holder however that ends, even by SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "engine/io/DataFolderLock.h"

namespace {

const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kFixtures = std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";

class DataFolderLockTest : public ::testing::Test {
 protected:
  // The test's name is part of the folder's name besides the process id, so the two tests never
  // meet on one lock.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("temposight-folder-lock-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A file that does not exist yet reads as an empty string, so the polling loop below can call
  // this before the holder has created it.
  std::string LockFileText() const {
    std::ifstream in(dir / "data" / engine::DataFolderLock::kFileName);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir;
};

TEST_F(DataFolderLockTest, TheLockIsExclusiveAndGoesWithItsHolder) {
  std::string error;
  {
    // The block sets how long the lock lives: its handles are destroyed at the closing brace, and
    // the Acquire after it must then succeed.
    auto first = engine::DataFolderLock::Acquire(dir / "data", error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(LockFileText(), std::to_string(::getpid()) + "\n");
    // The second attempt comes from the same process and must still fail. A POSIX record lock
    // taken with fcntl would not do, since it never conflicts within its own process.
    EXPECT_FALSE(engine::DataFolderLock::Acquire(dir / "data", error));
    EXPECT_EQ(error, "another game (process " + std::to_string(::getpid()) + ") is using the data folder " +
                         (dir / "data").string() + "; close it first, or give this one another --data-dir");
    auto moved = std::move(*first);
    EXPECT_FALSE(engine::DataFolderLock::Acquire(dir / "data", error)) << "a moved lock is still held";
  }
  EXPECT_TRUE(engine::DataFolderLock::Acquire(dir / "data", error)) << error;
  // The parent folder is missing too, so this fails on opening the file and not on a held lock.
  // The message must tell the two apart.
  EXPECT_FALSE(engine::DataFolderLock::Acquire(dir / "missing" / "folder", error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST_F(DataFolderLockTest, ASecondGameIsRefusedUntilTheFirstIsKilled) {
  // The holder: the game in an offscreen window, paced by the wall clock, so it stays until killed.
  const std::string data = (dir / "data").string();
  // argv will hold pointers into these strings, so the vector must stay alive and unchanged until
  // the spawn.
  std::vector<std::string> args = {kGame, "--data-dir", data, "--content-url", "http://127.0.0.1:1",
                                   "--window", "180x320"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // The whole environment is copied and extended before any pointer is taken, because a growing
  // vector may move its strings and leave envp dangling.
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  env.emplace_back("SDL_VIDEODRIVER=offscreen");
  env.emplace_back("ALSOFT_DRIVERS=null");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t holder = 0;
  // The holder has to keep running while the test goes on, whereas RunChild hands back an exit
  // code and so lasts as long as its child. posix_spawn returns the error number itself, and 0
  // means success.
  ASSERT_EQ(posix_spawn(&holder, kGame.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  // A limit on a hang only: the holder takes the lock before it opens its window.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The comparison includes the newline, so a half-written id does not count: for process 4312,
  // "431" keeps the loop waiting.
  while (LockFileText() != std::to_string(holder) + "\n" && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The loop also ends at the time limit, so this check tells a held lock from a holder that never
  // got there.
  ASSERT_EQ(LockFileText(), std::to_string(holder) + "\n");

  const auto script = dir / "script.json";
  std::ofstream(script) << script::Steps({{script::Wait(100), script::Dump()}}).dump();
  const std::vector<std::string> scripted = {kGame, "--headless", "--script", script.string(), "--data-dir", data,
                                             "--content-url", "http://127.0.0.1:1"};
  const std::vector<std::string> level = {kGame, "--headless", "--autoplay", "--level-file",
                                          (kFixtures / "all_types.json").string(), "--song-record",
                                          (kFixtures / "song_normal.json").string(), "--path-weights",
                                          (kFixtures / "pathweights.json").string(), "--data-dir", data};
  const std::string says = "another game (process " + std::to_string(holder) + ") is using the data folder " + data;
  // Both ways to start are tried, the scripted game and the single level. Element 2 of each
  // command, "--script" or "--autoplay", says in a failure message which one it was.
  for (const auto& second : {scripted, level}) {
    const ChildResult refused = RunChild(second, {}, true);
    EXPECT_EQ(refused.exitCode, 4) << second[2] << ": " << refused.out;
    EXPECT_NE(refused.out.find(says), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("\"score\""), std::string::npos) << "nothing was played";
  }
  // A game that wrote its own id before it held the lock would fail here.
  EXPECT_EQ(LockFileText(), std::to_string(holder) + "\n") << "the refused game left the holder's mark";

  // SIGKILL cannot be caught, so the holder runs no cleanup of its own and only the system can
  // release the lock.
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int status = 0;
  // Waits until the holder is really gone. Without it the next game could start while the lock is
  // still held.
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  // kill also succeeds on a process that has ended but was not waited for, so this proves that the
  // holder was alive until the signal.
  ASSERT_TRUE(WIFSIGNALED(status));
  // The lock file still names the dead holder, yet both games must start: the lock decides, not
  // the text. They run in turn, so the first must also release it for the second.
  for (const auto& next : {scripted, level}) {
    const ChildResult played = RunChild(next, {}, true);
    EXPECT_EQ(played.exitCode, 0) << next[2] << ": " << played.out;
  }
}

}  // namespace
