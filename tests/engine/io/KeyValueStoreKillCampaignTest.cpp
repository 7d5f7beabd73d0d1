// SIGKILLs at random moments of profile writes: after each, the store passes integrity_check and
// holds every write that was acknowledged, in every earlier round too. ctest runs a short campaign;
// TEMPOSIGHT_KILL_ROUNDS=1000 (scripts/kill-campaign.sh) runs the long one.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "engine/random/Random.h"

namespace fs = std::filesystem;

namespace {

int Rounds() {
  const char* env = std::getenv("TEMPOSIGHT_KILL_ROUNDS");
  return env && std::atoi(env) > 0 ? std::atoi(env) : 30;
}

// The writer's acknowledgements: the highest i it printed.
class Acks {
 public:
  explicit Acks(int fd) : fd_(fd) {}
  // Reads what is there, waiting at most `waitMs` for the first bytes.
  void Drain(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    char buffer[4096];
    while (::poll(&p, 1, waitMs) > 0) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      pending_.append(buffer, static_cast<size_t>(n));
      size_t newline;
      while ((newline = pending_.find('\n')) != std::string::npos) {
        last = std::stol(pending_.substr(0, newline));
        pending_.erase(0, newline + 1);
      }
      waitMs = 0;
    }
  }
  long last = -1;

 private:
  int fd_;
  std::string pending_;
};

std::string Query(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "<prepare failed>";
  std::string out;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    out = text ? text : "<null>";
  }
  sqlite3_finalize(stmt);
  return out;
}

TEST(KeyValueStoreKillCampaignTest, EveryAcknowledgedWriteSurvivesSigkillAtRandomMoments) {
  const fs::path dir = fs::temp_directory_path() / ("kvkill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "prefs.sqlite";
  const std::string helper = std::string(TEMPOSIGHT_BINARY_DIR) + "/kv_writer";
  ASSERT_TRUE(fs::exists(helper)) << helper;
  engine::Random random(20261224);
  std::map<int, long> acknowledged;  // round -> last acknowledged i
  const int rounds = Rounds();
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const std::string prefix = "r" + std::to_string(round);
    if (child == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(helper.c_str(), helper.c_str(), file.c_str(), "100000000", prefix.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    Acks acks(fds[0]);
    // Some rounds die while the store is still opening, most in the middle of the write loop.
    const int waitUs = random.Range(0, 8000);
    if (random.Range(0, 4) != 0) acks.Drain(5000);
    std::this_thread::sleep_for(std::chrono::microseconds(waitUs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended before the kill";
    acks.Drain(0);  // acknowledgements already in the pipe came from writes that returned
    ::close(fds[0]);
    acknowledged[round] = acks.last;

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(Query(db, "PRAGMA integrity_check"), "ok");
    // Every acknowledged write of every round so far, by count and by its last value.
    for (const auto& [r, last] : acknowledged) {
      if (last < 0) continue;
      const std::string p = "r" + std::to_string(r) + "k";
      const std::string count = Query(db, "SELECT count(*) FROM kv WHERE key >= '" + p + "0' AND key < '" + p +
                                              ":' AND CAST(substr(key, " + std::to_string(p.size() + 1) +
                                              ") AS INTEGER) <= " + std::to_string(last));
      ASSERT_EQ(count, std::to_string(last + 1)) << "round " << r << " lost acknowledged writes";
      ASSERT_NE(Query(db, "SELECT value FROM kv WHERE key = '" + p + std::to_string(last) + "'"), "");
    }
    sqlite3_close(db);
  }
  long total = 0;
  for (const auto& [r, last] : acknowledged) total += last + 1;
  std::printf("kill campaign: %d SIGKILLs, %ld acknowledged writes, all present, integrity ok\n", rounds, total);
  fs::remove_all(dir);
}

}  // namespace
