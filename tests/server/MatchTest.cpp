/*
 * Drives a real server process through WebSocket clients and checks matchmaking, scoring,
 * rematches, reconnects, bad messages and the cap on connections per address. A test starts the
 * server, takes the match port from its first line of output, signs people in through that server,
 * connects them with their tokens and then compares the JSON messages each one reads. Time passes
 * on the server's stepped clock, so a test sends the advance itself and reads what it caused.
 * Reading by type throws away whatever comes before the wanted message, so the order of the reads
 * is part of each check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "server/MatchClient.h"
#include "server/ServerFixture.h"

namespace {

using Json = nlohmann::json;

// Runs the match service of a real server on the loopback with a stepped clock: its time moves
// only when a client says so, so every wait below is exact and takes no time.
class MatchTest : public ServerFixture {
 protected:
  // One signed-in person with an own connection. Kept behind a unique_ptr because MatchClient
  // holds an io_context, which can be neither copied nor moved.
  struct Player {
    Login login;
    MatchClient client;
    // Stays -1 until a "queued" answer names the seat; SignedIn alone leaves it so.
    int seat = -1;
  };

  // The match port of a started server, from its first line of output.
  int StartMatchServer(const std::string& seed = "7") {
    // Port 0 leaves the choice of a port to the server, so the real one has to be read from its
    // output.
    ServerProcess& server = StartServer({"--match-port", "0", "--stepped-clock", "--match-seed", seed});
    http_ = &server;
    const std::string& line = server.firstLine();
    const size_t at = line.find("ws://127.0.0.1:");
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? 0 : std::stoi(line.substr(at + 15));
  }

  // Needs http_, so a server must have been started first. The "hello" is read here, so a later
  // read of "hello" on this client can only be that of a new connection.
  std::unique_ptr<Player> SignedIn(int port, const std::string& who) {
    auto player = std::make_unique<Player>();
    player->login = SignIn(*http_, who, who);
    EXPECT_EQ(player->client.Connect(port, player->login.token), 101);
    const Json hello = player->client.NextOf("hello");
    EXPECT_EQ(hello["user_id"], player->login.userId);
    return player;
  }

  // Waits for "queued" before returning, so people joined one after another are seated in the
  // order of the calls. Tests rely on this: Ann and Bob hold seats 0 and 1, and the simulated
  // players are looked for from seat 2.
  std::unique_ptr<Player> Joined(int port, const std::string& who) {
    auto player = SignedIn(port, who);
    player->client.Send({{"type", "join"}, {"name", who}});
    const Json queued = player->client.NextOf("queued");
    player->seat = queued.value("seat", -1);
    return player;
  }

  // The score is the sum so far, not the gain of this hit: reports of 300 and then 450 put 450 on
  // the board.
  static Json Hit(const Player& p, int64_t trackMs, int64_t score, int stars = 0) {
    return {{"type", "hit"}, {"seat", p.seat}, {"track_ms", trackMs}, {"score", score}, {"note_type", 0}, {"stars", stars}};
  }
  static Json Finish(const Player& p, int64_t trackMs, int64_t score) {
    return {{"type", "finish"}, {"seat", p.seat}, {"track_ms", trackMs}, {"score", score}};
  }

  // Not owned. Must point to the running server before SignedIn is called.
  ServerProcess* http_ = nullptr;
};

TEST_P(MatchTest, FourPeopleAreMatchedAtOnceSeeOneBoardAndOneStandingAndTwoPlayAgain) {
  const int port = StartMatchServer();
  std::vector<std::unique_ptr<Player>> players;
  for (const char* who : {"Ann", "Bob", "Cid", "Dee"}) players.push_back(Joined(port, who));
  // The fourth seat forms the match without waiting for the finding time.
  std::vector<Json> matches;
  for (auto& p : players) matches.push_back(p->client.NextOf("match"));
  for (size_t i = 0; i < players.size(); ++i) {
    // The seat is the reader's own; the match, level and players must be the same for everyone.
    EXPECT_EQ(matches[i]["seat"], players[i]->seat);
    EXPECT_EQ(matches[i]["match_id"], matches[0]["match_id"]);
    EXPECT_EQ(matches[i]["level_id"], matches[0]["level_id"]);
    EXPECT_EQ(matches[i]["players"], matches[0]["players"]);
    EXPECT_TRUE(matches[0]["players"][i]["real"]);
  }
  const int64_t total = matches[0]["total_score"];
  // The highest score sent below is 3 * 100 * 4 = 1200, by seat 3. A level worth less would have
  // that report refused, and the wait for its board would not be met.
  ASSERT_GT(total, 1200);

  // Every report comes back to every seat as the same board, in the same order.
  for (int round = 1; round <= 3; ++round) {
    // All four read the board before the next report goes out, so each board belongs to a known
    // report. Round 1 sends 100, 200, 300 and 400 for seats 0 to 3.
    for (auto& reporter : players) {
      reporter->client.Send(Hit(*reporter, round * 1000, round * 100 * (reporter->seat + 1)));
      const Json board = players[0]->client.NextOf("board");
      for (size_t i = 1; i < players.size(); ++i) EXPECT_EQ(players[i]->client.NextOf("board"), board);
      for (size_t r = 1; r < board["rows"].size(); ++r)
        EXPECT_GE(board["rows"][r - 1]["score"], board["rows"][r]["score"]) << board.dump();
    }
  }
  // Each finish repeats the score of round 3, so the order stands: 1200 for seat 3 down to 300 for
  // seat 0. Boards sent meanwhile are skipped by the wait for "result".
  for (auto& p : players) p->client.Send(Finish(*p, 4000, 300 * (p->seat + 1)));
  const Json result = players[0]->client.NextOf("result");
  for (size_t i = 1; i < players.size(); ++i) EXPECT_EQ(players[i]->client.NextOf("result"), result);
  const Json& standing = result["standing"];
  ASSERT_EQ(standing.size(), 4u);
  const int coins[] = {50, 25, 0, 0};
  for (int place = 0; place < 4; ++place) {
    EXPECT_EQ(standing[place]["place"], place + 1);
    EXPECT_EQ(standing[place]["seat"], 3 - place) << "the highest score first";
    EXPECT_EQ(standing[place]["coins"], coins[place]);
  }

  // Bob and Dee ask for a rematch within the 6 s: they play again in their seats, the others leave.
  players[1]->client.Send({{"type", "again"}});
  EXPECT_EQ(players[1]->client.NextOf("again")["seat"], players[1]->seat);
  players[3]->client.Send({{"type", "again"}});
  // Bob's request is announced to Dee too, so the first "again" she reads may be his; read on
  // until it names her own seat.
  for (Json again = players[3]->client.NextOf("again"); again["seat"] != players[3]->seat;)
    again = players[3]->client.NextOf("again");
  // The full rematch window passes in one step, which makes the new match due.
  players[3]->client.Advance(6000);
  const Json rematch = players[3]->client.NextOf("match");
  EXPECT_NE(rematch["match_id"], matches[0]["match_id"]);
  EXPECT_EQ(players[1]->client.NextOf("match")["players"], rematch["players"]);
  for (int seat = 0; seat < 4; ++seat) {
    const bool kept = seat == players[1]->seat || seat == players[3]->seat;
    // Seats 1 and 3 keep their people; 0 and 2 go to simulated players, who still need a name to
    // show.
    EXPECT_EQ(rematch["players"][seat]["real"], kept) << rematch.dump();
    EXPECT_FALSE(rematch["players"][seat]["name"].get<std::string>().empty());
  }
  EXPECT_EQ(players[0]->client.NextOf("closed")["match_id"], matches[0]["match_id"]);
  EXPECT_EQ(players[2]->client.NextOf("closed")["match_id"], matches[0]["match_id"]);
}

// Two people: the match forms at the drawn finding time (5 to 10 s), simulated players take the
// empty seats, score with the first person's hits and on after everyone is out.
struct TwoPlayerRun {
  // Whole messages are kept so that two runs can be compared as JSON. The result stays null until
  // one is read, which the reading loop uses as its condition.
  Json match;
  std::vector<Json> boards;
  Json result;
};

TEST_P(MatchTest, SimulatedPlayersFillTheEmptySeatsTheSameWayForTheSameSeed) {
  // Each call plays the same script on a server of its own, so the seed is the only input that
  // differs between calls.
  const auto play = [this](const std::string& seed) {
    TwoPlayerRun run;
    const int port = StartMatchServer(seed);
    auto a = Joined(port, "Ann");
    auto b = Joined(port, "Bob");
    a->client.Advance(4999);
    // Next, not NextOf: the clock's answer must be the very next message, while NextOf would
    // silently skip a match formed too early.
    EXPECT_EQ(a->client.Next()["type"], "clock") << "no match before the shortest finding time";
    // 4999 + 5001 = 10000 ms, the longest finding time. The match falls due within this step and
    // so comes before the clock's answer.
    a->client.Advance(5001);
    run.match = a->client.Next();
    EXPECT_EQ(run.match["type"], "match") << "a match by the longest finding time";
    EXPECT_EQ(b->client.NextOf("match")["players"], run.match["players"]);
    const int64_t total = run.match.value("total_score", int64_t{0});
    // Ann (the first seat) sets the pace; Bob's hits move nobody else.
    for (int i = 1; i <= 8; ++i) {
      // One board is read per hit, so boards[0] to boards[7] are Ann's, with scores from 150 to
      // 1200. i / 3 rounds down: the stars run 0, 0, 1, 1, 1, 2, 2, 2.
      a->client.Send(Hit(*a, i * 500, i * 150, i / 3));
      run.boards.push_back(b->client.NextOf("board"));
    }
    b->client.Send(Hit(*b, 600, 100));
    run.boards.push_back(b->client.NextOf("board"));
    // Both lose a hit point and finish; each report is on the board before the next is sent.
    for (const auto& p : {a.get(), b.get()}) {
      p->client.Send({{"type", "out"}, {"seat", p->seat}, {"track_ms", 9000}});
      run.boards.push_back(b->client.NextOf("board"));
    }
    a->client.Send(Finish(*a, 9500, 1200));
    run.boards.push_back(b->client.NextOf("board"));
    b->client.Send(Finish(*b, 9500, 100));
    // Step 0 moves no time and reads up to the board of Bob's finish. Each later step moves 1.5 s
    // and reads up to the clock's answer, so nothing is left over for the next step. At most 199
    // steps, about 298 s of stepped time, are given to the simulated players.
    for (int step = 0; step < 200 && run.result.is_null(); ++step) {
      if (step > 0) b->client.Advance(1500);
      for (Json m = b->client.Next(); m["type"] != "clock" || step == 0; m = b->client.Next()) {
        if (m["type"] == "board") run.boards.push_back(m);
        if (m["type"] == "result") run.result = m;
        // If the connection ends before a result came, the result stays null and the assertion
        // after the first run reports it.
        if (m["type"] == "ended") return run;
        // Bob's finish comes back as a board; the first step reads only that.
        if (step == 0 && m["type"] == "board") break;
      }
    }
    // The limit holds for simulated players as well as for people.
    for (const Json& board : run.boards) {
      for (const Json& row : board["rows"]) EXPECT_LE(row["score"], total) << board.dump();
    }
    // From here http_ must not be used until StartMatchServer sets it again.
    servers_.clear();
    return run;
  };
  const TwoPlayerRun first = play("7");
  ASSERT_EQ(first.match["players"].size(), 4u);
  for (int seat = 2; seat < 4; ++seat) {
    EXPECT_FALSE(first.match["players"][seat]["real"]);
    EXPECT_FALSE(first.match["players"][seat]["name"].get<std::string>().empty());
  }
  // Rows are ordered by score, so a seat has to be searched for. -1 tells a missing row from a
  // score of 0.
  const auto scoreOf = [](const Json& board, int seat) {
    for (const Json& row : board["rows"])
      if (row["seat"] == seat) return row["score"].get<int64_t>();
    return int64_t{-1};
  };
  // After Ann's hits the simulated players have scored; Bob's hit leaves them where they were.
  const Json& beforeBob = first.boards[7];
  // Index 8 is the ninth board, the one Bob's hit brought.
  const Json& afterBob = first.boards[8];
  EXPECT_GT(scoreOf(beforeBob, 2) + scoreOf(beforeBob, 3), 0);
  EXPECT_EQ(scoreOf(afterBob, 2), scoreOf(beforeBob, 2));
  EXPECT_EQ(scoreOf(afterBob, 3), scoreOf(beforeBob, 3));
  ASSERT_FALSE(first.result.is_null()) << "the simulated players still in the race end it";
  // The standing is the last board's order, with its coins.
  EXPECT_EQ(first.result["standing"][0]["seat"], first.boards.back()["rows"][0]["seat"]);
  EXPECT_EQ(first.result["standing"][0]["coins"], 50);
  EXPECT_EQ(first.result["standing"][1]["coins"], 25);

  const TwoPlayerRun again = play("7");
  EXPECT_EQ(again.match, first.match) << "the same seed draws the same opponents and song";
  EXPECT_EQ(again.boards, first.boards);
  EXPECT_EQ(again.result, first.result);
  // Only the seed is compared, since two seeds may by chance draw the same song or names.
  EXPECT_NE(play("8").match["seed"], first.match["seed"]);
}

TEST_P(MatchTest, ADroppedPlayerKeepsTheSeatForTenSecondsAndIsOutAfter) {
  const int port = StartMatchServer();
  auto a = Joined(port, "Ann");
  auto b = Joined(port, "Bob");
  // Two people do not fill a match, so the longest finding time has to pass.
  b->client.Advance(10000);
  const Json match = a->client.NextOf("match");
  b->client.NextOf("match");

  a->client.Drop();
  // This read also skips the still unread answer to the first Advance, which the strict Next below
  // would otherwise take for its own.
  EXPECT_EQ(b->client.NextOf("dropped")["seat"], a->seat);
  b->client.Advance(9900);
  EXPECT_EQ(b->client.Next()["type"], "clock") << "nothing happens to the seat within 10 s";
  ASSERT_EQ(a->client.Connect(port, a->login.token), 101);
  EXPECT_EQ(a->client.NextOf("hello")["seat"], a->seat);
  EXPECT_EQ(a->client.NextOf("match")["match_id"], match["match_id"]);
  EXPECT_EQ(b->client.NextOf("back")["seat"], a->seat);
  a->client.Send(Hit(*a, 1000, 150));
  const Json board = b->client.NextOf("board");
  bool seen = false;
  for (const Json& row : board["rows"]) seen = seen || (row["seat"] == a->seat && row["score"] == 150);
  EXPECT_TRUE(seen) << "the seat took Ann's report after she came back: " << board.dump();

  a->client.Drop();
  // The server must have noticed the loss before its clock moves, or the ten seconds could pass
  // while Ann still counts as connected.
  b->client.NextOf("dropped");
  b->client.Advance(10000);
  const Json out = b->client.NextOf("board");
  for (const Json& row : out["rows"]) {
    if (row["seat"] == a->seat) EXPECT_TRUE(row["out"]) << "out after 10 s away: " << out.dump();
  }
  ASSERT_EQ(a->client.Connect(port, a->login.token), 101);
  // The token still connects; only the claim to the seat has run out.
  EXPECT_TRUE(a->client.NextOf("hello")["seat"].is_null()) << "the seat is gone";
}

TEST_P(MatchTest, MalformedForeignAndExcessMessagesAffectOnlyTheirSender) {
  const int port = StartMatchServer();
  auto a = Joined(port, "Ann");
  auto b = Joined(port, "Bob");
  auto c = Joined(port, "Cid");
  a->client.Advance(10000);
  const Json match = a->client.NextOf("match");
  b->client.NextOf("match");
  c->client.NextOf("match");
  const int64_t total = match["total_score"];

  // Reports for another seat or past the level's total are refused to the sender and never relayed.
  Json foreign = Hit(*a, 100, 150);
  foreign["seat"] = b->seat;
  a->client.Send(foreign);
  EXPECT_NE(a->client.NextOf("refused")["reason"].get<std::string>().find("not yours"), std::string::npos);
  a->client.Send(Hit(*a, 200, total + 10));
  EXPECT_NE(a->client.NextOf("refused")["reason"].get<std::string>().find("total"), std::string::npos);
  // A valid hit brings the next board, and Ann's refused scores would show on it had they counted.
  b->client.Send(Hit(*b, 300, 100));
  const Json board = b->client.NextOf("board");
  for (const Json& row : board["rows"]) {
    if (row["seat"] == a->seat) EXPECT_EQ(row["score"], 0) << board.dump();
    if (row["seat"] == b->seat) EXPECT_EQ(row["score"], 100) << board.dump();
  }
  // Ann's first board is this same one, so her refused reports brought none before it.
  EXPECT_EQ(a->client.NextOf("board"), board);

  // A malformed message closes the sender's connection alone.
  c->client.SendText("this is no message");
  // "ended" is made by MatchClient itself when a read fails; the code is the one from the server's
  // close frame, here 1008 for a policy violation.
  EXPECT_EQ(c->client.NextOf("ended")["code"], 1008);
  a->client.Send(Hit(*a, 400, 300));
  // Read before the board, because Cid's loss comes ahead of Ann's report and waiting for the
  // board first would discard it.
  EXPECT_EQ(b->client.NextOf("dropped")["seat"], c->seat);
  const Json after = b->client.NextOf("board");
  EXPECT_EQ(after["rows"][0]["seat"], a->seat) << after.dump();

  struct Case {
    const char* what;
    std::function<void(MatchClient&)> send;
    int code;
  };
  // 1009 stands for a message too big, 1003 for a kind of data not accepted and 1008 for a broken
  // rule. 5000 characters are above the 4096 of 4 KB.
  const std::vector<Case> cases = {
      {"a message over 4 KB", [](MatchClient& m) { m.SendText(std::string(5000, ' ')); }, 1009},
      {"a binary frame", [](MatchClient& m) { m.SendBinary("\x01\x02"); }, 1003},
      {"an unknown type", [](MatchClient& m) { m.Send({{"type", "teleport"}}); }, 1008},
      {"a seat that is no number", [](MatchClient& m) { m.Send({{"type", "out"}, {"seat", "1"}, {"track_ms", 1}}); }, 1008},
      {"a stepped clock going back",
       [](MatchClient& m) { m.Send({{"type", "clock"}, {"advance_ms", -5}}); }, 1008},
      {"a flood", [](MatchClient& m) { for (int i = 0; i < 200; ++i) m.Send({{"type", "leave"}}); }, 1008},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A fresh person for each case, since the one before lost the connection. None of them joins,
    // so the running match has no seat at stake.
    auto d = SignedIn(port, "faulty-" + std::to_string(i));
    cases[i].send(d->client);
    EXPECT_EQ(d->client.NextOf("ended")["code"], cases[i].code) << cases[i].what;
  }
  // The match goes on for the others.
  a->client.Send(Hit(*a, 500, 450));
  EXPECT_EQ(b->client.NextOf("board")["rows"][0]["score"], 450);

  EXPECT_EQ(MatchClient::UpgradeStatus(port, ""), 401) << "no token";
  EXPECT_EQ(MatchClient::UpgradeStatus(port, std::string(64, 'a')), 401) << "a forged token";
  EXPECT_EQ(MatchClient::UpgradeStatus(port, "not a token"), 401);
  EXPECT_EQ(MatchClient::UpgradeStatus(port, a->login.token, "/elsewhere"), 404);
  // The control: with a good path and token the same request passes, so the refusals above come
  // from those two.
  EXPECT_EQ(MatchClient::UpgradeStatus(port, a->login.token), 101) << "the same request with a live token is taken";
}

TEST_P(MatchTest, ConnectionsOfOneAddressAreCapped) {
  // Started here and not by StartMatchServer, which has no way to pass the cap; http_ is therefore
  // set by hand.
  ServerProcess& server =
      StartServer({"--match-port", "0", "--stepped-clock", "--max-match-connections-per-address", "2"});
  http_ = &server;
  const std::string& line = server.firstLine();
  const int port = std::stoi(line.substr(line.find("ws://127.0.0.1:") + 15));
  std::vector<Login> logins;
  for (const char* who : {"Ann", "Bob", "Cid", "Dee"}) logins.push_back(SignIn(server, who, who));
  std::vector<MatchClient> held(2);
  for (size_t i = 0; i < held.size(); ++i) {
    ASSERT_EQ(held[i].Connect(port, logins[i].token, "/match", "127.0.7.1"), 101) << i;
    EXPECT_EQ(held[i].NextOf("hello")["user_id"], logins[i].userId);
  }
  // A third of the same address is refused before its token counts; a refusal leaves no place taken.
  for (int attempt = 0; attempt < 3; ++attempt)
    EXPECT_EQ(MatchClient::UpgradeStatus(port, logins[2].token, "/match", "127.0.7.1"), 429) << attempt;
  // Another address is served as ever, and those held still are.
  MatchClient other;
  ASSERT_EQ(other.Connect(port, logins[3].token, "/match", "127.0.7.2"), 101);
  EXPECT_EQ(other.NextOf("hello")["user_id"], logins[3].userId);
  held[1].Send({{"type", "join"}, {"name", "Bob"}});
  // Seat 0, as nobody else has joined the queue.
  EXPECT_EQ(held[1].NextOf("queued").value("seat", -1), 0);
  // Once one of the two is gone, the address gets a place again (the server sees the close soon).
  held[0].Drop();
  int status = 0;
  // The close reaches the server over the network in real time, which the stepped clock does not
  // govern, so this polls for up to 20 s.
  for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       status != 101 && std::chrono::steady_clock::now() < guard;) {
    status = MatchClient::UpgradeStatus(port, logins[2].token, "/match", "127.0.7.1");
    if (status != 101) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 101);
}

// A TEST_P runs only once it is instantiated with a parameter; EngineName supplies the ending of
// the test names.
INSTANTIATE_TEST_SUITE_P(Sqlite, MatchTest, ::testing::Values("sqlite"), EngineName);

}  // namespace
