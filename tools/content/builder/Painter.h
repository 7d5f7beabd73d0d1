#pragma once
#include <string>
#include <vector>

namespace contentbuild {

// Procedural pictures: song covers (PNG), the generated opponents' robot avatars (JPEG) and the
// local sign-in's player picture (a robot too, PNG).
class Painter {
 public:
  // A square cover in the song's palette (HTML hex colours); the motif follows from the id.
  static std::string CoverPng(int songId, const std::vector<std::string>& palette, int size = 256);
  static std::string AvatarJpg(int n, int size = 96);
  static std::string AvatarPng(int n, int size = 96);
};

}  // namespace contentbuild
