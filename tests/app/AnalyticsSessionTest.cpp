#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/ScriptSteps.h"
#include "content/ChildProcess.h"
#include "engine/app/Engine.h"
#include "pack/ServedPack.h"
#include "player/PlayerLocalData.h"

namespace {

using namespace script;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";
const std::filesystem::path kPromotions = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "promo-server";

// Every event the game reports, as the analytics file shows it: the name, then the label that
// tells its places apart (empty where one name has one meaning).
struct TableEvent {
  const char* name;
  const char* label;
};
const TableEvent kTable[] = {
    {"down_version_fail", ""},
    {"startScene", ""},
    {"down_mp3_success", ""},
    {"down_mp3_fail", ""},
    {"down_fail_message", ""},
    {"level_start", ""},
    {"level_finish", ""},
    {"level_fail", ""},
    {"add_hp", ""},
    {"coin_revive", ""},
    {"video_revive", ""},
    {"video_get_coin_gameover", ""},
    {"video_trial_theme", ""},
    {"moregame", ""},
    {"video_get_coin_main", ""},
    {"favorite", ""},
    {"coin_get_theme", ""},
    {"theme_video", ""},
    {"video_get_theme", ""},
    {"video_get_coin_shop", ""},
    {"click_video_fail", "video_get_coin_gameover"},
    {"click_video_fail", "video_get_coin_main"},
    {"click_video_fail", "video_get_coin_shop"},
    {"click_video_fail", "theme6"},
};

// What no scripted session reaches, and why. Kept in docs/platform.md too.
struct Unreached {
  TableEvent event;
  const char* why;
};
// Every event is reached now; an event added to the game goes to a session or here.
const std::vector<Unreached> kUnreached = {};

std::string Key(const std::string& name, const std::string& label) {
  return name == "click_video_fail" ? name + ":" + label : name;
}

// One event as a line "name|label|key=value,...": a session's events in order become a text
// that one pattern describes.
std::string Line(const Json& event) {
  std::string attributes;
  for (const auto& [key, value] : event["attributes"].items()) {
    attributes += (attributes.empty() ? "" : ",") + key + "=" + value.get<std::string>();
  }
  return event["name"].get<std::string>() + "|" + event["label"].get<std::string>() + "|" + attributes + "\n";
}

// An event line with this name and label pattern (and attribute pattern).
std::string One(const std::string& name, const std::string& label = "", const std::string& attributes = "") {
  return name + "\\|" + label + "\\|" + attributes + "\\n";
}
const std::string kSeconds = "[0-9]+(\\.[0-9]+)?";

// Starts of the game binary on one data directory, each driven by a script; the analytics
// file of that directory is read after each start.
class AnalyticsSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("temposight-analytics-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    // A returning player with coins for a theme and a revive: the title leads to the menu.
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetIsFirstPlay(false);
    PlayerLocalData::SetCoin(3000);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  struct Start {
    std::vector<Json> dumps;
    std::string events;  // the events this start added to the file, one Line each
    // Failures on the promotion host, apart: its pictures load beside whatever the player does.
    std::vector<std::string> promotionFailures;
  };

  Start Run(const std::string& contentUrl, const std::string& promoUrl, const Json& steps,
            const std::string& adFill) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps.dump();
    std::ofstream(dir / "data" / "ads.json") << Json{{"fill", adFill}}.dump();
    const size_t before = ReadEvents().size();
    const ChildResult r = RunChild({kGame, "--headless", "--script", script.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", contentUrl},
                                   {"TEMPOSIGHT_PROMO_URL=" + promoUrl}, true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    Start start;
    start.dumps = DumpLines(r.out);
    const std::vector<Json> events = ReadEvents();
    for (size_t i = before; i < events.size(); ++i) {
      const std::string label = events[i]["label"];
      if (events[i]["name"] == "down_fail_message" && label.find(" url:" + promoUrl) != std::string::npos) {
        start.promotionFailures.push_back(label.substr(label.find(" url:" + promoUrl) + 5 + promoUrl.size()));
      } else {
        start.events += Line(events[i]);
      }
      reached.insert(Key(events[i]["name"], events[i]["label"]));
    }
    return start;
  }

  // The next start is on a new calendar day for the profile: the day's gift comes again.
  int SetUpNewDay() {
    engine::Engine profile(engine::EngineConfig{dir / "data", 1});
    PlayerLocalData::InitData();
    PlayerLocalData::SetDailyTime(profile.wallClock().Now() - std::chrono::hours(48));
    return PlayerLocalData::Coin();
  }

  std::vector<Json> ReadEvents() const {
    std::vector<Json> events;
    std::ifstream in(dir / "data" / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) events.push_back(Json::parse(line));
    }
    return events;
  }

  std::filesystem::path dir;
  std::set<std::string> reached;
};

// The results, once the rating prompt that may come over them is closed.
Json Results() {
  return Json::array({WaitFor("GAMEOVER"),
                      Wait(3500),
                      {{"press", "Button3"}, {"in", "RatePanel"}, {"optional", true}},
                      // The first results of "Windfall" offer the theme trial; its "no" shows after 3.5 s.
                      Wait(400),
                      {{"press", "CancelClick"}, {"in", "TrialPanel"}, {"optional", true}},
                      Wait(1800)});
}
// A video watched to its end (5 s) and the next one loaded, so the reward has come in.
Json WatchVideo() { return Json::array({Wait(5600), {{"press", "CloseVideo"}}, {{"wait_video", true}}}); }
// The finger held still far left: the notes of the other lanes pass and the run is lost.
Json HoldUntilLost() {
  return Json::array({{{"drag", {-300, -300, -290, -300}}, {"ms", 60000}}, WaitFor("REVIVE"), Wait(600)});
}

int RowOf(const Json& dump, const std::function<bool(const Json&)>& wanted, int skip = 0) {
  for (const auto& row : dump["rows"]) {
    if (wanted(row) && skip-- == 0) return row["row"];
  }
  return -1;
}

TEST_F(AnalyticsSessionTest, EachReachedEventOfTheTableIsInTheFileInOrderWithItsLabel) {
  // The built pack, with one song's music taken away once the song list is known.
  const std::filesystem::path pack = dir / "pack";
  std::filesystem::copy(
      kPack, pack,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links);
  ServedPack served(pack);
  ServedPack promotions(kPromotions);
  ASSERT_GT(served.port(), 0);
  ASSERT_GT(promotions.port(), 0);
  const std::string online = "http://127.0.0.1:" + std::to_string(served.port());
  const std::string promoOnline = "http://127.0.0.1:" + std::to_string(promotions.port()) + "/";
  const std::string offline = "http://127.0.0.1:9";
  const std::string promoOffline = "http://127.0.0.1:9/";

  // Two starts to fetch the served song list and see it in the menu.
  const Start fetch = Run(online, promoOnline, Steps({ToMenu()}), "always");
  EXPECT_TRUE(std::regex_match(fetch.events, std::regex(One("startScene", kSeconds)))) << fetch.events;
  const Start look = Run(online, promoOnline, Steps({ToMenu(), Json::array({{{"dump", true}}})}), "always");
  ASSERT_EQ(look.dumps.size(), 1u);
  const Json& menu = look.dumps[0];
  const auto notDownloaded = [](const Json& row) { return !row["downloaded"].get<bool>(); };
  const int served1 = RowOf(menu, notDownloaded);
  const int served2 = RowOf(menu, notDownloaded, 1);
  const int firstLevel = RowOf(menu, [](const Json& row) { return row["level_id"] == 1001; });
  const int secondLevel = RowOf(menu, [](const Json& row) { return row["level_id"] == 1002; });
  ASSERT_TRUE(served1 >= 0 && served2 >= 0 && firstLevel >= 0 && secondLevel >= 0) << menu["rows"].dump();
  const auto entry = [&](int row, const char* key) {
    for (const auto& r : menu["rows"]) {
      if (r["row"] == row) return std::to_string(r[key].get<int>());
    }
    return std::string();
  };
  const auto songOf = [&](int row) { return entry(row, "song_id"); };
  const auto levelOf = [&](int row) { return entry(row, "level_id"); };
  for (const auto& r : menu["rows"]) {
    if (r["row"] != served2) continue;
    ASSERT_TRUE(std::filesystem::remove(pack / "music" / "mp3" / (r["name"].get<std::string>() + ".mp3")));
  }

  // Offline and without videos: every video button says "Ad is loading...", and a built-in level
  // is played to three stars for the results' video button (not the first: its results offer the
  // theme trial, kept for the videos).
  const Start noVideos = Run(
      offline, promoOffline,
      Steps({ToMenu(),
             {Press("CoinVideoBtnClick"), Wait(600), Press("CoinBtnClick"), WaitFor("COINSHOP"), Wait(600),
              Press("BuyClick"), Wait(600), PressIn("CloseClick", "CoinShopPanel"), Wait(600),
              Press("ShopBtnClick"), WaitFor("THEME_MAIN"), Wait(600), PressIn("UnlockBtnClick", "Theme6"),
              Wait(600), PressIn("CloseClick", "ThemePanel"), WaitFor("MAIN"), Wait(600)},
             {{{"press", "BtnPlayClick"}, {"row", secondLevel}}, {{"autoplay", "perfect"}}},
             Results(),
             {{{"autoplay", "off"}}, Press("CoinVideoBtnClick"), Wait(600), {{"dump", true}}}}),
      "never");
  const std::string noVideosExpected =
      One("down_version_fail") + One("startScene", kSeconds) +
      One("click_video_fail", "video_get_coin_main") + One("click_video_fail", "video_get_coin_shop") +
      One("click_video_fail", "theme6") + One("level_start", "1002") + One("level_finish", "1002") +
      One("click_video_fail", "video_get_coin_gameover");
  EXPECT_TRUE(std::regex_match(noVideos.events, std::regex(noVideosExpected))) << noVideos.events;
  // The promotion list, then the pictures of the cached list's app in the song list, each once.
  ASSERT_FALSE(noVideos.promotionFailures.empty());
  EXPECT_EQ(noVideos.promotionFailures[0], "V2/GameAndroid.xml");
  const std::set<std::string> pictures(noVideos.promotionFailures.begin() + 1,
                                       noVideos.promotionFailures.end());
  EXPECT_EQ(pictures.size(), noVideos.promotionFailures.size() - 1) << "a failed download is not retried";
  for (const std::string& picture : pictures) {
    EXPECT_TRUE(std::regex_match(picture, std::regex("V2/(icon|gif|banner)/[a-z0-9]+\\.(png|gif)")))
        << picture;
  }
  ASSERT_EQ(noVideos.dumps.size(), 1u);
  EXPECT_EQ(noVideos.dumps[0]["result"]["stars"], 3) << "the triple-coins button is offered";

  // Online with videos that fill, on a new calendar day: the day's gift by video, the first
  // level and its theme trial by video, the menu's buttons, a served song without its music,
  // another fetched and played to three stars, then its endless level with extra hit points, two
  // revives and a loss.
  const int coinsBefore = SetUpNewDay();
  const std::string favourite = songOf(firstLevel);
  const Json themeVideo = Json::array(
      {PressIn("UnlockBtnClick", "Theme6"), Wait(5600), Press("CloseVideo"), {{"wait_video", true}}});
  const Start videos = Run(
      online, promoOnline,
      Steps(
          {Json::array({Wait(2500),
                        {{"press", "AcceptTouch"}, {"optional", true}},
                        Press("StartBtnClick"),
                        WaitFor("MAIN"),
                        WaitFor("DAILY"),
                        Wait(1500),
                        Dump(),
                        {{"wait_video", true}},
                        PressIn("VideoBtnClic", "DailyPanel")}),
           WatchVideo(),
           {Wait(600), Dump()},
           // The theme trial comes with the first level's first results, before theme 5 is owned.
           {{{"press", "BtnPlayClick"}, {"row", firstLevel}},
            {{"autoplay", "perfect"}},
            WaitFor("GAMEOVER"),
            WaitFor("TRIAL"),
            Wait(600),
            {{"autoplay", "off"}},
            PressIn("VideoBtnClic", "TrialPanel")},
           WatchVideo(),
           {Dump(), PressIn("CloseClick", "GameOverPanel"), WaitFor("MAIN"), Wait(600)},
           {Press("MoreGameBtnClick"), WaitFor("MOREGAME"), Wait(600), PressIn("CloseClick", "MoreGamePanel"),
            Wait(600)},
           // Closed early: no coins, no event.
           {{{"wait_video", true}},
            Press("CoinVideoBtnClick"),
            Wait(1000),
            Press("CloseVideo"),
            {{"wait_video", true}},
            Wait(600),
            Dump()},
           Json::array({Press("CoinVideoBtnClick")}),
           WatchVideo(),
           {{{"press", "BtnFavClick"}, {"row", firstLevel}}, Wait(600)},
           {Press("ShopBtnClick"), WaitFor("THEME_MAIN"), Wait(600), PressIn("UnlockBtnClick", "Theme5"),
            Wait(600)},
           themeVideo,
           themeVideo,
           themeVideo,
           themeVideo,
           themeVideo,
           {PressIn("CloseClick", "ThemePanel"), WaitFor("MAIN"), Wait(600)},
           {Press("CoinBtnClick"), WaitFor("COINSHOP"), Wait(600), Press("BuyClick")},
           WatchVideo(),
           {PressIn("CloseClick", "CoinShopPanel"), Wait(600)},
           {{{"press", "BtnPlayClick"}, {"row", served2}},
            WaitFor("DOWNLOAD"),
            Wait(3000),
            PressIn("CloseClick", "DownLoadPanel"),
            WaitFor("MAIN"),
            Wait(600)},
           {{{"press", "BtnPlayClick"}, {"row", served1}}, {{"autoplay", "perfect"}}},
           Results(),
           {{{"autoplay", "off"}}, Press("CoinVideoBtnClick")},
           WatchVideo(),
           {{{"dump", true}}, PressIn("CloseClick", "GameOverPanel"), WaitFor("MAIN"), Wait(600)},
           {{{"press", "BtnPlayClick"}, {"row", served1}}, WaitFor("GETHP"), Wait(600), Press("AcceptTouch")},
           WatchVideo(),
           HoldUntilLost(),
           Json::array({Press("VideoBtnClic")}),
           WatchVideo(),
           HoldUntilLost(),
           Json::array({Press("CoinBtnClick")}),
           HoldUntilLost(),
           {Wait(5500), Press("CancelClick")},
           Results(),
           Json::array({{{"dump", true}}})}),
      "always");
  ASSERT_EQ(videos.dumps.size(), 6u);
  EXPECT_EQ(videos.dumps[0]["coins"], coinsBefore);
  EXPECT_EQ(videos.dumps[1]["coins"], coinsBefore + 400) << "the gift doubled by the video";
  EXPECT_FALSE(Shows(videos.dumps[2], "TRIAL")) << "the trial taken closes its offer";
  EXPECT_EQ(videos.dumps[3]["coins"], videos.dumps[2]["coins"]) << "a video closed early grants nothing";
  const Json& triple = videos.dumps[4];
  const Json& lost = videos.dumps[5];
  const std::string endless = std::to_string(lost["result"]["level_id"].get<int>());
  EXPECT_EQ(triple["result"]["stars"], 3) << "the triple-coins video is offered";
  EXPECT_FALSE(lost["result"]["won"].get<bool>());
  const std::string videosExpected =
      One("startScene", kSeconds) + One("level_start", "1001") + One("level_finish", "1001") +
      One("video_trial_theme") + One("moregame") + One("video_get_coin_main") + One("favorite", favourite) +
      One("coin_get_theme", "5") + One("theme_video", "6") + One("theme_video", "6") +
      One("theme_video", "6") + One("theme_video", "6") + One("theme_video", "6") +
      One("video_get_theme", "theme6") + One("video_get_coin_shop") +
      One("down_mp3_fail", songOf(served2) + " msg:[^|]*404[^|]*") +
      One("down_mp3_success", "", songOf(served1) + "=" + kSeconds) + One("level_start", levelOf(served1)) +
      One("level_finish", levelOf(served1)) + One("video_get_coin_gameover") + One("level_start", endless) +
      One("add_hp") + One("video_revive") + One("coin_revive") + One("level_fail", endless);
  EXPECT_TRUE(std::regex_match(videos.events, std::regex(videosExpected))) << videos.events;
  for (const Start* start : {&fetch, &look, &videos}) EXPECT_TRUE(start->promotionFailures.empty());

  // The table is covered: each event is reached by a session or listed with its reason.
  std::set<std::string> unreached;
  for (const Unreached& u : kUnreached) unreached.insert(Key(u.event.name, u.event.label));
  std::set<std::string> table;
  for (const TableEvent& e : kTable) {
    const std::string key = Key(e.name, e.label);
    table.insert(key);
    EXPECT_NE(reached.count(key) + unreached.count(key), 0u) << key << " is neither reached nor listed";
    EXPECT_FALSE(reached.count(key) && unreached.count(key)) << key << " is reached: take it off the list";
  }
  for (const std::string& key : reached)
    EXPECT_TRUE(table.count(key)) << key << " is not an event of the game";
  if (kUnreached.empty()) std::printf("not reached by any session: none\n");
  for (const Unreached& u : kUnreached) {
    std::printf("not reached by any session: %s (%s)\n", Key(u.event.name, u.event.label).c_str(), u.why);
  }
}

}  // namespace
