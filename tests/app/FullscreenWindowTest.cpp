#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "app/ScriptDumps.h"
#include "content/ChildProcess.h"

extern char** environ;

namespace {

const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
constexpr const char* kXvfb = "/usr/bin/Xvfb";

// A bare X server of its own (no window manager), 1920x1080, stopped with the test.
class BareXServer {
 public:
  BareXServer() : display_(":" + std::to_string(300 + ::getpid() % 600)) {
    const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
    std::filesystem::remove(socket);
    std::vector<std::string> args = {kXvfb, display_, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kXvfb, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    // A limit on a hang only: the server makes its socket within a second on any machine.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ && !std::filesystem::exists(socket) && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ready_ = pid_ && std::filesystem::exists(socket);
  }
  ~BareXServer() {
    if (!pid_) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  pid_t pid_ = 0;
  bool ready_ = false;
};

// Sets an environment variable for the test's children, and puts it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The geometry "WxH+X+Y" of the game's window as the X server has it, or empty.
std::string WindowGeometry(const std::string& display) {
  const ChildResult r = RunChild({"xwininfo", "-display", display, "-root", "-tree"}, {}, true);
  std::smatch m;
  if (!std::regex_search(r.out, m, std::regex(R"x("Tempo Sight".*?(\d+x\d+\+-?\d+\+-?\d+))x"))) return "";
  return m[1].str();
}

// On an X server with no window manager, nothing carries out a fullscreen request: the window
// must cover the screen by its own place and size (it stayed 540x960 in the middle, showing one
// corner of a 1920x1080 view).
TEST(FullscreenWindowTest, AFullscreenWindowCoversABareXServersScreen) {
  if (!std::filesystem::exists(kXvfb)) GTEST_SKIP() << "no Xvfb on this machine";
  if (RunChild({"xwininfo", "-version"}, {}, true).exitCode != 0) GTEST_SKIP() << "no xwininfo on this machine";
  BareXServer x;
  ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.display();
  const std::filesystem::path dir = FreshSessionDir("temposight-fullscreen");
  // Long enough to be looked at; the test stops it once it has.
  std::ofstream(dir / "script.json") << R"([{"wait_ms": 600000}])";
  ScopedEnv display("DISPLAY", x.display());
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  std::vector<std::string> args = {kGame, "--fullscreen", "--script", (dir / "script.json").string(), "--data-dir",
                                   (dir / "data").string(), "--content-url", "http://127.0.0.1:9"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t game = 0;
  ASSERT_EQ(posix_spawn(&game, kGame.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  std::string geometry;
  // A limit on a hang only: the window is mapped within seconds on any machine.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    geometry = WindowGeometry(x.display());
    if (!geometry.empty() && geometry.rfind("1x1+", 0) != 0) {
      // Settled: the same twice in a row.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (WindowGeometry(x.display()) == geometry) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(game, SIGTERM);
  int status = 0;
  ::waitpid(game, &status, 0);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(geometry, "1920x1080+0+0") << "the window covers the screen";
}

}  // namespace
