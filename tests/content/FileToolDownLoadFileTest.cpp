/*
 * Downloads from a local HTTP server with FileTool::DownLoadFile while the test steps the engine,
 * and checks the pacing of the writes, the progress values, the final file and the failures. The
 * completion callback comes during later frames, so StepUntil must run them. The handler reads
 * body at each request; change it between downloads, not during one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ContentFixture.h"
#include "LoopbackContent.h"
#include "content/FileTool.h"

namespace {

using VorniskTools::FileTool;

class DownLoadFileTest : public ContentFixture {
 protected:
  DownLoadFileTest() {
    // 20480 is not a multiple of 26 (787 * 26 + 18), so a repeated or swapped piece would break
    // the alphabet.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    content.server.Get("/music/conf/version_v2.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
    content.Start();
  }
  // Steps frames (1 ms of real time apart, for the network) until `done`, at most about 3 s.
  bool StepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      engine().Frame(0.016);
      ++frames;
      // Tested after the frame, so at least one frame runs.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Declared before content and so destroyed after it, since the server's handler reads this
  // string.
  std::string body = std::string(50000, '\0');  // 20480 + 20480 + 9040
  LoopbackContent content;
  int frames = 0;
};

TEST_F(DownLoadFileTest, BodyIsWrittenOnePiecePerFrameAndAppearsOnlyWhenWhole) {
  const std::string target = GameConfig::versionPatch();  // its folder does not exist yet
  std::vector<std::pair<int, float>> progress;            // (frame, value)
  int completions = 0;
  bool success = false;
  FileTool::DownLoadFile(
      content.Url("/music/conf/version_v2.json"), target,
      [&](bool ok) {
        ++completions;
        success = ok;
      },
      [&](float p) {
        progress.emplace_back(frames, p);
        // Never half a file at the target path.
        EXPECT_FALSE(engine::FileSystem::Exists(target));
      });
  ASSERT_TRUE(StepUntil([&] { return completions > 0; }));
  EXPECT_TRUE(success);
  // Pieces of 20480, 20480 and 9040 bytes give 0.4096, 0.8192 and 1.
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_FLOAT_EQ(progress[0].second, 20480.0f / 50000.0f);
  EXPECT_FLOAT_EQ(progress[1].second, 40960.0f / 50000.0f);
  EXPECT_FLOAT_EQ(progress[2].second, 1.0f);
  // Rising frame numbers show that no two pieces were written in one frame.
  EXPECT_LT(progress[0].first, progress[1].first);
  EXPECT_LT(progress[1].first, progress[2].first);
  EXPECT_EQ(engine::FileSystem::ReadText(target), body);
  EXPECT_FALSE(engine::FileSystem::Exists(target + ".part"));

  // A second download replaces the file.
  body = "short";
  // Reset, or StepUntil would stop at the first download's completion.
  completions = 0;
  FileTool::DownLoadFile(content.Url("/music/conf/version_v2.json"), target, [&](bool ok) { ++completions; });
  ASSERT_TRUE(StepUntil([&] { return completions > 0; }));
  EXPECT_EQ(engine::FileSystem::ReadText(target), "short");
}

TEST_F(DownLoadFileTest, FailedRequestsAndUnsafeTargetsCompleteWithFalse) {
  std::vector<bool> results;
  const auto keep = [&](bool ok) { results.push_back(ok); };
  const std::string target = GameConfig::songLevelPatch() + "x.json";
  FileTool::DownLoadFile(content.Url("/music/level/missing.json"), target, keep);
  FileTool::DownLoadFile("http://127.0.0.1:1/refused", target, keep);
  const auto outside = dataDir().parent_path() / "outside.json";
  FileTool::DownLoadFile(content.Url("/music/conf/version_v2.json"), outside.string(), keep);
  // Level/ is one folder below the data directory, so two steps up land in its parent, where the
  // last check looks.
  FileTool::DownLoadFile(content.Url("/music/conf/version_v2.json"), GameConfig::songLevelPatch() + "../../escape", keep);
  ASSERT_TRUE(StepUntil([&] { return results.size() == 4; }));
  EXPECT_EQ(results, std::vector<bool>(4, false));
  EXPECT_FALSE(engine::FileSystem::Exists(target));
  EXPECT_FALSE(engine::FileSystem::Exists(outside));
  EXPECT_FALSE(engine::FileSystem::Exists(dataDir().parent_path() / "escape"));
}

}  // namespace
