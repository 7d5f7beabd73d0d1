/*
 * Runs the game binary through the shell and judges it from outside: by the picture it writes for
 * a valid level, and by its exit code for bad arguments.
 */
#include <gtest/gtest.h>

#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>


namespace {
const std::filesystem::path kFixtures = std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "tests/fixtures/gameplay";

// The game binary in its window mode, on the offscreen driver: the frame at a track time is
// written as a PNG of the window's size, with the scene drawn (many colours, not a cleared frame).
TEST(DesktopGameTest, ScreenshotOfAFrameAtATrackTime) {
  const auto dir = std::filesystem::temp_directory_path() / ("temposight-shot-" + std::to_string(getpid()));
  // Clearing the directory first means a picture left by an earlier run can't pass for this one's.
  std::filesystem::remove_all(dir);
  const auto png = dir / "frame.png";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + std::string(TEMPOSIGHT_BINARY_DIR) +
                          "/temposight --level-file " + (kFixtures / "all_types.json").string() + " --song-record " +
                          (kFixtures / "song_normal.json").string() + " --path-weights " +
                          (kFixtures / "pathweights.json").string() + " --data-dir " + (dir / "data").string() +
                          " --autoplay --window 180x320 --screenshot-at 2500 --screenshot " + png.string() +
                          " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int w = 0, h = 0, n = 0;
  // Asking for 3 channels gives packed RGB whatever the PNG holds, which the i * 3 indexing below
  // relies on.
  unsigned char* data = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, 180);
  EXPECT_EQ(h, 320);
  std::set<int> colours;
  // Each channel keeps its top 5 bits, packed into a 15-bit key, so nearly equal shades count
  // once: (255, 128, 8) becomes 31, 16, 1, which is 32257. A frame of one flat colour would give a
  // single key.
  for (int i = 0; i < w * h; ++i) colours.insert((data[i * 3] >> 3) << 10 | (data[i * 3 + 1] >> 3) << 5 | (data[i * 3 + 2] >> 3));
  stbi_image_free(data);
  EXPECT_GT(colours.size(), 200u);
  std::filesystem::remove_all(dir);
}

TEST(DesktopGameTest, BadInputsExitWithUsageError) {
  const std::string game = "SDL_VIDEODRIVER=offscreen " + std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
  const std::string record = " --song-record " + (kFixtures / "song_normal.json").string();
  const std::string level = " --level-file " + (kFixtures / "all_types.json").string();
  // The first case has a missing level file; the others keep valid files, so only the window size
  // can be refused: no height, too small, or a third number.
  for (const std::string& args : {" --level-file /nonexistent/level.json" + record, level + record + " --window 720",
                                  level + record + " --window 10x10", level + record + " --window 720x1280x3"}) {
    const int status = std::system((game + args + " >/dev/null 2>&1").c_str());
    // std::system returns a wait status, not the exit code, and WEXITSTATUS has meaning only after
    // a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 2) << args;
  }
}

}  // namespace
