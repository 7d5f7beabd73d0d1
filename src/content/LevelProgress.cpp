#include "content/LevelProgress.h"

#include <charconv>
#include <string>
#include <string_view>

#include "engine/io/KeyValueStore.h"

namespace {

constexpr std::string_view kScoreSuffix = "LevelScore";
constexpr std::string_view kStarSuffix = "LevelStar";
constexpr std::string_view kFavoriteSuffix = "IsFavorite";

// The level id of a key "<id><suffix>", where <id> is written as std::to_string writes it (so that
// "007LevelStar" or "+7LevelStar", which no level reads, stay unread here too).
bool LevelIdOf(std::string_view key, std::string_view suffix, int& id) {
  if (key.size() <= suffix.size() || !key.ends_with(suffix)) return false;
  const std::string_view digits = key.substr(0, key.size() - suffix.size());
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  return std::to_string(id) == digits;
}

}  // namespace

LevelProgress LevelProgress::Read(const engine::KeyValueStore& store) {
  LevelProgress progress;
  store.ForEachInt([&progress](std::string_view key, int value) {
    int id = 0;
    if (LevelIdOf(key, kScoreSuffix, id)) {
      progress.values_[id].score = value;
    } else if (LevelIdOf(key, kStarSuffix, id)) {
      progress.values_[id].star = value;
    } else if (LevelIdOf(key, kFavoriteSuffix, id)) {
      progress.values_[id].favorite = value;
    }
  });
  return progress;
}

LevelProgress::Values LevelProgress::Of(int levelID) const {
  const auto it = values_.find(levelID);
  return it == values_.end() ? Values{} : it->second;
}
