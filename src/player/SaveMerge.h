#pragma once
#include <functional>
#include <set>
#include <string>

#include "player/SaveData.h"

// How the server's copy and this device's snapshot become one copy that loses nothing of either:
// every level entry of both (the better score and the more stars each), every theme of both, each
// device's larger ledger counts; coins from the ledger, stars as the server's plus what this
// device holds more of on its levels; a favourite mark changed on this device since the last
// agreed copy wins, else the server's.
class SaveMerge {
 public:
  struct Device {
    std::string id;
    // Whether a level's stars count toward the player's stars (normal levels of the catalogue;
    // levels this device does not know count, as they did where they were earned).
    std::function<bool(int levelId)> countsStars;
    // Levels marked favourite in the copy last agreed with the server.
    std::set<int> syncedFavourites;
  };

  static SaveData Merge(const SaveData& server, const SaveData& local, const Device& device);
  // True when the two copies hold the same progress: the version, and the avatar (a path on the
  // device that wrote it), are not compared.
  static bool SameProgress(const SaveData& a, const SaveData& b);
};
