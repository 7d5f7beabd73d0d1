/*
 * Runs a real nginx over the built pack and checks it at two levels. One test talks HTTP directly
 * and pins down the caching, range and refusal rules of the server block. The other drives the
 * game itself through scripted headless starts that share one data folder, plants half a music
 * file between them, and then reads nginx's access log to prove that only the missing half was
 * sent. Both rely on the fixture, which starts a fresh server and folder for each test.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "NginxServer.h"
#include "app/ScriptDumps.h"
#include "content/ChildProcess.h"

namespace {

using Json = nlohmann::json;
const std::string kGame = std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight";
const std::filesystem::path kPack = std::filesystem::path(TEMPOSIGHT_BINARY_DIR) / "content-server";
const std::filesystem::path kServerBlock =
    std::filesystem::path(TEMPOSIGHT_SOURCE_DIR) / "packaging" / "nginx-content-pack.conf";

std::string ReadAll(const std::filesystem::path& file) {
  std::stringstream s;
  s << std::ifstream(file, std::ios::binary).rdbuf();
  return s.str();
}

// The pack served by nginx with the configuration docs/downloads.md shows.
class NginxPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves SetUp at once and the test body does not run, but TearDown still does. It
    // then finds a null server and an empty dir.
    if (!std::filesystem::exists(NginxServer::kProgram)) GTEST_SKIP() << "nginx is not installed (scripts/setup.sh)";
    dir = FreshSessionDir("temposight-nginx");
    nginx = std::make_unique<NginxServer>(kServerBlock, kPack);
    ASSERT_TRUE(nginx->up()) << nginx->error();
  }
  void TearDown() override {
    // The server is stopped first, so no nginx process outlives the test.
    nginx.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Runs the game once with the given steps and returns the dumps found in its output. The data
  // folder is the same for each call within a test, so what one start downloads or saves is there
  // for the next.
  std::vector<Json> Start(const Json& steps) {
    const auto script = dir / "script.json";
    std::ofstream(script) << steps.dump();
    const ChildResult r = RunChild({kGame, "--headless", "--script", script.string(), "--data-dir",
                                    (dir / "data").string(), "--content-url", nginx->url()});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ScriptDumps(r.out);
  }
  // The steps from launch to MAIN, shared by the later starts; callers append their own. Each
  // inner pair of braces becomes one JSON object, that is, one step.
  static Json ToMenu() {
    return Json::array({{{"wait_ms", 2500}},
                        {{"press", "AcceptTouch"}, {"optional", true}},
                        {{"press", "StartBtnClick"}},
                        {{"wait_for", "MAIN"}},
                        {{"wait_ms", 600}},
                        {{"press", "CloseClick"}, {"optional", true}},
                        {{"wait_ms", 600}}});
  }

  std::filesystem::path dir;
  std::unique_ptr<NginxServer> nginx;
};

TEST_F(NginxPackTest, ListsAreRevalidatedAndFilesCachedRangedAndOnlyRead) {
  httplib::Client client("127.0.0.1", nginx->port());
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  const auto version = client.Get("/music/conf/version_v2.json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  EXPECT_EQ(version->body, ReadAll(kPack / "music/conf/version_v2.json"));
  EXPECT_EQ(version->get_header_value("Cache-Control"), "no-cache");
  const std::string etag = version->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_NE(etag.rfind("W/", 0), 0u) << "a weak ETag cannot serve If-Range";
  // Asked again with the ETag: nothing to send.
  const auto again = client.Get("/music/conf/version_v2.json", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);

  // Takes whichever file the folder lists first, since the rules hold for any of them. It must be
  // longer than 1000 bytes for the range below.
  const auto mp3 = *std::filesystem::directory_iterator(kPack / "music/mp3");
  const std::string path = "/music/mp3/" + mp3.path().filename().string();
  const std::string whole = ReadAll(mp3.path());
  // The client offers gzip on purpose. Had nginx compressed the answer, its length would not be
  // the size of the file on disk, and byte offsets for resuming would no longer fit the file.
  const auto head = client.Head(path, {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(whole.size())) << "stored as is";
  EXPECT_EQ(head->get_header_value("Cache-Control"), "public, max-age=86400");
  const auto part = client.Get(path, {{"Range", "bytes=1000-"}, {"If-Range", head->get_header_value("ETag")}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  // The last position is inclusive: for a file of 5000 bytes the header reads "bytes
  // 1000-4999/5000".
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 1000-" + std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()));
  EXPECT_EQ(part->body, whole.substr(1000));
  // A stale If-Range gets the whole new file.
  const auto stale = client.Get(path, {{"Range", "bytes=1000-"}, {"If-Range", "\"0-0\""}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_EQ(stale->body.size(), whole.size());

  const auto posted = client.Post("/music/conf/version_v2.json", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 403);
  // The pack lies one level below the build folder, so a file name that CMake writes there must
  // not be found under the server's root.
  const auto outside = client.Get("/CMakeCache.txt");
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 404);
}

TEST_F(NginxPackTest, AServerOnlySongIsResumedFromHalfAndPlayedThroughNginx) {
  // First start of a new player: the first song, and the served lists are fetched.
  Start(Json::array({{{"wait_ms", 2500}},
                     {{"press", "AcceptTouch"}, {"optional", true}},
                     {{"press", "StartBtnClick"}},
                     {{"autoplay", "perfect"}},
                     {{"wait_for", "GAMEOVER"}, {"timeout_ms", 400000}},
                     {{"wait_ms", 3500}}}));
  // Second start: a song that is only on the server.
  const auto listed = Start([] {
    Json steps = ToMenu();
    steps.push_back({{"dump", true}});
    return steps;
  }());
  ASSERT_EQ(listed.size(), 1u);
  // -1 means no row found; the assertion after the loop relies on it.
  int row = -1, levelId = 0;
  std::string song;
  for (const auto& r : listed[0]["rows"]) {
    // The first row not yet downloaded is enough. Its row number is needed for the press, its
    // level id for the result and its name for the file paths.
    if (!r["downloaded"].get<bool>()) {
      row = r["row"];
      levelId = r["level_id"];
      song = r["name"];
      break;
    }
  }
  ASSERT_GE(row, 0) << "no server-only song in " << listed[0]["rows"].dump();

  // An earlier attempt left the first half of the music, with the version it belongs to.
  const auto served = kPack / "music/mp3" / (song + ".mp3");
  const std::string whole = ReadAll(served);
  ASSERT_GT(whole.size(), 10000u);
  // Integer division: 10001 bytes give a half of 5000 and a remainder of 5001, so the rest is
  // always computed as size minus half.
  const size_t half = whole.size() / 2;
  httplib::Client client("127.0.0.1", nginx->port());
  // HEAD yields the ETag without a body. A GET would be logged with status 200 and trip the check
  // below that the music was never fetched whole.
  const auto head = client.Head("/music/mp3/" + song + ".mp3");
  ASSERT_TRUE(head);
  const std::string etag = head->get_header_value("ETag");
  const auto part = dir / "data" / (song + ".mp3.temp");
  // The partial file and its .tag companion must both be in place, and closed, before the game
  // starts. The tag ties the half to one version of the served file and comes back as If-Range.
  std::ofstream(part, std::ios::binary) << whole.substr(0, half);
  std::ofstream(part.string() + ".tag", std::ios::binary) << etag;

  // Third start: the song is downloaded (the music resumed), played and won.
  Json steps = ToMenu();
  for (const Json& s : Json::array({{{"press", "BtnPlayClick"}, {"row", row}},
                                    {{"wait_for", "DOWNLOAD"}},
                                    {{"autoplay", "perfect"}},
                                    {{"wait_for", "GAMEOVER"}, {"timeout_ms", 400000}},
                                    {{"wait_ms", 3500}},
                                    {{"dump", true}}}))
    steps.push_back(s);
  const auto played = Start(steps);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0]["result"]["level_id"], levelId);
  EXPECT_TRUE(played[0]["result"]["won"].get<bool>());
  // Comparing every byte shows that the second half was joined at the right offset, which a size
  // check would not.
  EXPECT_EQ(ReadAll(dir / "data" / (song + ".mp3")), whole) << "the resumed music is not the served file";
  EXPECT_FALSE(std::filesystem::exists(part));

  // nginx sent the music's second half only: one ranged GET, answered 206, with the If-Range.
  const std::string log = nginx->AccessLog();
  // nginx writes the quotes of a logged header as \x22.
  std::string loggedEtag;
  // Each quote becomes the four characters \x22, as they stand in the log.
  for (char c : etag) loggedEtag += c == '"' ? std::string("\\x22") : std::string(1, c);
  // The ETag is escaped because the regex would otherwise read \x22 as a quote and miss the
  // literal text. For 10001 bytes the pattern asks for status 206, "bytes=5000-", the tag, and
  // 5001 bytes sent.
  const std::regex resumed("GET /music/mp3/" + song + "\\.mp3 206 \"bytes=" + std::to_string(half) + "-\" \"" +
                           std::regex_replace(loggedEtag, std::regex(R"([\^$.|?*+()\[\]{}\\])"), R"(\$&)") + "\" " +
                           std::to_string(whole.size() - half));
  EXPECT_TRUE(std::regex_search(log, resumed)) << log;
  const std::regex wholeGet("GET /music/mp3/" + song + "\\.mp3 200 ");
  // The log spans all three starts, so this also rules out a full fetch in the first two.
  EXPECT_FALSE(std::regex_search(log, wholeGet)) << "the music was fetched whole: " << log;
  EXPECT_NE(log.find("GET /music/level/"), std::string::npos) << "the level came from elsewhere: " << log;
}

}  // namespace
