/*
 * Runs the built game in an offscreen window on one catalogue level, with autoplay, and passes
 * when the run exits cleanly and leaves a screenshot that is not empty.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A catalogue level in window mode: its extracted files must live until the run ends.
TEST(LevelIdWindowTest, BuiltInLevelPlaysToAScreenshot) {
  const auto dir = std::filesystem::temp_directory_path() / ("temposight-levelid-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  const auto png = dir / "frame.png";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + std::string(TEMPOSIGHT_BINARY_DIR) +
                          "/temposight --level-id 1001 --data-dir " + (dir / "data").string() +
                          " --autoplay --window 90x160 --screenshot-at 500 --screenshot " + png.string() +
                          " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // file_size throws when the file is missing, so a run that exits with 0 but writes no picture
  // fails here too.
  EXPECT_GT(std::filesystem::file_size(png), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
