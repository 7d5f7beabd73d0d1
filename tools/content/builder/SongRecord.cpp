/*
 * Turns a level record into its JSON row and derives the name of its level file from the
 * difficulty.
 */
#include "SongRecord.h"

#include <cstdio>

namespace contentbuild {

namespace {
// Gives text, not a number: a bpm of 128 becomes "128.0".
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}
}  // namespace

// Inserting a value in the middle would shift those behind it. A downloadBytes of 0 is still
// written.
nlohmann::json SongRecord::ToJson() const {
  nlohmann::json values = nlohmann::json::array({levelId, songName, artist, difficulty, unlockType,
                                unlockNum > 0 ? nlohmann::json(unlockNum) : nlohmann::json(""), songUrl, hp,
                                imgUrl, randomPath, Decimal(bpm), startTime, endTime, difficultyType,
                                hot ? "1" : "", fresh ? "1" : "", Decimal(speed)});
  if (downloadBytes >= 0) values.push_back(downloadBytes);
  return values;
}

// An unlisted difficulty gives an empty name.
std::string SongRecord::LevelFileName() const {
  if (difficulty == "normal") return songName + "-normal";
  if (difficulty == "hard" || difficulty == "online" || difficulty == "endless") return songName + "-hard";
  return "";
}

}  // namespace contentbuild
