#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace contentbuild {

// One level of a song list: the seventeen values the catalogue reads by position, and an
// eighteenth that the menu shows beside a song still to download.
struct SongRecord {
  int levelId = 0;
  std::string songName, artist, difficulty, unlockType;
  int unlockNum = 0;
  std::string songUrl;
  int hp = 3;
  std::string imgUrl, randomPath;
  double bpm = 120;
  int startTime = 0, endTime = 0;
  std::string difficultyType;
  bool hot = false, fresh = false;
  double speed = 1;
  // Bytes of the music and the level file that playing the level downloads; negative: not written.
  int64_t downloadBytes = -1;

  nlohmann::json ToJson() const;
  int SongId() const { return levelId % 1000; }
  // The level file the record plays: one for normal, one shared by the other three.
  std::string LevelFileName() const;
};

}  // namespace contentbuild
