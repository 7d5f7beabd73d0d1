#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "player/PlayerLocalData.h"

namespace {

const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

// A fresh data directory and a script file for one headless session of the game binary.
class ScriptSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("temposight-script-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  ChildResult Run(const std::string& steps, bool withStderr = false) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps;
    // Nothing listens on this port: the game plays offline on its built-in lists.
    return RunChild({kGame, "--headless", "--script", script.string(), "--data-dir", (dir / "data").string(),
                     "--content-url", "http://127.0.0.1:9"},
                    {}, withStderr);
  }

  std::filesystem::path dir;
};

TEST_F(ScriptSessionTest, DumpDescribesTheTitleAndAPressOfAnUnknownHandlerNamesTheVisibleOnes) {
  // The start-up scene first (at least 2 s), then the title under the terms notice of a new
  // player, then the title itself once the notice is accepted.
  const ChildResult ok =
      Run(R"([{"dump":true},{"wait_ms":2500},{"dump":true},{"press":"AcceptTouch"},{"dump":true}])");
  ASSERT_EQ(ok.exitCode, 0) << ok.out;
  const auto first = nlohmann::json::parse(ok.out.substr(0, ok.out.find('\n')));
  EXPECT_EQ(first["scene"], "LoadScene");
  EXPECT_EQ(first["panels"], nlohmann::json::array({"DOWNLOAD"})) << "the loading screen";
  const auto Line = [&](int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = ok.out.find('\n', at) + 1;
    return nlohmann::json::parse(ok.out.substr(at, ok.out.find('\n', at) - at));
  };
  const auto Has = [](const nlohmann::json& d, const char* handler) {
    for (const auto& b : d["buttons"]) {
      if (b["handler"] == handler) return true;
    }
    return false;
  };
  const auto covered = Line(1);
  EXPECT_EQ(covered["scene"], "LoginScene");
  // Only what a player could press: the notice covers the start button.
  EXPECT_TRUE(Has(covered, "AcceptTouch")) << covered.dump();
  EXPECT_FALSE(Has(covered, "StartBtnClick")) << covered.dump();
  const auto dump = Line(2);
  EXPECT_TRUE(dump["level_id"].is_null());
  EXPECT_TRUE(dump["result"].is_null());
  EXPECT_TRUE(Has(dump, "StartBtnClick")) << dump.dump();
  EXPECT_FALSE(Has(dump, "AcceptTouch"));
  for (const char* key : {"panels", "stack", "coins", "stars", "rows"}) EXPECT_TRUE(dump.contains(key)) << key;

  const ChildResult missing = Run(R"([{"wait_ms":2500},{"press":"NoSuchButton"}])", true);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.out.find("step 2"), std::string::npos) << missing.out;
  // The notice was accepted in the first start: the title's own buttons are named.
  EXPECT_NE(missing.out.find("StartBtnClick"), std::string::npos) << missing.out;

  const ChildResult optional = Run(R"([{"press":"NoSuchButton","optional":true},{"dump":true}])");
  EXPECT_EQ(optional.exitCode, 0) << optional.out;
}

TEST_F(ScriptSessionTest, StepsThatCannotBeDoneEndWithStatusTwoAndSayWhy) {
  struct Case {
    const char* script;
    const char* says;
  };
  for (const Case& c : {Case{"{\"press\":1}", "JSON array"}, Case{"[1]", "step 1"},
                        Case{R"([{"wait_for":"MAIN","timeout_ms":200}])", "MAIN not shown"},
                        Case{R"([{"wait_for":"NOPANEL"}])", "unknown panel"},
                        Case{R"([{"autoplay":"expert"}])", "autoplay"},
                        Case{R"([{"drag":[0,0,1]}])", "drag"},
                        Case{R"([{"screenshot":"x.png"}])", "window"},
                        Case{R"([{"strip":"SoundTouch","at":2}])", "from 0 to 1"},
                        Case{R"([{"strip":"SoundTouch","at":0}])", "no touch strip 'SoundTouch'"},
                        Case{R"([{"fly":true}])", "unknown step"},
                        Case{R"([{"press":"StartBtnClick","in":"Nowhere"}])", "in 'Nowhere'"}}) {
    const ChildResult r = Run(c.script, true);
    EXPECT_EQ(r.exitCode, 2) << c.script;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.script << " said: " << r.out;
  }
}

}  // namespace

namespace {

// The task panel opened from the menu by a script, and the tasks in the dump.
TEST_F(ScriptSessionTest, TheMenuOpensTheTaskPanelAndTheDumpCarriesTheTasks) {
  {
    // A returning player: the title leads to the menu, not into the first level.
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
  }
  const ChildResult ok = Run(R"([{"wait_ms":2500},{"press":"AcceptTouch","optional":true},{"press":"StartBtnClick"},
    {"wait_for":"MAIN"},{"wait_for":"DAILY"},{"wait_ms":600},{"press":"CloseClick"},{"wait_ms":600},{"press":"TaskBtnClick"},{"wait_for":"TASK"},{"press":"AchiveBtnClick"},{"dump":true}])");
  ASSERT_EQ(ok.exitCode, 0) << ok.out;
  const auto dump = nlohmann::json::parse(ok.out.substr(ok.out.rfind('\n', ok.out.size() - 2) + 1));
  EXPECT_NE(std::find(dump["panels"].begin(), dump["panels"].end(), "TASK"), dump["panels"].end()) << dump["panels"];
  ASSERT_FALSE(dump["tasks"].empty());
  for (const auto& task : dump["tasks"]) {
    for (const char* key : {"id", "progress", "goal", "rewarded"}) EXPECT_TRUE(task[key].is_number_integer()) << task;
    EXPECT_GE(task["goal"].get<int>(), 1);
  }
}

TEST_F(ScriptSessionTest, ADamagedProfileIsKeptAsideAndThePlayerToldOnTheTitle) {
  {
    std::ofstream damaged(dir / "data" / "prefs.sqlite", std::ios::binary);
    damaged << "not a database";
    for (int i = 0; i < 4096; ++i) damaged.put(static_cast<char>(i * 37));
  }
  const ChildResult r = Run(R"([{"wait_ms":2600},{"dump":true}])");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "prefs.sqlite.damaged")) << "kept, never deleted";
  const auto dump = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
  EXPECT_EQ(dump["scene"], "LoginScene") << "the player is not locked out";
  std::ifstream log(dir / "data" / "temposight.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("tip: Your saved progress could not be read"), std::string::npos);
}

}  // namespace

namespace {

// The challenge panel opened from the menu by a script shows a song of the built-in daily list.
TEST_F(ScriptSessionTest, TheMenuOpensTheChallengePanelWithASongOfTheBuiltInDailyList) {
  {
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
  }
  const ChildResult ok = Run(R"([{"wait_ms":2500},{"press":"AcceptTouch","optional":true},{"press":"StartBtnClick"},
    {"wait_for":"MAIN"},{"wait_for":"DAILY"},{"wait_ms":600},{"press":"CloseClick"},{"wait_ms":600},{"press":"DailySongBtnClick"},{"wait_for":"CHALLENGE"},{"wait_ms":600},
    {"dump":true}])");
  ASSERT_EQ(ok.exitCode, 0) << ok.out;
  const auto dump = nlohmann::json::parse(ok.out.substr(ok.out.rfind('\n', ok.out.size() - 2) + 1));
  std::set<std::string> handlers;
  for (const auto& button : dump["buttons"]) {
    if (button["panel"] == "CHALLENGE") handlers.insert(button["handler"].get<std::string>());
  }
  // The play button is shown only when today's song exists.
  for (const char* handler : {"PlayBtnClick", "AchieveBtnClick", "BtnRankClick", "CloseClick"}) {
    EXPECT_TRUE(handlers.count(handler)) << handler << " in " << dump["buttons"];
  }
}

}  // namespace
