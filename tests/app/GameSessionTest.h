#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "player/PlayerLocalData.h"

// Headless scripted sessions of the game binary on a data folder of the running test only,
// offline (nothing answers at the content address). A fixture calls Prepare in its SetUp.
class GameSessionTest : public ::testing::Test {
 protected:
  static inline const std::string kGameBinary = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";

  // A fresh folder named after `prefix` and the test; `returningPlayer` makes its profile one of a
  // player past the first level (the menu comes first, not the first song).
  void Prepare(const std::string& prefix, bool returningPlayer) {
    dir = FreshSessionDir(prefix);
    if (!returningPlayer) return;
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Runs the steps and gives the dump lines. With `withLog` the child's standard error is read
  // too (shown when the session fails); without it only standard output, where no log line can
  // cut a dump line.
  std::vector<nlohmann::json> Session(const nlohmann::json& steps, bool withLog = false) {
    const auto file = dir / "script.json";
    std::ofstream(file) << steps.dump();
    const ChildResult r = RunChild({kGameBinary, "--headless", "--script", file.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", "http://127.0.0.1:9"},
                                   {}, withLog);
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    lastOut = r.out;
    return script::DumpLines(r.out);
  }

  // A session that starts from the menu's "My songs" tab.
  std::vector<nlohmann::json> SessionInMySongs(const nlohmann::json& steps) {
    nlohmann::json all =
        script::Steps({script::ToMenu(), nlohmann::json::array({script::Press("MySongBtnClick"), script::Wait(600)})});
    for (const auto& s : steps) all.push_back(s);
    return Session(all, true);
  }

  std::filesystem::path dir;
  std::string lastOut;  // the last session's output
};
