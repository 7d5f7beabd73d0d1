#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/io/FileSystem.h"
#include "player/SaveData.h"

namespace {

namespace fs = std::filesystem;

// The save file is replaced by write, flush and rename: a process killed at any moment leaves the
// previous snapshot or the new one, complete.
TEST(SaveFileCrashTest, AKilledWriterLeavesAWholeSnapshot) {
  const std::string helper = std::string(TEMPOSIGHT_BINARY_DIR) + "/save_writer";
  ASSERT_TRUE(fs::exists(helper)) << helper;
  std::string pattern = (fs::temp_directory_path() / "temposight-savecrash-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dataDir = pattern;
  const fs::path saveFile = dataDir / "SavaData" / "data.json";
  std::mt19937 random(13);

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      ::execl(helper.c_str(), helper.c_str(), dataDir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    FILE* acks = ::fdopen(pipeFds[0], "r");
    int lastAck = 0;
    for (int wanted = 1 + round % 3; lastAck < wanted && std::fscanf(acks, "%d", &lastAck) == 1;) {
    }
    ASSERT_GE(lastAck, 1) << "the writer stopped early";
    // Somewhere inside a later write.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (std::fscanf(acks, "%d", &lastAck) == 1) {
    }
    std::fclose(acks);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto packed = engine::FileSystem::ReadText(saveFile);
    ASSERT_TRUE(packed);
    SaveData snapshot;
    ASSERT_NO_THROW(snapshot = SaveData::FromJsonText(SaveData::Unpack(*packed)));
    // The last acknowledged write, or the one it was in when it died.
    EXPECT_TRUE(snapshot.version == lastAck || snapshot.version == lastAck + 1)
        << "found " << snapshot.version << ", acknowledged " << lastAck;
    EXPECT_EQ(snapshot.songList.size(), 30000u);
  }
  std::error_code ec;
  fs::remove_all(dataDir, ec);
}

}  // namespace
