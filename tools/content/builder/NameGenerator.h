#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace contentbuild {

// Invented player names for the generated leaderboards and opponents: two or three syllables from
// the author's lists, sometimes with a handle-style suffix. Unique, longer than three characters.
class NameGenerator {
 public:
  static std::vector<std::string> Generate(const nlohmann::json& syllables, uint64_t seed);
};

}  // namespace contentbuild
