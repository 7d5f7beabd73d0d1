/*
 * Starts the game server from its command line: the options fill the limits, a SQLite or
 * PostgreSQL store is opened, and the HTTP server, the leaderboard and an optional match service
 * are built on top. These parts hold references to each other, so the order of declarations in
 * main matters; the stores come first and are destroyed last. The HTTP server runs on the main
 * thread, the match front on a second one, and another waits for the signal that stops both. After
 * parsing, a startup step that fails prints a line to standard error and returns 1.
 */
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "GameServer.h"
#include "Leaderboard.h"
#include "MatchCatalogue.h"
#include "MatchFront.h"
#include "MatchRouter.h"
#include "MatchService.h"
#include "PostgresBoardStore.h"
#include "PostgresSaveStore.h"
#include "RedisBroker.h"
#include "ReplayVerifier.h"
#include "SqliteBoardStore.h"
#include "SessionTokens.h"
#include "SqliteSaveStore.h"
#include "app/GameVersion.h"
#include "engine/io/Log.h"

namespace {

// Waits for SIGINT or SIGTERM on its own thread (blocked everywhere else), so the server stops
// outside a signal handler.
class StopOnSignal {
 public:
  explicit StopOnSignal(std::function<void()> stop) : stop_(std::move(stop)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // sigtimedwait needs the signals blocked, or their default action would end the process. A new
    // thread inherits the mask of its creator, so threads started after this point have them
    // blocked too.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] { Wait(); });
  }
  ~StopOnSignal() {
    // Wait looks at this flag at least once per tick, so the join takes about 100 ms at most when
    // no signal came.
    done_ = true;
    thread_.join();
  }

 private:
  void Wait() {
    const timespec tick{0, 100'000'000};
    while (!done_) {
      // A timeout or an interruption returns -1 and the loop goes round again. The first signal
      // calls stop_ once and ends the thread.
      if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
        stop_();
        return;
      }
    }
  }

  std::function<void()> stop_;
  sigset_t signals_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Raises the descriptor limit to what the system allows and bounds the connections by it: a
// connection past the descriptors would be refused by accept() instead of by the server's own rule.
size_t ConnectionsTheProcessCanOpen(size_t wanted) {
  rlimit files{};
  // When the limit can't be read there is nothing to bound by, so the wanted number stands.
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Read back because setrlimit may have been refused; the sum below must use the limit really
    // in force.
    getrlimit(RLIMIT_NOFILE, &files);
  }
  // Descriptors for the store, its journal, the database connections and the process itself.
  constexpr rlim_t kReserve = 300;
  // A limit of 1024 leaves 724 connections. At 300 or below the unsigned subtraction would wrap
  // round or give zero, so 1 is used instead.
  const size_t possible = files.rlim_cur > kReserve ? static_cast<size_t>(files.rlim_cur - kReserve) : 1;
  if (possible < wanted) {
    std::fprintf(stderr, "temposight-server: at most %zu connections (the descriptor limit is %llu)\n", possible,
                 static_cast<unsigned long long>(files.rlim_cur));
    return possible;
  }
  return wanted;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The game server: logins and save data over SQLite or PostgreSQL.", "temposight-server"};
  std::string db;
  std::string host = "127.0.0.1";
  int port = -1;
  int connections = 8;
  int64_t tokenSeconds = 0;
  game_server::ServerLimits limits;
  // CLI11 fills plain integers here, and the durations in limits are set from them after parsing.
  // Starting from the values in limits makes the help show the real defaults.
  tokenSeconds = limits.tokenLifetime.count();
  // A file of NAME = VALUE lines with these options (the installed service's /etc/temposight/server.conf).
  app.set_config("--config", "", "read options from this file; the command line wins");
  app.add_option("--db", db, "SQLite file, or a postgresql:// URL")->required();
  app.add_option("--host", host, "address to listen on")->capture_default_str();
  app.add_option("--port", port, "port (0: any free port)")->required()->check(CLI::Range(0, 65535));
  app.add_option("--threads", limits.threads, "request threads (they run whole requests only)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  app.add_option("--db-connections", connections, "PostgreSQL connections of this process")
      ->capture_default_str()
      ->check(CLI::Range(1, 256));
  app.add_option("--max-per-data", limits.maxPerDataBytes, "largest save text in bytes")->capture_default_str();
  app.add_option("--max-body", limits.maxBodyBytes, "largest request body in bytes")->capture_default_str();
  app.add_option("--token-ttl", tokenSeconds, "session token lifetime in seconds")
      ->capture_default_str()
      ->check(CLI::Range(int64_t{1}, int64_t{10} * 365 * 24 * 3600));
  app.add_option("--max-sessions", limits.maxSessionsPerUser, "live sessions per user (the oldest is dropped)")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  app.add_option("--login-burst", limits.loginBurst, "logins an address may make at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  app.add_option("--login-rate", limits.loginsPerMinute, "logins per minute an address may make after its burst")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  int64_t requestSeconds = limits.requestTimeout.count();
  int64_t idleSeconds = limits.idleTimeout.count();
  app.add_option("--request-timeout", requestSeconds, "seconds for a whole request to arrive")
      ->capture_default_str()
      ->check(CLI::Range(int64_t{1}, int64_t{3600}));
  app.add_option("--idle-timeout", idleSeconds, "seconds a kept-alive connection may wait for its next request")
      ->capture_default_str()
      ->check(CLI::Range(int64_t{1}, int64_t{3600}));
  app.add_option("--max-connections", limits.maxConnections, "open connections in all")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1}, size_t{1000000}));
  app.add_option("--max-connections-per-address", limits.maxConnectionsPerAddress,
                 "open connections of one address (IPv6: of one /64)")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1}, size_t{1000000}));
  app.add_option("--max-replay", limits.maxReplayBytes, "largest replay of a submitted score in bytes")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1024}, size_t{64} << 20));
  std::string gameData;
  app.add_option("--game-data", gameData,
                 "a game data folder whose song list and levels scores are verified against (default: the "
                 "built-in catalogue)");
  game_server::ReplayVerifier::Limits verifyLimits;
  app.add_option("--verify-waiting", verifyLimits.maxWaiting, "score submissions that may wait for a verification")
      ->capture_default_str()
      ->check(CLI::Range(size_t{0}, size_t{1024}));
  // -1 means the option was not given, as 0 is already a valid choice of any free port.
  int matchPort = -1;
  app.add_option("--match-port", matchPort,
                 "port of the match service's WebSocket (0: any free port; default: no match service)")
      ->check(CLI::Range(0, 65535));
  uint64_t matchSeed = 0;
  app.add_option("--match-seed", matchSeed, "seed of the matches' draws (default: a random one)");
  game_server::MatchFront::Limits matchLimits;
  app.add_option("--max-match-connections-per-address", matchLimits.maxConnectionsPerAddress,
                 "open match connections of one address (IPv6: of one /64)")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1}, size_t{1000000}));
  std::string redisAddress;
  app.add_option("--redis", redisAddress,
                 "HOST:PORT of the Redis through which server processes share live matches (default: none, "
                 "the matches stay in this process)");
  std::string processId;
  app.add_option("--process-id", processId,
                 "this process's name among those sharing matches through Redis (default: a random one)");
  int64_t findingMs = -1;
  app.add_option("--match-finding-ms", findingMs,
                 "the longest wait for a match's last seat (default: drawn from 5 to 10 s per match)")
      ->check(CLI::Range(int64_t{0}, int64_t{600000}));
  bool steppedClock = false;
  app.add_flag("--stepped-clock", steppedClock,
               "for tests only: the match service's time moves only by \"clock\" messages");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives as a ParseError; exit prints the fitting text and returns
    // the exit code, which is 0 for help.
    return app.exit(e);
  }
  limits.tokenLifetime = std::chrono::seconds(tokenSeconds);
  limits.requestTimeout = std::chrono::seconds(requestSeconds);
  limits.idleTimeout = std::chrono::seconds(idleSeconds);
  // Must come before the server is built from limits, so it starts with the lowered number.
  limits.maxConnections = ConnectionsTheProcessCanOpen(limits.maxConnections);

  std::unique_ptr<game_server::SaveStore> store;
  std::unique_ptr<game_server::BoardStore> boards;
  std::string engineName;
  try {
    if (game_server::PostgresSaveStore::IsPostgresUrl(db)) {
      store = game_server::PostgresSaveStore::Open(db, connections);
      boards = game_server::PostgresBoardStore::Open(db);
      engineName = "postgresql";  // never the URL: it may carry a password
    } else {
      store = game_server::SqliteSaveStore::Open(db);
      boards = game_server::SqliteBoardStore::Open(db);
      engineName = "sqlite " + db;
    }
  } catch (const game_server::StoreError& e) {
    std::fprintf(stderr, "temposight-server: %s\n", e.what());
    return 1;
  }

  // The replayed runs log like the game; only their warnings reach the server's standard error.
  engine::Log::SetQuiet(true);
  // Read with the game's engine before any other engine of the process runs.
  std::optional<game_server::MatchCatalogue> catalogue;
  // The catalogue is loaded only when a match port was given, and its presence later decides
  // whether the match service is built. A failed load ends the process instead of serving without
  // matches.
  if (matchPort >= 0) {
    try {
      catalogue = game_server::MatchCatalogue::Load(gameData);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "temposight-server: no match service: %s\n", e.what());
      return 1;
    }
  }
  game_server::ReplayVerifier verifier(gameData, app::GameVersion(), verifyLimits);
  game_server::Leaderboard leaderboard(*boards, verifier);
  game_server::GameServer server(*store, limits);
  server.ServeLeaderboard(leaderboard);

  // Before the server's threads exist, so they inherit the mask.
  std::atomic<game_server::MatchFront*> stoppable{nullptr};
  // The match front is built only after this callback, which therefore reaches it through an
  // atomic pointer that stays null until the front exists.
  StopOnSignal stopper([&server, &stoppable] {
    if (game_server::MatchFront* front = stoppable.load()) front->Stop();
    server.Stop();
  });
  game_server::MatchFront matchFront(matchLimits, [&store](const std::string& token) -> std::optional<int64_t> {
    // Text that can't be a token is turned away before it costs a hash and a store lookup. The
    // store is asked by the token's hash, not by the token.
    if (!game_server::SessionTokens::LooksLikeToken(token)) return std::nullopt;
    return store->SessionUser(game_server::SessionTokens::Hash(token), std::time(nullptr));
  });
  stoppable = &matchFront;
  // With Redis, the router shares the matches with the other processes; without, the transport
  // hands its connections to this process's service alone.
  std::unique_ptr<game_server::MatchRouter> router;
  // Router and broker need each other. The broker is built first, with a callback that refers to
  // the router pointer while it is still empty; the pointer is filled below, before matchFront.Run
  // starts.
  std::unique_ptr<game_server::RedisBroker> broker;
  if (catalogue && !redisAddress.empty()) {
    // The last colon splits host from port: "cache:6380" gives "cache" and 6380, while "cache"
    // alone keeps port 6379. With "cache:" std::stoi gets an empty text and throws, which ends in
    // the message below.
    const size_t colon = redisAddress.rfind(':');
    const std::string redisHost = colon == std::string::npos ? redisAddress : redisAddress.substr(0, colon);
    int redisPort = 6379;
    try {
      if (colon != std::string::npos) redisPort = std::stoi(redisAddress.substr(colon + 1));
    } catch (const std::exception&) {
      std::fprintf(stderr, "temposight-server: --redis wants HOST:PORT\n");
      return 1;
    }
    // The name must be settled before the broker is built, because the broker's channel is derived
    // from it.
    if (processId.empty()) {
      std::random_device device;
      // Two numbers of eight hex digits each, and the terminating zero.
      char name[17];
      std::snprintf(name, sizeof name, "%08x%08x", device(), device());
      processId = name;
    }
    try {
      broker = std::make_unique<game_server::RedisBroker>(
          redisHost, redisPort, game_server::MatchRouter::ChannelOf(processId),
          [&matchFront, &router](std::string message) {
            matchFront.Post([&router, message = std::move(message)] { router->Inbound(message); });
          });
    } catch (const std::exception& e) {
      std::fprintf(stderr, "temposight-server: %s\n", e.what());
      return 1;
    }
    game_server::MatchRouter::Settings routing;
    routing.processId = processId;
    router = std::make_unique<game_server::MatchRouter>(routing, matchFront, *broker);
  }
  std::optional<game_server::MatchService> matches;
  if (catalogue) {
    game_server::MatchService::Settings settings;
    // Zero counts as not given, so --match-seed 0 also draws a random seed. random_device yields
    // 32 bits at a time; one draw is shifted into the upper half and the other fills the lower.
    settings.seed = matchSeed != 0 ? matchSeed : (uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    settings.steppedClock = steppedClock;
    // Equal ends leave a single possible wait: 3000 sets both to 3000 ms. Zero is a valid wait,
    // which is why -1 marks the option as absent.
    if (findingMs >= 0) settings.findMinMs = settings.findMaxMs = findingMs;
    if (broker) {
      // Ids no other process (nor a restart of this one) hands out.
      try {
        // Reserves 16,777,216 ids in one request and keeps the first as this process's starting
        // point.
        settings.firstMatchId = broker->Reserve("match-ids", uint64_t{1} << 24);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "temposight-server: %s\n", e.what());
        return 1;
      }
    }
    if (router) {
      // The catalogue is moved into the service in either branch, so its contents must not be used
      // after this. The router takes the place matchFront has in the other branch, and the front
      // is attached to the router instead of the service.
      matches.emplace(std::move(*catalogue), settings, *router);
      router->Attach(*matches);
      matchFront.Attach(*router);
    } else {
      matches.emplace(std::move(*catalogue), settings, matchFront);
      matchFront.Attach(*matches);
    }
  }
  // Binding is separate from running, so a port in use is reported before the match thread starts,
  // and the real port is known for the line printed below when 0 was asked for.
  const int bound = server.Bind(host, port);
  if (bound < 0) {
    std::fprintf(stderr, "temposight-server: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  const int matchBound = matches ? matchFront.Bind(host, matchPort) : -1;
  if (matches && matchBound < 0) {
    std::fprintf(stderr, "temposight-server: cannot listen on %s:%d for matches\n", host.c_str(), matchPort);
    return 1;
  }
  std::string matchNote;
  if (matches) matchNote = ", matches on ws://" + host + ":" + std::to_string(matchBound) + "/match";
  if (router) matchNote += " shared through Redis as " + processId;
  std::printf("temposight-server listening on http://%s:%d (%s)%s\n", host.c_str(), bound, engineName.c_str(),
              matchNote.c_str());
  // Standard output is buffered when it goes to a pipe or a file; without the flush, a program
  // waiting for this line to learn the port might not see it while the server runs.
  std::fflush(stdout);
  std::thread matchThread;
  // A thread of its own, since server.Run below occupies the main one.
  if (matches) matchThread = std::thread([&matchFront] { matchFront.Run(); });
  const bool served = server.Run();
  // Run can also end without a signal, so the front is stopped here too; after a signal this is a
  // second Stop. Without it the join below could wait forever.
  matchFront.Stop();
  // Joined before main returns: the thread uses matchFront, and destroying a std::thread that is
  // still joinable terminates the process.
  if (matchThread.joinable()) matchThread.join();
  return served ? 0 : 1;
}
