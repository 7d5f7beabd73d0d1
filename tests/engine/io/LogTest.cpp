#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/ChildProcess.h"
#include "engine/io/Log.h"

namespace {

namespace fs = std::filesystem;

TEST(LogTest, ALineQuotingHugeOutsideTextStaysShortAndWholeCharacters) {
  const fs::path dir = fs::temp_directory_path() / ("temposight-logtest-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  engine::Log::ToFile(dir);
  // Ten megabytes of two-byte characters, as a hostile lane text would carry into a warning.
  std::string huge;
  for (int i = 0; i < 5 * 1024 * 1024; ++i) huge += "\xC3\xBC";
  engine::Log::Warn("Test", "lane '" + huge + "' is no number");
  engine::Log::Flush();
  std::ifstream in(dir / "temposight.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_LT(log.size(), 2048u);
  EXPECT_NE(log.find("bytes more"), std::string::npos) << log.substr(0, 200);
  const size_t cut = log.find("... (");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_NE(static_cast<unsigned char>(log[cut - 1]), 0xC3) << "no character cut in half";
  fs::remove_all(dir);
}

TEST(LogTest, AnUnwritableFolderCostsTheLogFileNotTheProgram) {
  EXPECT_NO_THROW(engine::Log::ToFile("/proc/no-such-folder-for-a-log"));
  EXPECT_NO_THROW(engine::Log::Info("Test", "still logging"));
}

// Download workers still running when the process ends log from their threads; a destructor of a
// static may log too. Neither may find the logger gone (a crash on exit, seen on loaded machines).
TEST(LogTest, LinesLoggedWhileTheProcessExitsStillArrive) {
  const ChildResult r = RunChild({std::string(TEMPOSIGHT_BINARY_DIR) + "/log_at_exit"}, {}, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("first line"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("still logging while the process exits"), std::string::npos) << r.out;
}

}  // namespace
