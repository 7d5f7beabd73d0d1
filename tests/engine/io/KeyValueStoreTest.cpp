/*
 * Checks that the store keeps a kind with each value, returns values exactly after reopening, and
 * holds each acknowledged write when its writer is killed. The first test runs in memory; the
 * others use a file in a TempDir. In the kill test a child process writes and prints the number of
 * each finished write into a pipe; the parent reads them with ReadAcks, kills the child, drains
 * the pipe, then checks the file and reads back each value up to the last number.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/io/KeyValueStore.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A directory of its own for one test, deleted with the object. Declare it before any store inside
// it, so that the store is destroyed first.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("kvtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

TEST(KeyValueStoreTest, MissingKeysAndOtherKindsReadAsTheDefault) {
  auto store = KeyValueStore::OpenInMemory();
  EXPECT_EQ(store->GetInt("missing"), 0);
  EXPECT_EQ(store->GetInt("missing", 7), 7);
  EXPECT_EQ(store->GetFloat("missing", 1.5f), 1.5f);
  EXPECT_EQ(store->GetString("missing"), "");
  EXPECT_EQ(store->GetString("missing", "none"), "none");
  EXPECT_FALSE(store->HasKey("missing"));

  // Reads like a number, yet GetInt gives the default: the kind decides, and nothing is converted.
  store->SetString("name", "12");
  store->SetInt("count", 3);
  store->SetFloat("volume", 0.5f);
  struct Case {
    const char* key;
    int asInt;
    float asFloat;
    const char* asString;
  };
  // Each key answers only to its own kind; the others give the caller's default.
  const Case cases[] = {{"name", -1, -1.0f, "12"}, {"count", 3, -1.0f, "-"}, {"volume", -1, 0.5f, "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(store->HasKey(c.key));
    EXPECT_EQ(store->GetInt(c.key, -1), c.asInt);
    EXPECT_EQ(store->GetFloat(c.key, -1.0f), c.asFloat);
    EXPECT_EQ(store->GetString(c.key, "-"), c.asString);
  }
  store->SetInt("name", 5);  // a new kind replaces the old value
  EXPECT_EQ(store->GetInt("name"), 5);
  EXPECT_EQ(store->GetString("name", "-"), "-");
  store->DeleteKey("name");
  EXPECT_FALSE(store->HasKey("name"));
  store->DeleteAll();
  EXPECT_FALSE(store->HasKey("count"));
}

TEST(KeyValueStoreTest, ValuesSurviveReopeningExactly) {
  TempDir dir;
  const fs::path file = dir.path() / "sub" / "prefs.sqlite";
  const std::string awkward = "it's \"quoted\"; DROP TABLE kv; -- \xE2\x9C\x93\n";
  {
    // The inner scope destroys this store, so the values below come from the file and not from its
    // memory.
    auto store = KeyValueStore::Open(file);
    store->SetInt("min", INT_MIN);
    store->SetInt("max", INT_MAX);
    // 1/3 has no short decimal form, so the equality below holds only if the float survives
    // without rounding.
    store->SetFloat("third", 1.0f / 3.0f);
    store->SetFloat("tiny", FLT_MIN);
    store->SetString("awkward", awkward);
    store->SetString(awkward, "as a key");
    store->SetString("empty", "");
  }
  auto store = KeyValueStore::Open(file);
  EXPECT_EQ(store->GetInt("min"), INT_MIN);
  EXPECT_EQ(store->GetInt("max"), INT_MAX);
  EXPECT_EQ(store->GetFloat("third"), 1.0f / 3.0f);
  EXPECT_EQ(store->GetFloat("tiny"), FLT_MIN);
  EXPECT_EQ(store->GetString("awkward"), awkward);
  EXPECT_EQ(store->GetString(awkward), "as a key");
  EXPECT_TRUE(store->HasKey("empty"));
  // A stored empty string is a value, so the default is not used.
  EXPECT_EQ(store->GetString("empty", "default"), "");
}

// Reads the child's acknowledgements ("<i>\n") from fd until `wanted` arrived or the pipe closed.
long ReadAcks(int fd, std::string& pending, long lastAck, long wanted) {
  char buffer[4096];
  while (lastAck < wanted) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // On a pipe, read gives 0 only when all write ends are closed, so the parent must close its
    // own copy before it calls this.
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t newline;
    // A read can end inside a number: from "148\n14" this takes 148 and keeps "14", which the next
    // "9\n" completes to 149.
    while ((newline = pending.find('\n')) != std::string::npos) {
      lastAck = std::stol(pending.substr(0, newline));
      pending.erase(0, newline + 1);
    }
  }
  return lastAck;
}

TEST(KeyValueStoreTest, KilledWriterLosesNothingItAcknowledged) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.sqlite";
  const std::string helper = std::string(TEMPOSIGHT_BINARY_DIR) + "/kv_writer";
  ASSERT_TRUE(fs::exists(helper)) << helper;

  for (long killAfter : {1L, 150L, 700L}) {
    SCOPED_TRACE(killAfter);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      ::execl(helper.c_str(), helper.c_str(), file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Kept for both ReadAcks calls, as the first may end with half a line that the second
    // completes.
    std::string pending;
    long lastAck = ReadAcks(pipeFds[0], pending, -1, killAfter);
    ASSERT_GE(lastAck, killAfter) << "the writer stopped early";
    ::kill(child, SIGKILL);  // mid-loop, probably mid-write
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Acknowledgements already in the pipe count too: those writes returned before the kill.
    lastAck = ReadAcks(pipeFds[0], pending, lastAck, LONG_MAX);
    ::close(pipeFds[0]);

    // The store opens cleanly...
    sqlite3* db = nullptr;
    // Checked with SQLite directly and before KeyValueStore::Open, which moves a damaged file
    // aside and starts fresh and so could hide the damage.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    // ...and holds every acknowledged value (the next run overwrites the same keys).
    auto store = KeyValueStore::Open(file);
    for (long i = 0; i <= lastAck; ++i) {
      const std::string key = "k" + std::to_string(i);
      // The kind follows from the number: k150 is an int (150 % 3 = 0), k151 a float, k152 a
      // string.
      switch (i % 3) {
        case 0:
          ASSERT_EQ(store->GetInt(key, -1), i) << key;
          break;
        case 1:
          ASSERT_EQ(store->GetFloat(key, -1.0f), static_cast<float>(i)) << key;
          break;
        default:
          ASSERT_EQ(store->GetString(key), std::to_string(i)) << key;
          break;
      }
    }
  }
}

}  // namespace
