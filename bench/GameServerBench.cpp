// Save updates against temposight-server on SQLite and on PostgreSQL, side by side in one run: 50
// parallel clients, each signed in as its own player, each sending 10 KB snapshots one after the
// other over a kept-alive connection. Both stores are durable (SQLite WAL with full syncs; a
// throw-away PostgreSQL 15 cluster with fsync and synchronous commits). Run from the build directory.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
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

constexpr int kClients = 50;
constexpr int kUpdatesPerClient = 20;  // per iteration: 1,000 updates
constexpr size_t kSnapshotBytes = 10 * 1024;

struct Player {
  std::string userId;
  std::string token;
};

// One server with its players signed in.
struct Target {
  std::unique_ptr<ServerProcess> server;
  std::vector<Player> players;
  std::string error;
};

std::string Snapshot(std::mt19937& random) {
  // Base64 text, like a packed snapshot (already compressed: no gain from further compression).
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text(kSnapshotBytes, 'A');
  for (char& c : text) c = alphabet[random() % 64];
  return text;
}

bool SignInPlayers(Target& target, const std::string& prefix) {
  httplib::Client client("127.0.0.1", target.server->port());
  for (int i = 0; i < kClients; ++i) {
    const auto result = client.Post("/third", httplib::Params{{"openid", prefix + std::to_string(i)}, {"user_name", "bench"}});
    if (!result || result->status != 200) return false;
    const auto body = nlohmann::json::parse(result->body);
    target.players.push_back({body["data"]["user"]["user_id"], body["data"]["token"]});
  }
  return true;
}

struct Environment {
  fs::path folder;
  ThrowAwayPostgres postgres;
  Target sqlite;
  Target postgresql;

  Environment() {
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) ServerProcess::BinaryPath() = (fs::path(exe).parent_path() / "tools/server/temposight-server").string();
    std::string pattern = (fs::temp_directory_path() / "temposight-serverbench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    // 50 clients on one address, each signing in: above the per-address caps made for the open internet.
    const std::vector<std::string> options = {"--threads", "64", "--db-connections", "16", "--max-connections-per-address",
                                              "1000", "--login-burst", "1000"};
    Start(sqlite, (folder / "server.db").string(), options, "sqlite-");
    if (postgres.Start()) {
      Start(postgresql, postgres.Url(), options, "pg-");
    } else {
      postgresql.error = "PostgreSQL cannot start here: " + postgres.why();
    }
  }
  ~Environment() {
    sqlite.server.reset();
    postgresql.server.reset();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  static void Start(Target& target, const std::string& db, const std::vector<std::string>& options,
                    const std::string& prefix) {
    target.server = std::make_unique<ServerProcess>();
    if (!target.server->Start(db, options)) {
      target.error = target.server->error();
    } else if (!SignInPlayers(target, prefix)) {
      target.error = "sign-in failed";
    }
  }
  static Environment& Get() {
    static Environment environment;
    return environment;
  }
};

void BM_SaveUpdates(benchmark::State& state, bool onPostgres) {
  Environment& environment = Environment::Get();
  Target& target = onPostgres ? environment.postgresql : environment.sqlite;
  if (!target.error.empty()) {
    state.SkipWithError(target.error.c_str());
    return;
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
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] {
        std::mt19937 random(static_cast<unsigned>(i));
        const std::string snapshot = Snapshot(random);
        const Player& player = target.players[static_cast<size_t>(i)];
        httplib::Client client("127.0.0.1", target.server->port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        const httplib::Headers headers = {{"Authorization", "Bearer " + player.token}};
        std::vector<double> mine;
        for (int n = 0; n < kUpdatesPerClient; ++n) {
          const std::string perData = std::to_string(n) + snapshot.substr(std::to_string(n).size());
          const auto sent = Clock::now();
          const auto result =
              client.Post("/userupdate", headers, httplib::Params{{"user_id", player.userId}, {"per_data", perData}});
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
    updates += kClients * kUpdatesPerClient;
    failures += failed;
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) { return latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))]; };
  state.counters["updates_per_s"] = static_cast<double>(updates) / seconds;
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies.back();
  state.counters["failed"] = static_cast<double>(failures);
}

BENCHMARK_CAPTURE(BM_SaveUpdates, sqlite, false)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveUpdates, postgresql, true)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
