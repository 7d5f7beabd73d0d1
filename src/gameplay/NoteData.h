#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gameplay/NoteType.h"

// One note of a level, as the level file gives it.
class NoteData {
 public:
  NoteData() = default;
  // From one level-file entry (an array of up to seven values, read by position as text).
  explicit NoteData(const nlohmann::json& entry);
  explicit NoteData(const nlohmann::ordered_json& entry);
  // The same positions, element i standing for position i.
  explicit NoteData(const std::vector<std::string>& values);
  // That type, every other field at its default (the bonus coins of an endless run).
  explicit NoteData(NoteType type);

  int Time = 0;
  std::string Path;  // lane 1 to 4; empty or "0" leaves the lane to the weight set
  NoteType Type = NoteType::Normal;
  int Length = 0;
  std::string Offset;  // lane widths; empty leaves it to the weight set
  int HitInterval = 0;
  float MoveSpeed = 0.0f;

 private:
  void ReadPositions(const std::vector<std::string>& values);
};
