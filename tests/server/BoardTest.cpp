/*
 * Plays levels headless to record replays, submits them to a running server's board, and checks
 * what the server accepts, ranks and refuses. A recording carries its own level, score, version
 * and inputs, and the tests either send it as it is or alter one part of a copy first. Submissions
 * go through a signed-in player's token, while the board is read back without one to see what was
 * really stored. The whole suite runs once for each storage engine, sharing the cached recordings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/GameVersion.h"
#include "content/CatalogueLevel.h"
#include "content/MD5Utils.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"
#include "server/ServerFixture.h"

namespace {

// A short built-in level, and another whose file stands in for a changed file of the first.
constexpr int kLevel = 1002;
constexpr int kOtherLevel = 1003;

// A run of `player` on `levelFile` with the song record of `recordLevel`, recorded as the game
// records it (this build's version, so the server's game is the same).
ReplayData Recorded(int recordLevel, const std::filesystem::path& levelFile, const std::string& player) {
  std::string error;
  std::optional<CatalogueLevel> level = CatalogueLevel::Find(recordLevel, {}, error);
  EXPECT_TRUE(level) << error;
  // The ASSERT_ macros need a function returning void, so the failure is recorded above and an
  // empty replay is returned before `level` is dereferenced.
  if (!level) return {};
  LevelDriver::Options run;
  // An empty path means the level's own file. Any other path is played under the song record of
  // `recordLevel`, which gives a genuine recording made on the wrong file.
  run.levelFile = levelFile.empty() ? level->levelFile : levelFile;
  run.songRecord = level->songRecordFile;
  run.player = player;
  // One seed for all recordings, so they differ by player and level file and not by seed.
  run.seed = 5;
  run.version = app::GameVersion();
  ReplayData recorded;
  // The run is written through this pointer, so `recorded` has to outlive the PlayHeadless call.
  run.recordInto = &recorded;
  EXPECT_TRUE(LevelDriver::PlayHeadless(run, error)) << error;
  return recorded;
}

// Made once: both engines' servers check the same recordings.
const ReplayData& Honest(const std::string& player) {
  // A std::map keeps its elements in place when others are added, so a test can hold the
  // references for two players at once.
  static std::map<std::string, ReplayData> made;
  auto it = made.find(player);
  if (it == made.end()) it = made.emplace(player, Recorded(kLevel, {}, player)).first;
  return it->second;
}

// A failed lookup gives an empty path, which Recorded would take for the level's own file; the
// hash check in the refusal test catches that.
std::filesystem::path LevelFileOf(int levelId) {
  std::string error;
  std::optional<CatalogueLevel> level = CatalogueLevel::Find(levelId, {}, error);
  EXPECT_TRUE(level) << error;
  return level ? level->levelFile : std::filesystem::path();
}

class BoardTest : public ServerFixture {
 protected:
  // The claimed level and score are passed apart from the replay text, so a test can make the
  // claim and the replay disagree.
  static Answer Submit(const ServerProcess& server, const Login& login, int levelId, int64_t score,
                       const std::string& replay) {
    // The answer waits for a replayed run, which a sanitized build on a small machine takes seconds
    // for: the wait is a hang guard only.
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(300, 0);
    const httplib::Params form = {{"user_id", login.userId},
                                  {"level_id", std::to_string(levelId)},
                                  {"score", std::to_string(score)},
                                  {"replay", replay}};
    return From(client.Post("/board/submit", Bearer(login.token), form));
  }
  // Takes the claim from the replay itself, so the two agree even when the replay was altered.
  static Answer Submit(const ServerProcess& server, const Login& login, const ReplayData& replay) {
    return Submit(server, login, replay.levelId, replay.score, replay.ToText());
  }
  // `query` is appended as it stands: either empty or further parameters starting with '&'.
  static Answer Board(const ServerProcess& server, const std::string& query) {
    return Get(server, "/board?level_id=" + std::to_string(kLevel) + query);
  }
};

TEST_P(BoardTest, AnHonestReplayIsShownAndEachPlayerKeepsItsBest) {
  ServerProcess& server = StartServer();
  const ReplayData& best = Honest("perfect");
  const ReplayData& worse = Honest("sloppy");
  ASSERT_GT(best.score, worse.score) << "the two players must score apart for the order to show";
  const Login ann = SignIn(server, "ann", "Ann");
  const Login bob = SignIn(server, "bob", "Bob");

  // Bob's lower score goes in first and takes place 1 on an empty board; Ann's better one then has
  // to push him down to 2.
  const Answer first = Submit(server, bob, worse);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["data"]["score"], worse.score);
  EXPECT_EQ(first.body["data"]["improved"], true);
  EXPECT_EQ(first.body["data"]["place"], 1);

  ASSERT_EQ(Submit(server, ann, best).status, 200);
  // A lower score later is verified but leaves the best where it was.
  const Answer lower = Submit(server, ann, worse);
  ASSERT_EQ(lower.status, 200) << lower.body.dump();
  EXPECT_EQ(lower.body["data"]["improved"], false);
  EXPECT_EQ(lower.body["data"]["best"], best.score);
  // The place belongs to the kept best, not to the lower score just sent.
  EXPECT_EQ(lower.body["data"]["place"], 1);

  const Answer board = Board(server, "&user_id=" + bob.userId);
  ASSERT_EQ(board.status, 200) << board.body.dump();
  EXPECT_EQ(board.body["data"]["total"], 2);
  EXPECT_EQ(board.body["data"]["place"], 2);
  const nlohmann::json& rows = board.body["data"]["rows"];
  // Indexing a const JSON array is not bounds-checked, so the size has to be asserted before the
  // rows are read.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["user_name"], "Ann");
  EXPECT_EQ(rows[0]["score"], best.score);
  EXPECT_EQ(rows[0]["place"], 1);
  EXPECT_EQ(rows[1]["user_id"], bob.userId);
  EXPECT_EQ(rows[1]["score"], worse.score);
  // Another level's board is empty; a player not on a board is shown none.
  const Answer other = Get(server, "/board?level_id=" + std::to_string(kOtherLevel) + "&user_id=" + ann.userId);
  EXPECT_EQ(other.body["data"]["total"], 0);
  EXPECT_TRUE(other.body["data"]["place"].is_null());
}

// Each altered replay is submitted with its own score, so claim and replay match and the refusal
// must come from the one thing changed. The expected reason tells which check answered, since the
// status is 422 throughout.
TEST_P(BoardTest, ReplaysThatDoNotProveTheirScoreAreRefusedAndNotShown) {
  ServerProcess& server = StartServer();
  const ReplayData& honest = Honest("good");
  ASSERT_GT(honest.score, 0);
  const Login login = SignIn(server, "mallory", "Mallory");

  ReplayData forged = honest;  // the score written into the replay too, so only the replay run can tell
  forged.score += 500;
  ReplayData cut = honest;  // half the inputs gone, the score kept
  // Halving rounds down, so 7 events would leave the first 3.
  cut.events.resize(cut.events.size() / 2);
  // Really played on the other file, so its score is true for that file and only the level hash
  // gives it away.
  ReplayData otherLevelFile = Recorded(kLevel, LevelFileOf(kOtherLevel), "good");
  ReplayData otherRecord = honest;
  otherRecord.songRecord[12] = "1000";  // a much shorter song: its end comes early
  ReplayData otherVersion = honest;
  otherVersion.version = "0.0.0-elsewhere";
  ReplayData ownWeights = honest;
  ownWeights.pathWeights = "/tmp/easy-lanes.txt";

  struct Case {
    const char* what;
    int levelId;
    int64_t score;
    std::string replay;
    // A part of the refusal message, matched as a substring so that the numbers in it need not be
    // known.
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a forged score", kLevel, forged.score, forged.ToText(), "plays to a score of"},
      {"a claim above the replay's score", kLevel, honest.score + 10, honest.ToText(), "is not the replay's score"},
      {"inputs cut", kLevel, cut.score, cut.ToText(), "plays to a score of"},
      {"another file of the level", kLevel, otherLevelFile.score, otherLevelFile.ToText(), "another file of level"},
      {"another level than claimed", kOtherLevel, honest.score, honest.ToText(), "not of level"},
      {"another song record", kLevel, otherRecord.score, otherRecord.ToText(), "song record"},
      {"another version", kLevel, otherVersion.score, otherVersion.ToText(), "recorded by version"},
      {"lane weights of its own", kLevel, ownWeights.score, ownWeights.ToText(), "lane weights"},
      {"junk", kLevel, honest.score, "{\"format\":1,\"inputs\":[[", "does not read"},
      {"not a replay", kLevel, honest.score, "[1,2,3]", "does not read"},
  };
  // With equal hashes the "another file" case would be an honest replay and prove nothing.
  ASSERT_NE(otherLevelFile.levelHash, honest.levelHash);
  for (const Case& c : cases) {
    const Answer answer = Submit(server, login, c.levelId, c.score, c.replay);
    EXPECT_EQ(answer.status, 422) << c.what << ": " << answer.body.dump();
    // A missing msg becomes an empty string, which holds none of the reasons and so fails the next
    // check.
    const std::string message = answer.body["head"].value("msg", "");
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    EXPECT_FALSE(answer.body.contains("data")) << c.what;
  }
  const Answer board = Board(server, "&user_id=" + login.userId);
  EXPECT_EQ(board.body["data"]["total"], 0) << "no refused score is shown";
  EXPECT_TRUE(board.body["data"]["place"].is_null());

  // The same player's honest replay is then taken.
  const Answer accepted = Submit(server, login, honest);
  EXPECT_EQ(accepted.status, 200) << accepted.body.dump();
  EXPECT_EQ(Board(server, "").body["data"]["rows"][0]["score"], honest.score);
}

TEST_P(BoardTest, SubmissionsNeedTheirPlayersSessionAndAreBounded) {
  ServerProcess& server = StartServer({"--max-replay", "4096"});
  const ReplayData& honest = Honest("good");
  // Guards the 413 case below: a recording within the 4096 bound would not reach it.
  ASSERT_GT(honest.ToText().size(), 4096u);
  const Login ann = SignIn(server, "ann", "Ann");
  const Login bob = SignIn(server, "bob", "Bob");
  // The score is a fixed 10 and not the replay's, as these requests should be turned away over
  // session or size, before the run is judged.
  const auto send = [&](const std::string& userId, const httplib::Headers& headers, const std::string& replay) {
    return Post(server, "/board/submit",
                {{"user_id", userId}, {"level_id", std::to_string(kLevel)}, {"score", "10"}, {"replay", replay}},
                headers);
  };
  EXPECT_EQ(send(ann.userId, {}, "{}").status, 401) << "no token";
  EXPECT_EQ(send(ann.userId, Bearer(bob.token), "{}").status, 403) << "another player's token";
  EXPECT_EQ(send(ann.userId, Bearer(ann.token), honest.ToText()).status, 413) << "a replay over the bound";
  // Sent with Ann's valid token, so the 400 comes from the level that is not a number.
  EXPECT_EQ(Post(server, "/board/submit", {{"user_id", ann.userId}, {"level_id", "x"}, {"score", "1"}, {"replay", "{}"}},
                 Bearer(ann.token))
                .status,
            400);
  EXPECT_EQ(Get(server, "/board?level_id=1002&span=51").status, 400) << "a span over the bound";
  EXPECT_EQ(Get(server, "/board").status, 400) << "no level";
  EXPECT_EQ(Board(server, "").body["data"]["total"], 0);
}

// Every test above runs once per value, and EngineName forms the suffix that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, BoardTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
