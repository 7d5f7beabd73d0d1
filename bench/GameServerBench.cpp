// Save updates against temposight-server on SQLite and on PostgreSQL at 1, 50 and 200 parallel
// clients, each signed in as its own player and sending 10 KB snapshots one after the other over a
// kept-alive connection; and reads of those saves at 200 clients, which commit nothing: the
// ceiling of the server's HTTP path on this machine. Side by side in one run: the server of this build ("after"), an older
// server ("before", the binary named by TEMPOSIGHT_SERVER_BEFORE) and, on the same PostgreSQL
// cluster, pgbench running the statements of one update itself, one connection per client. Every
// store is durable (SQLite WAL with full syncs; a throw-away PostgreSQL 15 cluster with fsync and
// synchronous commits). Run from the build directory; each case reports the load average at its end.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/server/ServerProcess.h"
#include "../tests/server/ThrowAwayPostgres.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMaxClients = 200;
constexpr size_t kSnapshotBytes = 10 * 1024;
constexpr int kPgbenchSeconds = 5;

struct Player {
  std::string userId;
  std::string token;
};

// One server with its players signed in.
struct Target {
  std::unique_ptr<ServerProcess> server;
  std::vector<Player> players;
  // Empty means the server is up and all players are signed in; check it before using the other
  // fields.
  std::string error;
};

std::string Snapshot(std::mt19937& random) {
  // Base64 text, like a packed snapshot (already compressed: no gain from further compression).
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text(kSnapshotBytes, 'A');
  // 64 letters carry 6 bits each, so random() % 64 covers the alphabet evenly.
  for (char& c : text) c = alphabet[random() % 64];
  return text;
}

std::vector<Player> SignIn(int port, const std::string& prefix, int count) {
  httplib::Client client("127.0.0.1", port);
  std::vector<Player> players;
  for (int i = 0; i < count; ++i) {
    const auto result = client.Post("/third", httplib::Params{{"openid", prefix + std::to_string(i)}, {"user_name", "bench"}});
    if (!result || result->status != 200) return {};
    const auto body = nlohmann::json::parse(result->body);
    players.push_back({body["data"]["user"]["user_id"], body["data"]["token"]});
  }
  return players;
}

double LoadAverage() {
  std::ifstream file("/proc/loadavg");
  double load = 0.0;
  file >> load;
  return load;
}

struct Environment {
  fs::path folder;
  ThrowAwayPostgres postgres;
  std::map<std::string, Target> targets;  // "sqlite/after", "postgresql/before", ...
  fs::path pgbenchScript;
  std::string pgbenchError;

  Environment() {
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::map<std::string, std::string> builds;
    if (n > 0) builds["after"] = (fs::path(exe).parent_path() / "tools/server/temposight-server").string();
    if (const char* before = std::getenv("TEMPOSIGHT_SERVER_BEFORE")) builds["before"] = before;
    std::string pattern = (fs::temp_directory_path() / "temposight-serverbench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    // 200 clients on one address, each signing in: above the per-address caps made for the open internet.
    const std::vector<std::string> options = {"--threads", "64", "--db-connections", "16", "--max-connections-per-address",
                                              "1000", "--login-burst", "1000"};
    // Two servers of 16 connections each and pgbench's 200 clients.
    const bool postgresUp = postgres.Start(300);
    for (const auto& [build, binary] : builds) {
      Start(targets["sqlite/" + build], binary, (folder / (build + ".db")).string(), options, "sqlite-");
      if (postgresUp) {
        Start(targets["postgresql/" + build], binary, postgres.Url(), options, "pg-" + build + "-");
      } else {
        targets["postgresql/" + build].error = "PostgreSQL cannot start here: " + postgres.why();
      }
    }
    if (!builds.contains("before")) {
      targets["sqlite/before"].error = "set TEMPOSIGHT_SERVER_BEFORE to the older server";
      targets["postgresql/before"].error = targets["sqlite/before"].error;
    }
    if (postgresUp) PreparePgbench();
  }
  ~Environment() {
    targets.clear();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  static void Start(Target& target, const std::string& binary, const std::string& db,
                    const std::vector<std::string>& options, const std::string& prefix) {
    ServerProcess::BinaryPath() = binary;
    target.server = std::make_unique<ServerProcess>();
    if (!target.server->Start(db, options)) {
      target.error = target.server->error();
      return;
    }
    target.players = SignIn(target.server->port(), prefix, kMaxClients);
    if (target.players.empty()) target.error = "sign-in failed";
  }

  // pgbench's players are signed in through this build's server, one after the other, so their ids
  // are consecutive and client N of pgbench updates player N, as client N of the benchmark does.
  void PreparePgbench() {
    const Target& server = targets["postgresql/after"];
    if (!server.error.empty()) {
      pgbenchError = "no server to sign in pgbench's players: " + server.error;
      return;
    }
    const std::vector<Player> players = SignIn(server.server->port(), "pgbench-", kMaxClients);
    if (players.empty()) {
      pgbenchError = "sign-in of pgbench's players failed";
      return;
    }
    const int64_t first = std::stoll(players.front().userId);
    for (size_t i = 0; i < players.size(); ++i) {
      if (std::stoll(players[i].userId) != first + static_cast<int64_t>(i)) {
        pgbenchError = "pgbench's players got ids that are not consecutive";
        return;
      }
    }
    std::mt19937 random(7);
    // The statements of one update: the session lookup (an index probe) and the update of the save,
    // each its own transaction as in the server.
    pgbenchScript = folder / "update.sql";
    std::ofstream script(pgbenchScript);
    script << "\\set id :client_id + " << first << "\n"
           << "SELECT user_id FROM sessions WHERE token_hash = '" << std::string(64, '0') << "' AND expires_at > 0;\n"
           << "UPDATE users SET per_data = '" << Snapshot(random) << "' WHERE user_id = :id;\n";
  }

  static Environment& Get() {
    static Environment environment;
    return environment;
  }
};

// Updates, or with `reads` reads of the player's save (no commit: the server's own ceiling).
void BM_SaveUpdates(benchmark::State& state, const std::string& name, bool reads) {
  Environment& environment = Environment::Get();
  Target& target = environment.targets[name];
  if (!target.error.empty()) {
    state.SkipWithError(target.error.c_str());
    return;
  }
  const int clientCount = static_cast<int>(state.range(0));
  const int updatesPerClient = clientCount == 1 ? 200 : 20;
  if (reads) {
    // Each player's save is 10 KB, as after the updates, whatever order the cases run in.
    std::mt19937 random(1);
    const std::string snapshot = Snapshot(random);
    httplib::Client client("127.0.0.1", target.server->port());
    for (int i = 0; i < clientCount; ++i) {
      const Player& player = target.players[static_cast<size_t>(i)];
      client.Post("/userupdate", {{"Authorization", "Bearer " + player.token}},
                  httplib::Params{{"user_id", player.userId}, {"per_data", snapshot}});
    }
  }
  std::vector<double> latencies;
  std::mutex latenciesMutex;
  int64_t updates = 0;
  int64_t failures = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    std::vector<std::thread> clients;
    std::atomic<int64_t> failed{0};
    const auto start = Clock::now();
    for (int i = 0; i < clientCount; ++i) {
      clients.emplace_back([&, i] {
        std::mt19937 random(static_cast<unsigned>(i));
        const std::string snapshot = Snapshot(random);
        const Player& player = target.players[static_cast<size_t>(i)];
        httplib::Client client("127.0.0.1", target.server->port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(60, 0);
        const httplib::Headers headers = {{"Authorization", "Bearer " + player.token}};
        const std::string readPath = "/user/msg?user_id=" + player.userId + "&aim_user_id=" + player.userId;
        std::vector<double> mine;
        for (int n = 0; n < updatesPerClient; ++n) {
          const std::string perData = std::to_string(n) + snapshot.substr(std::to_string(n).size());
          const auto sent = Clock::now();
          const auto result =
              reads ? client.Get(readPath, headers)
                    : client.Post("/userupdate", headers, httplib::Params{{"user_id", player.userId}, {"per_data", perData}});
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
          if (!result || result->status != 200) {
            if (++failed == 1) std::fprintf(stderr, "update failed: %s\n", result ? result->body.c_str() : httplib::to_string(result.error()).c_str());
          }
        }
        std::lock_guard lock(latenciesMutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    for (std::thread& t : clients) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    updates += static_cast<int64_t>(clientCount) * updatesPerClient;
    failures += failed;
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) { return latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))]; };
  state.counters[reads ? "reads_per_s" : "updates_per_s"] = static_cast<double>(updates) / seconds;
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies.back();
  state.counters["failed"] = static_cast<double>(failures);
  state.counters["load1"] = LoadAverage();
}

// pgbench against the same cluster: the database's own rate for these statements.
void BM_Pgbench(benchmark::State& state) {
  Environment& environment = Environment::Get();
  if (!environment.targets["postgresql/after"].error.empty() || !environment.pgbenchError.empty()) {
    const std::string why = environment.pgbenchError.empty() ? environment.targets["postgresql/after"].error
                                                             : environment.pgbenchError;
    state.SkipWithError(why.c_str());
    return;
  }
  const int clientCount = static_cast<int>(state.range(0));
  const std::string command = "pgbench -h 127.0.0.1 -p " + std::to_string(environment.postgres.port()) +
                              " -U postgres -n -M prepared -c " + std::to_string(clientCount) + " -j " +
                              std::to_string(std::min(clientCount, 8)) + " -T " + std::to_string(kPgbenchSeconds) +
                              " -f " + environment.pgbenchScript.string() + " postgres 2>&1";
  double transactions = 0.0;
  double latencySum = 0.0;
  int runs = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot run pgbench");
      return;
    }
    char line[512];
    double tps = 0.0;
    double latency = 0.0;
    while (std::fgets(line, sizeof line, pipe)) {
      std::sscanf(line, "tps = %lf", &tps);
      std::sscanf(line, "latency average = %lf", &latency);
    }
    pclose(pipe);
    if (tps <= 0.0) {
      state.SkipWithError("pgbench reported no rate");
      return;
    }
    state.SetIterationTime(kPgbenchSeconds);
    transactions += tps;
    latencySum += latency;
    ++runs;
  }
  state.counters["updates_per_s"] = transactions / runs;
  state.counters["mean_ms"] = latencySum / runs;
  state.counters["load1"] = LoadAverage();
}

void Register() {
  for (const char* engine : {"sqlite", "postgresql"}) {
    for (const char* build : {"before", "after"}) {
      const std::string name = std::string(engine) + "/" + build;
      benchmark::RegisterBenchmark(("BM_SaveUpdates/" + name).c_str(), BM_SaveUpdates, name, false)
          ->Arg(1)
          ->Arg(50)
          ->Arg(kMaxClients)
          ->UseManualTime()
          ->Iterations(5)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("BM_SaveReads/" + std::string(engine) + "/after").c_str(), BM_SaveUpdates,
                                 std::string(engine) + "/after", true)
        ->Arg(kMaxClients)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_Pgbench", BM_Pgbench)
      ->Arg(50)
      ->Arg(kMaxClients)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
