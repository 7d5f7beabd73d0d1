#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/GameSessionTest.h"
#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "engine/io/FileSystem.h"

namespace {

using Json = nlohmann::json;
using script::Wait;
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server" / "music";

// A song whose files are all on the device, but whose level the run cannot play (its downloaded
// record names a lane-weight set that no file holds): pressing play brings the menu back with a
// tip that says why.
class RefusedLevelSessionTest : public GameSessionTest {
 protected:
  void SetUp() override { Prepare("temposight-refused", true); }
};

TEST_F(RefusedLevelSessionTest, AnUnplayableLevelBringsTheMenuBackWithATipThatSaysWhy) {
  // The served song list as if downloaded.
  const auto list = engine::FileSystem::ReadText(kPack / "conf" / "SongList_v2.json");
  ASSERT_TRUE(list.has_value());
  Json records = Json::parse(VorniskTools::AESUtils::AESDecrypt(*list, GameConfig::aesKey()));
  std::filesystem::create_directories(dir / "data" / "GameData");
  std::ofstream(dir / "data" / "GameData" / "SongList_v2.json") << *list;
  const auto menu = Session(script::Steps({script::ToMenu(), Json::array({script::Dump()})}));
  ASSERT_EQ(menu.size(), 1u);
  // A song the build carries (no download, no network needed).
  Json row;
  for (const Json& r : menu[0]["rows"]) {
    if (r["downloaded"].get<bool>() && r["row"].get<int>() > 0) {
      row = r;
      break;
    }
  }
  ASSERT_TRUE(row.is_object()) << menu[0]["rows"].dump();
  const std::string name = row["name"];
  int changed = 0;
  for (Json& record : records) {
    if (record[1] == name) {
      record[9] = "NoSuchSet";
      ++changed;
    }
  }
  ASSERT_GT(changed, 0);
  std::ofstream(dir / "data" / "GameData" / "SongList_v2.json", std::ios::trunc)
      << VorniskTools::AESUtils::AESEncrypt(records.dump(), GameConfig::aesKey());

  const auto dumps = Session(script::Steps(
      // The start-up's offline tip mostly gone first (it lasts 6 s), so the tip of the press shows.
      {script::ToMenu(), Json::array({Wait(6500), script::Dump(), Json{{"press", "BtnPlayClick"}, {"row", row["row"]}},
                                      Wait(2000), script::Dump()})}));
  ASSERT_EQ(dumps.size(), 2u);
  const Json* before = nullptr;
  for (const Json& r : dumps[0]["rows"]) {
    if (r["row"] == row["row"]) before = &r;
  }
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE((*before)["downloaded"].get<bool>()) << "the files were on the device";
  const Json& refused = dumps[1];
  EXPECT_TRUE(script::Shows(refused, "MAIN")) << refused["panels"].dump();
  EXPECT_FALSE(script::Shows(refused, "DOWNLOAD")) << refused["panels"].dump();
  EXPECT_TRUE(refused["run"].is_null() || !refused["run"]["playing"].get<bool>());
  EXPECT_TRUE(dumps[0]["refusal"].is_null());
  ASSERT_TRUE(refused["refusal"].is_string()) << refused.dump() << lastOut;
  const std::string tip = refused["refusal"];
  EXPECT_EQ(tip.rfind("This level cannot be played: ", 0), 0u) << tip;
  EXPECT_NE(tip.find("NoSuchSet"), std::string::npos) << "the tip says why: " << tip;
  // The start-up's offline tip may come late on a loaded machine and cover it; any other is wrong.
  ASSERT_TRUE(refused["tip"].is_string());
  if (refused["tip"] != "Please check your network!") EXPECT_EQ(refused["tip"], tip);
}

}  // namespace
