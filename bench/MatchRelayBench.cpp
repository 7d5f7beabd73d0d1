// Live matches under load: one temposight-server process holding 100 and 1,000 matches of four
// WebSocket clients each sending a hit 10 times a second, against two processes behind haproxy
// with Redis between them (the matches spread over both, half of each match's players on the
// other process). Reports the relay latency (a hit sent to the board that shows it on each of the
// other three clients: p50 and p99) and the CPU time of the server processes, Redis and haproxy
// per match; and the time the server takes to verify a replay against the length of its run.
// Run from the build directory. All processes are started by the program on the loopback.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <utility>  // before Boost.Asio: its C++20 parts use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/server/ServerProcess.h"
#include "../tests/server/ThrowAwayHaproxy.h"
#include "../tests/server/ThrowAwayRedis.h"
#include "ReplayVerifier.h"
#include "app/GameVersion.h"
#include "content/CatalogueLevel.h"
#include "engine/io/Log.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kClientThreads = 4;
constexpr auto kWarmUp = std::chrono::seconds(2);
constexpr auto kMeasured = std::chrono::seconds(8);
constexpr auto kHitEvery = std::chrono::milliseconds(100);

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Login {
  std::string token;
};

std::vector<Login> SignIn(int port, int count) {
  std::vector<Login> logins(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60, 0);
      for (int i = next++; i < count; i = next++) {
        const httplib::Params form = {{"openid", "bench-" + std::to_string(i)}, {"user_name", "P" + std::to_string(i)}};
        const auto answer = client.Post("/third", httplib::Headers{}, form);
        if (answer && answer->status == 200)
          logins[static_cast<size_t>(i)].token = Json::parse(answer->body)["data"]["token"].get<std::string>();
      }
    });
  }
  for (auto& t : threads) t.join();
  return logins;
}

struct Match;

// One simulated player: a WebSocket client on one of the client threads.
struct Player : std::enable_shared_from_this<Player> {
  Player(net::io_context& io, Match& match, int index) : ws(io), timer(io), match(match), index(index) {}
  websocket::stream<beast::tcp_stream> ws;
  net::steady_timer timer;
  Match& match;
  int index;
  int seat = -1;
  int sent = 0;
  std::vector<int64_t> seen = std::vector<int64_t>(4, 0);
  beast::flat_buffer buffer;
  std::deque<std::string> outgoing;

  void Send(std::string text) {
    outgoing.push_back(std::move(text));
    if (outgoing.size() == 1) Write();
  }
  void Write() {
    ws.async_write(net::buffer(outgoing.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->outgoing.pop_front();
      if (!ec && !self->outgoing.empty()) self->Write();
    });
  }
  void Read();
  void OnMessage(const std::string& text);
  void Hit();
};

// The four players of a match and when each of their hits was sent (all on one client thread).
struct Match {
  std::vector<std::shared_ptr<Player>> players;
  std::vector<std::vector<Clock::time_point>> sentAt = std::vector<std::vector<Clock::time_point>>(4);
  int matched = 0;
  std::function<void()> onFormed;
  std::vector<float>* samples = nullptr;
  std::atomic<bool>* measuring = nullptr;
  std::atomic<bool>* running = nullptr;
};

void Player::Read() {
  ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) return;
    const std::string text = beast::buffers_to_string(self->buffer.data());
    self->buffer.consume(self->buffer.size());
    self->OnMessage(text);
    self->Read();
  });
}

void Player::OnMessage(const std::string& text) {
  const Json message = Json::parse(text, nullptr, false);
  const std::string type = message.value("type", "");
  if (type == "match") {
    seat = message["seat"];
    if (++match.matched == 4) match.onFormed();
  } else if (type == "board") {
    const auto now = Clock::now();
    for (const Json& row : message["rows"]) {
      const int s = row["seat"];
      const int64_t score = row["score"];
      if (s == seat || s < 0 || s > 3) continue;
      for (int64_t k = seen[static_cast<size_t>(s)] + 1; k <= score; ++k) {
        const auto& sent = match.sentAt[static_cast<size_t>(s)];
        if (static_cast<size_t>(k) <= sent.size() && match.measuring->load())
          match.samples->push_back(std::chrono::duration<float, std::milli>(now - sent[static_cast<size_t>(k - 1)]).count());
      }
      seen[static_cast<size_t>(s)] = std::max(seen[static_cast<size_t>(s)], score);
    }
  }
}

void Player::Hit() {
  if (!match.running->load()) return;
  ++sent;
  match.sentAt[static_cast<size_t>(seat)].push_back(Clock::now());
  Send(Json{{"type", "hit"}, {"seat", seat}, {"track_ms", sent * 100}, {"score", sent}, {"note_type", 0}, {"stars", 0}}
           .dump());
  timer.expires_after(kHitEvery);
  timer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->Hit();
  });
}

struct Servers {
  std::filesystem::path folder;
  std::optional<ThrowAwayRedis> redis;
  std::vector<std::unique_ptr<ServerProcess>> processes;
  std::optional<ThrowAwayHaproxy> haproxy;
  int apiPort = 0;
  int matchPort = 0;
  std::vector<int> matchPorts;  // of each process
  std::string error;

  ~Servers() {
    haproxy.reset();
    processes.clear();
    redis.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  bool Start(int count) {
    std::string pattern = (std::filesystem::temp_directory_path() / "temposight-relay-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return Fail("no temporary folder");
    folder = pattern;
    std::vector<std::string> args = {"--match-port", "0", "--match-seed", "3", "--login-burst", "1000000",
                                     "--login-rate", "1000000", "--max-match-connections-per-address", "1000000",
                                     "--max-connections-per-address", "100000"};
    if (count > 1) {
      redis.emplace();
      if (!redis->Start()) return Fail(redis->why());
      args.insert(args.end(), {"--redis", redis->Address()});
    }
    std::vector<ThrowAwayHaproxy::Backend> backends;
    for (int i = 0; i < count; ++i) {
      processes.push_back(std::make_unique<ServerProcess>());
      std::vector<std::string> own = args;
      if (count > 1) own.insert(own.end(), {"--process-id", "p" + std::to_string(i)});
      if (!processes.back()->Start((folder / "server.db").string(), own)) return Fail(processes.back()->error());
      const std::string& line = processes.back()->firstLine();
      backends.push_back({processes.back()->port(), std::stoi(line.substr(line.find("ws://127.0.0.1:") + 15))});
      matchPorts.push_back(backends.back().matchPort);
    }
    apiPort = backends[0].apiPort;
    matchPort = backends[0].matchPort;
    if (count > 1) {
      haproxy.emplace();
      if (!haproxy->Start(folder, backends, 2)) return Fail(haproxy->why());
      apiPort = haproxy->apiPort();
      matchPort = haproxy->matchPort();
    }
    return true;
  }
  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
  std::vector<pid_t> Pids() const {
    std::vector<pid_t> pids;
    for (const auto& p : processes) pids.push_back(p->pid());
    return pids;
  }
};

// Args: matches, server processes, through haproxy (1) or straight to the processes in turn (0).
void BM_MatchRelay(benchmark::State& state) {
  const int matchCount = static_cast<int>(state.range(0));
  const int processCount = static_cast<int>(state.range(1));
  // 0: the clients connect to the processes in turn themselves, without haproxy between.
  const bool throughBalancer = state.range(2) != 0;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  Servers servers;
  if (!servers.Start(processCount)) return state.SkipWithError(servers.error.c_str());
  const std::vector<Login> logins = SignIn(servers.apiPort, matchCount * 4);
  for (const Login& l : logins) {
    if (l.token.empty()) return state.SkipWithError("a sign-in failed");
  }

  std::vector<std::unique_ptr<net::io_context>> ios;
  for (int t = 0; t < kClientThreads; ++t) ios.push_back(std::make_unique<net::io_context>(1));
  std::vector<std::vector<float>> samples(kClientThreads);
  std::atomic<bool> measuring{false};
  std::atomic<bool> running{true};
  std::atomic<int> formed{0};
  std::vector<std::unique_ptr<Match>> matches;
  for (int m = 0; m < matchCount; ++m) {
    auto match = std::make_unique<Match>();
    net::io_context& io = *ios[static_cast<size_t>(m % kClientThreads)];
    for (int i = 0; i < 4; ++i) match->players.push_back(std::make_shared<Player>(io, *match, m * 4 + i));
    match->samples = &samples[static_cast<size_t>(m % kClientThreads)];
    match->measuring = &measuring;
    match->running = &running;
    matches.push_back(std::move(match));
  }
  // Connected one by one (blocking, before the threads run), then the matches are formed one
  // after the other: every four joins fill the one forming match.
  for (auto& match : matches) {
    for (auto& p : match->players) {
      beast::error_code ec;
      const int port = throughBalancer ? servers.matchPort
                                       : servers.matchPorts[static_cast<size_t>(p->index) % servers.matchPorts.size()];
      beast::get_lowest_layer(p->ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
      const std::string token = logins[static_cast<size_t>(p->index)].token;
      p->ws.set_option(websocket::stream_base::decorator(
          [token](websocket::request_type& r) { r.set(beast::http::field::authorization, "Bearer " + token); }));
      if (!ec) p->ws.handshake("127.0.0.1", "/match", ec);
      if (ec) return state.SkipWithError(("connect: " + ec.message()).c_str());
      p->ws.text(true);
      beast::flat_buffer hello;
      p->ws.read(hello, ec);
    }
  }
  // Behind round robin the players of a match alternate between the processes; the first to join
  // alternates too, so that the matches' homes (where the first joined) spread over both.
  auto JoinInTurn = [&matches](size_t m) {
    auto& players = matches[m]->players;
    for (size_t i = 0; i < players.size(); ++i) players[(i + m) % players.size()]->Send(R"({"type":"join"})");
  };
  for (size_t m = 0; m < matches.size(); ++m) {
    Match& match = *matches[m];
    match.onFormed = [&, m] {
      ++formed;
      if (m + 1 < matches.size()) {
        net::post(*ios[(m + 1) % kClientThreads], [&, m] { JoinInTurn(m + 1); });
      }
    };
    net::post(*ios[m % kClientThreads], [&match] {
      for (auto& p : match.players) p->Read();
    });
  }
  net::post(*ios[0], [&] { JoinInTurn(0); });
  std::vector<std::thread> threads;
  for (auto& io : ios) threads.emplace_back([&io] { io->run(); });
  const auto formGuard = Clock::now() + std::chrono::seconds(120);
  while (formed < matchCount && Clock::now() < formGuard) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (formed < matchCount) {
    running = false;
    for (auto& io : ios) io->stop();
    for (auto& t : threads) t.join();
    return state.SkipWithError("the matches did not all form");
  }
  // Each player's hits start at a random moment of the first beat.
  std::mt19937 random(1);
  for (auto& match : matches) {
    for (auto& p : match->players) {
      const auto offset = std::chrono::milliseconds(random() % 100);
      net::post(p->ws.get_executor(), [p, offset] {
        p->timer.expires_after(offset);
        p->timer.async_wait([p](beast::error_code ec) {
          if (!ec) p->Hit();
        });
      });
    }
  }
  std::this_thread::sleep_for(kWarmUp);
  std::vector<pid_t> pids = servers.Pids();
  auto cpuOf = [&](const std::vector<pid_t>& of) {
    double total = 0;
    for (pid_t p : of) total += CpuSeconds(p);
    return total;
  };
  const std::vector<pid_t> redisPid = servers.redis ? std::vector<pid_t>{servers.redis->pid()} : std::vector<pid_t>{};
  const std::vector<pid_t> proxyPid =
      servers.haproxy ? std::vector<pid_t>{servers.haproxy->pid()} : std::vector<pid_t>{};
  const double serverBefore = cpuOf(pids), redisBefore = cpuOf(redisPid), proxyBefore = cpuOf(proxyPid);
  const double clientBefore = CpuSeconds(getpid());
  measuring = true;
  const auto start = Clock::now();
  for (auto _ : state) {
    std::this_thread::sleep_for(kMeasured);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  measuring = false;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double serverCpu = cpuOf(pids) - serverBefore, redisCpu = cpuOf(redisPid) - redisBefore,
               proxyCpu = cpuOf(proxyPid) - proxyBefore, clientCpu = CpuSeconds(getpid()) - clientBefore;
  running = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (auto& io : ios) io->stop();
  for (auto& t : threads) t.join();

  std::vector<float> all;
  for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end());
  auto at = [&all](double q) {
    return all.empty() ? 0.0 : static_cast<double>(all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]);
  };
  // Each hit is seen by three other clients.
  const double expected = matchCount * 4 * 3 * seconds * 10.0;
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["seen_share"] = static_cast<double>(all.size()) / expected;
  state.counters["server_cpu_ms_per_match_s"] = serverCpu * 1000.0 / seconds / matchCount;
  state.counters["redis_cpu_ms_per_match_s"] = redisCpu * 1000.0 / seconds / matchCount;
  state.counters["haproxy_cpu_ms_per_match_s"] = proxyCpu * 1000.0 / seconds / matchCount;
  state.counters["server_cores"] = serverCpu / seconds;
  // The simulated clients' own threads: when they use up their cores, the clients are the limit.
  state.counters["client_cores"] = clientCpu / seconds;
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  state.counters["load"] = load;
}
BENCHMARK(BM_MatchRelay)
    ->Args({100, 1, 0})
    ->Args({300, 1, 0})
    ->Args({1000, 1, 0})
    ->Args({100, 2, 1})
    ->Args({300, 2, 1})
    ->Args({1000, 2, 1})
    ->Args({100, 2, 0})
    ->Args({300, 2, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The anchor of the fan-out: redis-benchmark publishing messages of a board's size to the same
// kind of throw-away Redis, from 8 connections, one command at a time each (as the servers do,
// without their pipelining): what one Redis node relays per second on this machine.
void BM_RedisPublishAnchor(benchmark::State& state) {
  ThrowAwayRedis redis;
  if (!redis.Start()) return state.SkipWithError(redis.why().c_str());
  const std::string payload(150, 'x');
  const std::string command = "redis-benchmark -h 127.0.0.1 -p " + std::to_string(redis.port()) +
                              " -c 8 -n 200000 -q --csv PUBLISH match-server:none " + payload + " 2>/dev/null";
  double rate = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return state.SkipWithError("cannot run redis-benchmark");
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
      // "PUBLISH ...","RPS",...: the second field of the line after the header.
      const std::string text = line;
      const size_t comma = text.find("\",\"");
      if (text.rfind("\"PUBLISH", 0) == 0 && comma != std::string::npos) rate = std::stod(text.substr(comma + 3));
    }
    pclose(pipe);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["publishes_per_s"] = rate;
}
BENCHMARK(BM_RedisPublishAnchor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The server's check of a submitted score: the replay played again by the game's headless run.
// Args: built-in level id.
void BM_ReplayVerification(benchmark::State& state) {
  engine::Log::SetSilent(true);
  std::string error;
  const auto level = CatalogueLevel::Find(static_cast<int>(state.range(0)), {}, error);
  if (!level) return state.SkipWithError(error.c_str());
  LevelDriver::Options run;
  run.levelFile = level->levelFile;
  run.songRecord = level->songRecordFile;
  run.player = "good";
  run.seed = 5;
  run.version = app::GameVersion();
  ReplayData replay;
  run.recordInto = &replay;
  if (!LevelDriver::PlayHeadless(run, error)) return state.SkipWithError(error.c_str());
  const std::string text = replay.ToText();
  game_server::ReplayVerifier verifier("", app::GameVersion(), {});
  for (auto _ : state) {
    const auto verdict = verifier.Verify(text, replay.levelId, replay.score);
    benchmark::DoNotOptimize(verdict);
  }
  int lastMs = 0;
  for (const ReplayEvent& e : replay.events) lastMs = std::max(lastMs, e.track);
  state.counters["run_minutes"] = lastMs / 60000.0;
  state.counters["inputs"] = static_cast<double>(replay.events.size());
}
BENCHMARK(BM_ReplayVerification)->DenseRange(1001, 1006, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
