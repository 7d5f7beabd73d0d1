#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ScriptDumps.h"
#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "pack/ServedPack.h"
#include "player/SaveData.h"
#include "server/ServerProcess.h"

namespace {

using Json = nlohmann::json;
using script::Dump;
using script::Press;
using script::PressIn;
using script::Wait;
using script::WaitFor;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";
constexpr const char* kSocialId = "7001";

Json WaitForSync() { return {{"wait_for_sync", true}, {"timeout_ms", 60000}}; }

// One player on two devices (two data folders) sharing one game server; device A has the served
// content, device B no content server at all, so it never learns of the server-only songs.
class CloudSaveSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = FreshSessionDir("temposight-cloud");
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    ASSERT_TRUE(server.Start((dir / "server.db").string())) << server.error();
  }
  void TearDown() override {
    server.Stop();
    std::filesystem::remove_all(dir);
  }

  std::vector<Json> Start(const std::string& device, const std::string& contentUrl, const Json& steps) {
    const auto file = dir / (device + ".json");
    std::ofstream(file) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", file.string(), "--data-dir",
                                    (dir / device).string(), "--content-url", contentUrl, "--server-url", server.Url()},
                                   {std::string("TEMPOSIGHT_SOCIAL_ACCOUNT=") + kSocialId + ",Ann"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ScriptDumps(r.out);
  }

  // The server's copy, read with a session of the test's own.
  SaveData ServerCopy() const {
    httplib::Client client("127.0.0.1", server.port());
    const auto login = client.Post("/third", httplib::Params{{"openid", kSocialId}, {"user_name", "test"}});
    if (!login || login->status != 200) return {};
    const Json body = Json::parse(login->body);
    const std::string user = body["data"]["user"]["user_id"];
    const std::string token = body["data"]["token"];
    const auto read = client.Get(("/user/msg?user_id=" + user + "&aim_user_id=" + user).c_str(),
                                 httplib::Headers{{"Authorization", "Bearer " + token}});
    if (!read || read->status != 200) return {};
    return SaveData::FromJsonText(SaveData::Unpack(Json::parse(read->body)["data"]["per_data"].get<std::string>()));
  }

  std::filesystem::path dir;
  ServerProcess server;
};

// Level id to (score, stars) of a copy.
using Levels = std::map<int, std::pair<int, int>>;
Levels LevelsOf(const SaveData& copy) {
  Levels levels;
  for (const SongSaveData& e : copy.songList) levels[e.id] = {e.score, e.star};
  return levels;
}
Levels LevelsOf(const Json& dump) {
  Levels levels;
  for (const Json& e : dump["save"]["levels"]) levels[e["id"]] = {e["score"], e["stars"]};
  return levels;
}
bool Known(const Json& dump, int levelId) {
  for (const Json& e : dump["save"]["levels"]) {
    if (e["id"] == levelId) return e["known"];
  }
  return false;
}

// The first start of a new profile: signed in on the title (the gift), the first song played by
// the autoplay player, its results and the trial offer left, the day's gift taken on the menu.
Json FirstStart(const std::string& skill) {
  return script::Steps({Json::array({Wait(2500), {{"press", "AcceptTouch"}, {"optional", true}}, Press("FacebookTouch"),
                                     Wait(500), WaitForSync(), Dump(), Press("StartBtnClick"), {{"autoplay", skill}},
                                     WaitFor("GAMEOVER"), Wait(3500), Dump(), Wait(300), PressIn("CancelClick", "TrialPanel"),
                                     Wait(600), PressIn("CloseClick", "GameOverPanel"), WaitFor("MAIN"), WaitFor("DAILY"),
                                     Wait(1200), WaitForSync(), Dump(), PressIn("CancelClick", "DailyPanel"), Wait(600),
                                     WaitForSync(), Dump()})});
}

TEST_F(CloudSaveSessionTest, TwoDevicesKeepEveryLevelAndEveryCoinOfBoth) {
  ServedPack served(kPack);
  ASSERT_GT(served.port(), 0);
  const std::string content = "http://127.0.0.1:" + std::to_string(served.port());
  const std::string noContent = "http://127.0.0.1:9";

  // A, first start: gift, the first song, the day's gift. The served song list arrives meanwhile.
  const auto a1 = Start("a", content, FirstStart("good"));
  ASSERT_EQ(a1.size(), 4u);
  EXPECT_EQ(a1[0]["coins"], 100) << "the sign-in gift";
  const int aRun1 = a1[1]["result"]["coins"];
  const int aDaily = a1[3]["coins"].get<int>() - a1[2]["coins"].get<int>();
  EXPECT_GT(aDaily, 0);
  EXPECT_EQ(a1[3]["coins"], 100 + aRun1 + aDaily);

  // A, second start: a song only the server's list has is downloaded and played to three stars.
  const auto a2menu = Start("a", content, script::Steps({script::ToMenu(), Json::array({Dump()})}));
  ASSERT_EQ(a2menu.size(), 1u);
  int row = -1;
  int serverOnly = 0;
  for (const Json& r : a2menu[0]["rows"]) {
    if (!r["downloaded"].get<bool>()) {
      row = r["row"];
      serverOnly = r["level_id"];
      break;
    }
  }
  ASSERT_GE(row, 0) << "the served list has songs that are not built in";
  const auto a2 = Start("a", content,
                        script::Steps({script::ToMenu(),
                                       Json::array({{{"press", "BtnPlayClick"}, {"row", row}}, WaitFor("DOWNLOAD"),
                                                    {{"autoplay", "perfect"}}, WaitFor("GAMEOVER"), Wait(3500), Dump(),
                                                    // The rating panel may stand over the results.
                                                    {{"press", "Button3"}, {"optional", true}}, Wait(600),
                                                    PressIn("CloseClick", "GameOverPanel"), WaitFor("MAIN"), Wait(600),
                                                    WaitForSync(), Dump()})}));
  ASSERT_EQ(a2.size(), 2u);
  ASSERT_EQ(a2[0]["result"]["level_id"], serverOnly);
  ASSERT_EQ(a2[0]["result"]["stars"], 3);
  const int aRun2 = a2[0]["result"]["coins"];
  const int aCoins = 100 + aRun1 + aDaily + aRun2;
  EXPECT_EQ(a2[1]["coins"], aCoins);
  const Levels aLevels = LevelsOf(a2[1]);
  ASSERT_TRUE(aLevels.count(serverOnly));
  // On the server after the run, not only at the next start.
  const SaveData afterRun = ServerCopy();
  EXPECT_EQ(afterRun.person.coin, aCoins);
  EXPECT_EQ(LevelsOf(afterRun)[serverOnly], aLevels.at(serverOnly));

  // B, a new installation without the server's song list: it signs in and plays the built-in song.
  const auto b1 = Start("b", noContent, FirstStart("perfect"));
  ASSERT_EQ(b1.size(), 4u);
  // The server's coins and the gift, neither overwriting the other.
  EXPECT_EQ(b1[0]["coins"], aCoins + 100);
  EXPECT_FALSE(Known(b1[0], serverOnly)) << "B does not know A's song";
  EXPECT_EQ(LevelsOf(b1[0])[serverOnly], aLevels.at(serverOnly)) << "but keeps its entry as it came";
  const int bRun = b1[1]["result"]["coins"];
  const int bDaily = b1[3]["coins"].get<int>() - b1[2]["coins"].get<int>();
  EXPECT_GT(bDaily, 0);
  const int allCoins = aCoins + 100 + bRun + bDaily;
  EXPECT_EQ(b1[3]["coins"], allCoins);

  // What B sent holds every entry of A's, those B does not know included.
  const Levels afterB = LevelsOf(ServerCopy());
  for (const auto& [id, entry] : LevelsOf(afterRun)) EXPECT_TRUE(afterB.count(id)) << id;

  // A starts again.
  const auto a3 = Start("a", content, script::Steps({script::ToMenu(), Json::array({WaitForSync(), Dump()})}));
  ASSERT_EQ(a3.size(), 1u);

  const SaveData copy = ServerCopy();
  const Levels onServer = LevelsOf(copy);
  const Levels onA = LevelsOf(a3[0]);
  const Levels onB = LevelsOf(b1[3]);
  EXPECT_EQ(copy.person.coin, allCoins);
  EXPECT_EQ(a3[0]["coins"], allCoins);
  // Every entry of both devices, each at the best either reached: A's own entries before B came
  // (all of its song list, on the server after A's run), and B's one run.
  const int first = b1[1]["result"]["level_id"];
  const Levels bOwn = {{first, {b1[1]["result"]["score"], b1[1]["result"]["stars"]}}};
  const Levels aAll = LevelsOf(afterRun);
  for (const auto& [id, best] : aLevels) EXPECT_EQ(aAll.at(id), best) << id;
  ASSERT_TRUE(aAll.count(first));
  EXPECT_EQ(onServer.size(), aAll.size()) << "A's list holds every level B knows";
  for (const auto& [id, fromA] : aAll) {
    SCOPED_TRACE(id);
    const std::pair<int, int> fromB = bOwn.count(id) ? bOwn.at(id) : std::pair{0, 0};
    const std::pair<int, int> best{std::max(fromA.first, fromB.first), std::max(fromA.second, fromB.second)};
    ASSERT_TRUE(onServer.count(id));
    EXPECT_EQ(onServer.at(id), best);
    // A device's dump leaves out the levels of its own list that hold nothing.
    const std::pair<int, int> none{0, 0};
    EXPECT_EQ(onA.count(id) ? onA.at(id) : none, best);
    EXPECT_EQ(onB.count(id) ? onB.at(id) : none, best);
    if (!onB.count(id)) EXPECT_EQ(best, none);
  }
  // B keeps every entry of A's song list it does not know.
  size_t keptOnB = 0;
  for (const Json& e : b1[3]["save"]["levels"]) keptOnB += !e["known"].get<bool>();
  EXPECT_GT(keptOnB, 0u);
  EXPECT_FALSE(Known(b1[3], serverOnly));
  // The first song: A's "good" run and B's perfect one; B's better score is the one kept.
  ASSERT_EQ(a1[1]["result"]["level_id"], first);
  EXPECT_GT(b1[1]["result"]["score"].get<int>(), a1[1]["result"]["score"].get<int>());
  EXPECT_EQ(onServer.at(first).first, b1[1]["result"]["score"].get<int>());
  EXPECT_EQ(onServer.at(serverOnly), std::pair(a2[0]["result"]["score"].get<int>(), 3));
  // Stars: the first song's three counted once, the server-only song's three.
  EXPECT_EQ(copy.person.star, 6);
  EXPECT_EQ(a3[0]["stars"], 6);
  EXPECT_EQ(b1[3]["stars"], 6);
}

}  // namespace
