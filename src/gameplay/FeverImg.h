#pragma once
#include <string>

// One look of the fever gauge: its fill sprite, the texture of its collect effects and its
// background sprite (picture names).
struct FeverImg {
  std::string progressBar;
  std::string collect;
  std::string bg;
};
