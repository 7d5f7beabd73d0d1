/*
 * Builds distinct random names from syllable lists, the same sequence for the same seed and lists.
 * The random draws share one generator, so adding or reordering a draw changes the names that
 * follow.
 */
#include "NameGenerator.h"

#include <cctype>
#include <set>
#include <stdexcept>

#include "engine/random/Random.h"

namespace contentbuild {

std::vector<std::string> NameGenerator::Generate(const nlohmann::json& syllables, uint64_t seed) {
  const auto onsets = syllables.at("onsets").get<std::vector<std::string>>();
  const auto vowels = syllables.at("vowels").get<std::vector<std::string>>();
  const auto codas = syllables.at("codas").get<std::vector<std::string>>();
  const auto suffixes = syllables.at("suffixes").get<std::vector<std::string>>();
  const int count = syllables.at("count").get<int>();
  if (onsets.empty() || vowels.empty() || codas.empty() || suffixes.empty() || count <= 0)
    throw std::runtime_error("name syllable lists must not be empty");

  engine::Random rng(seed);
  auto pick = [&](const std::vector<std::string>& list) {
    return list[rng.Range(0, static_cast<int>(list.size()))];
  };
  std::set<std::string> seen;
  std::vector<std::string> names;
  // The attempt limit ends the loop when the lists can't yield enough names: for 200 names it
  // stops after 10,000 tries and throws below.
  for (int attempt = 0; static_cast<int>(names.size()) < count && attempt < count * 50; ++attempt) {
    const int parts = rng.Range(0, 3) == 0 ? 3 : 2;
    std::string name;
    for (int p = 0; p < parts; ++p) {
      name += pick(onsets) + pick(vowels);
      // The last syllable gets a coda, earlier ones now and then: "ka" + "ri" + "n" becomes
      // "Karin".
      if (p == parts - 1 || rng.Range(0, 4) == 0) name += pick(codas);
    }
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (rng.Range(0, 4) == 0) name += pick(suffixes);
    // Length is counted in bytes, suffix included.
    if (name.size() <= 3 || !seen.insert(name).second) continue;
    names.push_back(name);
  }
  if (static_cast<int>(names.size()) < count)
    throw std::runtime_error("not enough distinct names from the syllables");
  return names;
}

}  // namespace contentbuild
