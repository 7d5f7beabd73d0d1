#pragma once
#include <unordered_map>

namespace engine {
class KeyValueStore;
}

// The player's best score, stars and favourite mark of every level, read from the key-value store
// in one pass: a catalogue of thousands of levels costs one query at start-up, not three per level.
// Values read as SongData's own keys would (a missing or unreadable value is 0).
class LevelProgress {
 public:
  struct Values {
    int score = 0;
    int star = 0;
    int favorite = 0;
  };

  static LevelProgress Read(const engine::KeyValueStore& store);
  Values Of(int levelID) const;
  size_t size() const { return values_.size(); }

 private:
  std::unordered_map<int, Values> values_;
};
