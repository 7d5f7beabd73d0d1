/*
 * Checks the calls that reach outside the game on a desktop: the installed-package list, the store
 * link, the status bar height and controller rumble. Files and scripts in the fixture's data
 * directory stand in for the system, so a test writes its input there and reads the outcome back.
 * For store links, a recording script replaces the real opener and runs as a separate process,
 * which is why the tests poll for its output. The opener and the bar height are static settings
 * shared by the tests, so the fixture's destructor puts them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/ContentFixture.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/device/Haptics.h"
#include "engine/device/UrlOpener.h"
#include "platform/AndroidBarAdaptor.h"
#include "platform/AndroidTool.h"
#include "platform/PlatformTool.h"
#include "platform/Vibration.h"

using VorniskTools::AndroidTool;
using VorniskTools::PlatformTool;

namespace {

class DeviceBridgeTest : public ContentFixture {
 protected:
  ~DeviceBridgeTest() override {
    engine::UrlOpener::SetOpener("");
    AndroidTool::SetStatusBarHeight(0);
  }

  // An opener that writes its argument count and arguments, one a line, to a file.
  std::filesystem::path InstallRecordingOpener() {
    const auto script = dataDir() / "opener.sh";
    // The script writes to a .tmp file and then renames it. WaitForRecord polls for the final
    // name, so it cannot pick up a half-written record.
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + recordPath().string() +
                          ".tmp\"\nmv \"" + recordPath().string() + ".tmp\" \"" + recordPath().string() + "\"\n");
    // The script is started as a program, so its owner needs execute permission on it.
    chmod(script.c_str(), 0700);
    engine::UrlOpener::SetOpener(script.string());
    return script;
  }
  std::filesystem::path recordPath() const { return dataDir() / "opened.txt"; }
  // The opener runs as its own process: wait for its record, at most about 5 s.
  std::vector<std::string> WaitForRecord() {
    for (int i = 0; i < 500 && !engine::FileSystem::Exists(recordPath()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    const auto text = engine::FileSystem::ReadText(recordPath());
    // If no record appeared in time the result is empty, and the caller's comparison fails instead
    // of the wait hanging.
    if (!text) return lines;
    std::string line;
    for (char c : *text) {
      // A line is stored when its newline is reached, so text after the last newline would be
      // dropped. The script's printf ends every argument with one.
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
};

TEST_F(DeviceBridgeTest, InstalledPackagesComeFromTheListAndSystemPackagesDoNotCount) {
  EXPECT_FALSE(PlatformTool::InstalledApk("com.example.user")) << "no list: nothing is installed";
  // The list covers the forms a line can take: a comment line, a plain name, a name with
  // surrounding blanks and a carriage return, a name marked as system, and a name with a trailing
  // note.
  WriteFile(AndroidTool::InstalledListPath(),
            "# packages of this desktop\n"
            "com.example.user\n"
            "  com.example.spaced  \r\n"
            "com.android.settings system\n"
            "com.example.commented # a note\n");
  struct Case {
    std::string package;
    bool installed;
  };
  // "com.example" is a prefix of listed names and must not match, and "system" is the marker after
  // a name, not a package itself.
  const Case cases[] = {{"com.example.user", true},      {"com.example.spaced", true},
                        {"com.example.commented", true}, {"com.android.settings", false},
                        {"com.example", false},          {"", false},
                        {"system", false}};
  for (const Case& c : cases) EXPECT_EQ(PlatformTool::InstalledApk(c.package), c.installed) << c.package;
}

TEST_F(DeviceBridgeTest, AnOversizedListIsIgnored) {
  // The first line adds 17 bytes to kMaxListBytes, so the file is just over the limit. Its valid
  // first entry must not count either, which shows that the list is refused as a whole and not cut
  // short.
  WriteFile(AndroidTool::InstalledListPath(),
            "com.example.user\n" + std::string(AndroidTool::kMaxListBytes, '#'));
  EXPECT_FALSE(AndroidTool::InstalledApk("com.example.user"));
}

TEST_F(DeviceBridgeTest, StoreUriEncodesEverythingButPackageCharacters) {
  struct Case {
    std::string package;
    std::string uri;
  };
  // Letters, digits, dots and underscores stay as they are, and other bytes become % and two hex
  // digits. The second case shows this is stricter than usual URL encoding: "-" becomes %2D and
  // "~" becomes %7E.
  const Case cases[] = {
      {"com.example.game_2", "market://details?id=com.example.game_2"},
      {"a; rm -rf ~", "market://details?id=a%3B%20rm%20%2Drf%20%7E"},
      {"$(touch x)`id`", "market://details?id=%24%28touch%20x%29%60id%60"},
      {"x&id=y\n", "market://details?id=x%26id%3Dy%0A"},
      {"../../etc", "market://details?id=..%2F..%2Fetc"},
  };
  for (const Case& c : cases) EXPECT_EQ(AndroidTool::StoreUri(c.package), c.uri) << c.package;
}

TEST_F(DeviceBridgeTest, StoreLinkPassesOneArgumentToTheOpenerWhateverTheStorePackage) {
  InstallRecordingOpener();
  ASSERT_TRUE(PlatformTool::Application_link("com.example.other", "com.example.store"));
  // The record's first line is the argument count, so "1" proves that the address arrived in one
  // piece.
  EXPECT_EQ(WaitForRecord(), (std::vector<std::string>{"1", "market://details?id=com.example.other"}));
}

TEST_F(DeviceBridgeTest, ShellCharactersInAPackageNameRunNothing) {
  InstallRecordingOpener();
  const auto marker = dataDir() / "pwned";
  // The name closes a double quote and then calls touch both as a plain command and inside $(...).
  // If a shell interpreted it either way, the marker file would exist afterwards.
  const std::string hostile = "x\"; touch " + marker.string() + "; echo \"$(touch " + marker.string() + ")";
  ASSERT_TRUE(AndroidTool::Application_link(hostile, ""));
  const auto record = WaitForRecord();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0], "1");
  EXPECT_EQ(record[1], AndroidTool::StoreUri(hostile));
  EXPECT_FALSE(engine::FileSystem::Exists(marker));
}

TEST_F(DeviceBridgeTest, OpenerRefusalsAndAMissingOpenerReportFalse) {
  // An empty address, one that starts with a dash and would read as an option, and one that
  // contains a space are each refused.
  EXPECT_FALSE(engine::UrlOpener::Open(""));
  EXPECT_FALSE(engine::UrlOpener::Open("--help"));
  EXPECT_FALSE(engine::UrlOpener::Open("http://x/ y"));
  EXPECT_FALSE(AndroidTool::Application_link("", ""));
  // Here the address is acceptable but the program does not exist, so the failure to start it must
  // reach the caller.
  engine::UrlOpener::SetOpener((dataDir() / "no-such-opener").string());
  EXPECT_FALSE(AndroidTool::Application_link("com.example.game", ""));
}

TEST_F(DeviceBridgeTest, BarAdaptorMovesDownByHalfABarTallerThanTenPixels) {
  engine().scenes().CreateEmptyScene("UI");
  engine::HeadlessRunner runner(engine(), 60);
  struct Case {
    int bar;
    float y;
  };
  // The bar must be strictly taller than 10, and its half is a whole number: 10 leaves y at 100,
  // 11 moves it by 5 to 95, and 48 moves it by 24 to 76.
  const Case cases[] = {{0, 100.0f}, {10, 100.0f}, {11, 95.0f}, {48, 76.0f}};
  for (const Case& c : cases) {
    // The height is set before the component exists, and each case uses a new element, so an
    // earlier shift cannot add to a later one.
    AndroidTool::SetStatusBarHeight(c.bar);
    engine::GameObject* element = engine::GameObject::Create("Top");
    element->transform().SetLocalPosition({3.0f, 100.0f, 0.0f});
    element->AddComponent<AndroidBarAdaptor>();
    runner.Step();
    EXPECT_FLOAT_EQ(element->transform().localPosition().y, c.y) << c.bar;
    EXPECT_FLOAT_EQ(element->transform().localPosition().x, 3.0f);
  }
  EXPECT_EQ(AndroidTool::GetAndroidStatusBarHeight(), 48);
  AndroidTool::SetStatusBarHeight(0);
  EXPECT_EQ(AndroidTool::GetAndroidStatusBarHeight(), 0) << "the desktop has no status bar";
}

class FakeRumble : public engine::RumbleDevice {
 public:
  // Haptics takes ownership of the device, so the calls go into a vector that the test keeps and
  // can still read.
  explicit FakeRumble(std::vector<uint32_t>& calls) : calls_(calls) {}
  bool Rumble(uint32_t ms) override {
    calls_.push_back(ms);
    return true;
  }
  std::string Name() const override { return "fake pad"; }

 private:
  std::vector<uint32_t>& calls_;
};

TEST_F(DeviceBridgeTest, VibrationRumblesAControllerWhenPresentAndOnlyLogsOtherwise) {
  Vibration::Init();  // no controller on this machine
  EXPECT_FALSE(Vibration::Vibrate(20));
  std::vector<uint32_t> calls;
  engine().System<engine::Haptics>().SetDevice(std::make_unique<FakeRumble>(calls));
  EXPECT_TRUE(Vibration::Vibrate(20));
  EXPECT_TRUE(Vibration::Vibrate(40));
  // Zero and negative durations return false without reaching the device, and a huge one is cut to
  // 5000 ms. Five calls therefore leave three entries.
  EXPECT_FALSE(Vibration::Vibrate(0));
  EXPECT_FALSE(Vibration::Vibrate(-5));
  EXPECT_TRUE(Vibration::Vibrate(10'000'000));
  EXPECT_EQ(calls, (std::vector<uint32_t>{20, 40, 5000}));
}

}  // namespace
