#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The dump lines a scripted session of the game printed, in order; log lines are skipped.
inline std::vector<nlohmann::json> ScriptDumps(const std::string& out) {
  std::vector<nlohmann::json> dumps;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line[0] == '{') dumps.push_back(nlohmann::json::parse(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return dumps;
}

// A folder of the running test only, with an empty "data" folder in it.
inline std::filesystem::path FreshSessionDir(const std::string& prefix) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    (prefix + "-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "data");
  return dir;
}
