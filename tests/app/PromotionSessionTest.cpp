#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "pack/ServedPack.h"
#include "player/PlayerLocalData.h"

namespace {

using namespace script;
namespace fs = std::filesystem;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const fs::path kPromotions = fs::path(TEMPOSIGHT_BINARY_DIR) / "promo-server";

// Overwrites every file under `folder` whose name ends with `suffix` with bytes that are no
// picture and no XML.
void Damage(const fs::path& folder, const std::string& suffix) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    fs::remove(entry.path());  // a hard link to the built folder: replace, never write through
    std::ofstream(entry.path(), std::ios::binary)
        << "GIF89a\x01\x00<gifts><gift>\xff\xfe" << std::string(300, '\x07');
  }
}

int Icons(const Json& dump) {
  int icons = 0;
  for (const auto& button : dump["buttons"]) {
    if (button["panel"] == "MOREGAME" && button["handler"] != "CloseClick") ++icons;
  }
  return icons;
}

// A promotion host serving damaged files: the more-games panel opens with what could be read and
// the menu goes on working, on the first start and on the next one, which reads the cached files.
TEST(PromotionSessionTest, DamagedFilesOnThePromotionHostLeaveTheMenuWorking) {
  struct Case {
    const char* name;
    const char* damaged;  // files of this ending are damaged
    int icons;            // apps the panel shows
  };
  const int apps = 6;
  for (const Case& c : {Case{"the list", ".xml", 0}, Case{"the animated pictures", ".gif", apps},
                        Case{"the still pictures", ".png", apps}}) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::temp_directory_path() / ("temposight-promo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    {
      engine::Engine profile(engine::EngineConfig{dir / "data", 1});
      PlayerLocalData::InitData();
      PlayerLocalData::SetIsFirstPlay(false);
    }
    fs::copy(kPromotions, dir / "promo", fs::copy_options::recursive | fs::copy_options::create_hard_links);
    Damage(dir / "promo", c.damaged);
    ServedPack host(dir / "promo");
    ASSERT_GT(host.port(), 0);
    std::ofstream(dir / "script.json") << Steps({ToMenu(),
                                                 {Press("MoreGameBtnClick"), WaitFor("MOREGAME"), Wait(2500),
                                                  Dump(), PressIn("CloseClick", "MoreGamePanel"), Wait(600),
                                                  Press("TaskBtnClick"), WaitFor("TASK"), Dump()}})
                                              .dump();
    for (int start = 0; start < 2; ++start) {
      const ChildResult r =
          RunChild({kGame, "--headless", "--script", (dir / "script.json").string(), "--data-dir",
                    (dir / "data").string(), "--content-url", "http://127.0.0.1:9"},
                   {"TEMPOSIGHT_PROMO_URL=http://127.0.0.1:" + std::to_string(host.port()) + "/"}, true);
      ASSERT_EQ(r.exitCode, 0) << "start " << start << ": " << r.out;
      const auto dumps = DumpLines(r.out);
      ASSERT_EQ(dumps.size(), 2u);
      EXPECT_EQ(Icons(dumps[0]), c.icons) << "start " << start << ": " << dumps[0]["buttons"];
      EXPECT_TRUE(Shows(dumps[1], "TASK")) << "the menu still opens its panels";
    }
    fs::remove_all(dir);
  }
}

}  // namespace
