// A damaged or unwritable profile never locks the player out, and loses nothing it can still read.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "content/ChildProcess.h"
#include "engine/io/KeyValueStore.h"

using engine::KeyValueStore;
namespace fs = std::filesystem;

namespace {

// A directory for one test, which can also carry a small file system of its own, so that a full or
// read-only disk is real and does not touch the rest of the machine.
class Folder {
 public:
  explicit Folder(const std::string& name) {
    path_ = fs::temp_directory_path() / ("kvtrouble-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    // Unmounted first, since a mount point cannot be removed and a read-only one would refuse to
    // delete its files. MNT_DETACH lets go even while a file on it is still open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    fs::remove_all(path_);
  }
  // A small file system of its own at this folder; false (the test skips) where none can be made.
  bool MountSmall(const char* size) {
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    return mounted_;
  }
  bool RemountReadOnly() {
    // A remount changes the flags of the existing mount, so the files already written stay in
    // place.
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The 300 fillers of 200 bytes add about 60000 bytes, so the file is long enough for damage past
// its start. The store is destroyed on return, so callers change a closed file.
void WriteProfile(const fs::path& file) {
  auto store = KeyValueStore::Open(file);
  store->SetInt("PlayerCoin", 1234);
  store->SetFloat("PlayerBgmVolume", 0.5f);
  store->SetString("PlayerName", "Ada");
  for (int i = 0; i < 300; ++i) store->SetString("filler" + std::to_string(i), std::string(200, 'x'));
}

// A failed ASSERT leaves only this function; the calling test goes on.
void Sql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(KeyValueStoreTroubleTest, UnreadableValuesReadAsTheDefault) {
  Folder dir("values");
  const fs::path file = dir.path() / "prefs.sqlite";
  WriteProfile(file);
  // Plain SQL plants rows that cannot be read as numbers: text and a blob where an int belongs, a
  // null, a value above INT_MAX (2147483647), a nan, and a row Odd whose text 3 is readable but
  // whose kind is 7.
  Sql(file,
      "UPDATE kv SET value = 'lots' WHERE key = 'PlayerCoin';"
      "INSERT INTO kv VALUES ('Big', 0, '99999999999'), ('Null', 0, NULL), ('Nan', 1, 'nan'),"
      " ('Blob', 0, x'00ff'), ('Odd', 7, '3');");
  auto store = KeyValueStore::Open(file);
  // Bad values are no damage to the file, so it is neither moved aside nor replaced.
  EXPECT_FALSE(store->startedFresh());
  EXPECT_TRUE(store->saving());
  struct Case {
    const char* key;
    int asInt;
  };
  for (const Case& c : {Case{"PlayerCoin", -1}, Case{"Big", -1}, Case{"Null", -1}, Case{"Blob", -1}, Case{"Odd", -1}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store->GetInt(c.key, -1), c.asInt);
  }
  EXPECT_EQ(store->GetFloat("Nan", 2.0f), 2.0f);
  EXPECT_EQ(store->GetFloat("PlayerBgmVolume"), 0.5f) << "sound values stay readable";
  store->SetInt("PlayerCoin", 5);
  EXPECT_EQ(store->GetInt("PlayerCoin"), 5) << "a bad value is simply overwritten";
}

TEST(KeyValueStoreTroubleTest, ADamagedFileIsMovedAsideAndAFreshProfileStarts) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"truncated", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 3); }},
      {"cut to a few bytes", [](const fs::path& f) { fs::resize_file(f, 100); }},
      {"garbage pages",
       [](const fs::path& f) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         // Leaves the first 4096 bytes, and with them the SQLite header, as they were; the loop
         // then overwrites the next 16384 bytes with a fixed pattern, so each run damages the file
         // alike.
         io.seekp(4096);
         for (int i = 0; i < 4 * 4096; ++i) io.put(static_cast<char>((i * 131 + 7) & 0xff));
       }},
      {"garbage header", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << std::string(8192, '\x5a'); }},
      {"a folder", [](const fs::path& f) {
         fs::remove(f);
         // Not empty, so a plain rmdir of the path would fail.
         fs::create_directories(f / "inside");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir("damaged");
    const fs::path file = dir.path() / "prefs.sqlite";
    WriteProfile(file);
    c.damage(file);
    const bool wasFolder = fs::is_directory(file);
    // Read before Open, which moves the file away; a folder has no bytes to compare.
    const std::string before = wasFolder ? "" : Bytes(file);
    {
      // Destroyed at the end of this scope, so the reopening below reads what was saved to disk.
      auto store = KeyValueStore::Open(file);
      EXPECT_TRUE(store->startedFresh());
      EXPECT_TRUE(store->saving());
      ASSERT_FALSE(store->damagedCopy().empty());
      EXPECT_TRUE(fs::exists(store->damagedCopy())) << "kept, never deleted";
      if (!wasFolder) {
        EXPECT_EQ(Bytes(store->damagedCopy()), before);
      }
      EXPECT_EQ(store->GetInt("PlayerCoin", -1), -1);
      store->SetInt("PlayerCoin", 77);
    }
    auto reopened = KeyValueStore::Open(file);
    EXPECT_FALSE(reopened->startedFresh()) << "the fresh profile is sound";
    EXPECT_EQ(reopened->GetInt("PlayerCoin"), 77);
  }
}

TEST(KeyValueStoreTroubleTest, TheGameStartsOnADamagedProfile) {
  Folder dir("game");
  WriteProfile(dir.path() / "prefs.sqlite");
  fs::resize_file(dir.path() / "prefs.sqlite", 100);
  const ChildResult run = RunChild({std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight", "--headless", "--autoplay",
                                    "--level-id", "1001", "--data-dir", dir.path().string()},
                                   {}, true);
  // On failure only the last 3000 characters are shown; shorter output is shown whole, as the
  // start index is then 0.
  EXPECT_EQ(run.exitCode, 0) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  EXPECT_NE(run.out.find("\"won\""), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "prefs.sqlite.damaged"));
}

TEST(KeyValueStoreTroubleTest, AReadOnlyFolderKeepsTheGamePlayingFromWhatIsStored) {
  Folder dir("readonly");
  if (!dir.MountSmall("4m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root); read-only case not run";
  const fs::path file = dir.path() / "prefs.sqlite";
  WriteProfile(file);
  ASSERT_TRUE(dir.RemountReadOnly());
  const std::string before = Bytes(file);
  auto store = KeyValueStore::Open(file);
  EXPECT_FALSE(store->saving());
  EXPECT_FALSE(store->startedFresh()) << "a read-only file is not damaged";
  EXPECT_EQ(store->GetInt("PlayerCoin"), 1234);
  EXPECT_EQ(store->GetString("PlayerName"), "Ada");
  store->SetInt("PlayerCoin", 99);
  EXPECT_EQ(store->GetInt("PlayerCoin"), 99) << "the run goes on with the new value in memory";
  EXPECT_EQ(Bytes(file), before);
  // The store is closed before the game opens the same file.
  store.reset();

  // The whole game on that folder: it plays, says once that progress cannot be saved.
  const ChildResult run = RunChild({std::string(TEMPOSIGHT_BINARY_DIR) + "/temposight", "--headless", "--autoplay",
                                    "--level-id", "1001", "--data-dir", dir.path().string()},
                                   {}, true);
  EXPECT_EQ(run.exitCode, 0) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  EXPECT_NE(run.out.find("\"won\""), std::string::npos);
  const size_t told = run.out.find("progress cannot be saved");
  EXPECT_NE(told, std::string::npos);
  // Searching from one past the first hit finds a second message if there is one.
  EXPECT_EQ(run.out.find("progress cannot be saved", told + 1), std::string::npos) << "said once";
  EXPECT_EQ(Bytes(file), before);
}

TEST(KeyValueStoreTroubleTest, AFullDiskStopsSavingOnceAndLosesNothingStored) {
  Folder dir("full");
  if (!dir.MountSmall("1m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root); full-disk case not run";
  const fs::path file = dir.path() / "prefs.sqlite";
  auto store = KeyValueStore::Open(file);
  // Stored while there is still room; this is the value that must be on disk after the reopening.
  store->SetInt("PlayerCoin", 1234);
  {
    // Fill what is left of the file system.
    std::ofstream filler(dir.path() / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'f');
    // Ends at the first failed write, which a full disk brings.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  // 2000 values of 1000 bytes are about 2 MB, more than the whole 1 MiB file system, so saving
  // must fail even if the filler left a little room.
  for (int i = 0; i < 2000; ++i) store->SetString("big" + std::to_string(i), std::string(1000, 'y'));
  EXPECT_FALSE(store->saving());
  EXPECT_EQ(store->GetString("big1999").size(), 1000u) << "writes still take effect in memory";
  EXPECT_EQ(store->GetInt("PlayerCoin"), 1234);
  store.reset();
  // Makes room again, so that the reopened store can save; the first store was reset before this,
  // so only one has the file open.
  fs::remove(dir.path() / "filler");
  auto reopened = KeyValueStore::Open(file);
  EXPECT_TRUE(reopened->saving());
  EXPECT_FALSE(reopened->startedFresh());
  EXPECT_EQ(reopened->GetInt("PlayerCoin"), 1234) << "what was stored before the disk filled is kept";
}

}  // namespace
