#pragma once
#include "content/JsonText.h"

// One level's progress in the save snapshot.
class SongSaveData {
 public:
  int id = 0;
  int star = 0;
  int score = 0;
  bool unlock = true;
  bool fav = false;

  VorniskTools::JsonText::Value ToJson() const;
  // Throws std::runtime_error for a member of the wrong type or a value out of its range.
  static SongSaveData FromJson(const VorniskTools::JsonText::Value& value);
};
