#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ContentFixture.h"
#include "ui/DownLoadPanel.h"
#include "content/DownloadMgr.h"
#include "engine/render/OffscreenRender.h"
#include "ui/UIManager.h"

namespace {

// The download panel drawn by the OpenGL renderer on the offscreen driver. Set
// TEMPOSIGHT_SHOT_DIR to keep the pictures.
class DownLoadPanelScreenshotTest : public ContentFixture {
 protected:
  void Shot(const std::string& name) {
    if (const char* dir = std::getenv("TEMPOSIGHT_SHOT_DIR")) {
      engine::Screenshot::CaptureToPng(std::string(dir) + "/" + name + ".png");
    }
  }
  static bool Greenish(glm::ivec3 c) { return c.y > 150 && c.y > c.x + 40 && c.y > c.z + 40; }

  OffscreenRender render{engine(), 360, 640};
};

// A loopback port that takes connections into its backlog and never answers: a download there
// neither progresses nor fails, whatever the machine's speed.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) return;
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(DownLoadPanelScreenshotTest, ProgressAndFailureAreDrawn) {
  ASSERT_TRUE(render.ok());
  SilentPort silent;
  ASSERT_GT(silent.port(), 0);
  // The level file is fetched from the content server: the silent port too, so no download fails
  // early (a refused connection fails in under a second, sooner than a loaded machine draws 40 frames).
  const std::string silentUrl = "http://127.0.0.1:" + std::to_string(silent.port());
  GameConfig::SetContentBaseUrl(silentUrl);
  auto song = std::make_shared<SongData>();
  song->LevelID = 1999;
  song->SongName = "Nowhere";
  song->Difficulty = "normal";
  song->EndTime = 1000;
  song->SongUrl = silentUrl + "/Nowhere.mp3";
  DownLoadPanel* panel = DownLoadPanel::Show(song);
  ASSERT_NE(panel, nullptr);
  for (int i = 0; i < 40; ++i) render.Frame();
  Shot("download_progress");
  // The retry button's place (canvas (0, -200) of 720x1280, half scale) is not green yet.
  const int retryX = 180, retryY = 320 + 100;
  EXPECT_FALSE(Greenish(render.At(retryX, retryY)));
  // The record's label is warm (orange to gold) at its centre, around the percent text.
  const glm::ivec3 label = render.At(180 + 20, 320 - 75 + 10);
  EXPECT_GT(label.x, 180) << label.x << "," << label.y << "," << label.z;

  // Nothing answers: the panel fails at its time limit.
  for (int i = 0; i < 3700 && !panel->IsFailed(); ++i) render.runner->StepFrame(1.0 / 60);
  ASSERT_TRUE(panel->IsFailed());
  for (int i = 0; i < 3; ++i) render.Frame();
  Shot("download_failed");
  EXPECT_TRUE(Greenish(render.At(retryX, retryY)))
      << render.At(retryX, retryY).x << "," << render.At(retryX, retryY).y << "," << render.At(retryX, retryY).z;
  DownloadMgr::Instance().ClearAllDownloads();
  GameConfig::SetContentBaseUrl("");
}

}  // namespace
