#pragma once
#include <string>

// The signed-in player as the game knows them from the social login.
struct FBUserInfo {
  std::string userId;
  std::string name;
  std::string avatarUrl;
  // P + "/avatar/" + userId + ".bytes" once known; the avatar folder before sign-in.
  std::string avatarPatch;
};
