#pragma once
#include <string>

// Texts of a level's difficulty field in the song list.
class SongDifficulty {
 public:
  SongDifficulty() = delete;
  static inline const std::string Normal = "normal";
  static inline const std::string Hard = "hard";
  // The online battle level is written "online" in the song list.
  static inline const std::string Expert = "online";
  static inline const std::string Endless = "endless";
};
