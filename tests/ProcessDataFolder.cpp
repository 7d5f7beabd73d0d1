#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/io/DataDirectory.h"

namespace {

// Each test process gets a data folder of its own, named by TEMPOSIGHT_DATA_DIR for everything it
// runs: code that resolves the default folder, and game processes started without --data-dir.
// Without it they would all share the user's ~/.local/share/temposight: its lock refuses a second
// game, and one test's profile, log and downloads would be another's. Removed when the tests end.
class ProcessDataFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "temposight-tests-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      FAIL() << "cannot make a data folder for the tests";
    }
    folder_ = pattern;
    ::setenv(engine::DataDirectory::kEnvironmentVariable, folder_.c_str(), 1);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::filesystem::path folder_;
};

const ::testing::Environment* const kRegistered = ::testing::AddGlobalTestEnvironment(new ProcessDataFolder);

}  // namespace
