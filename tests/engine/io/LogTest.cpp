#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
