#pragma once
#include <string>
#include <string_view>

namespace game_server {

// Session tokens: 256 random bits as hex for the client; the store keeps only their SHA-256, so a
// copy of the database does not hold usable tokens.
class SessionTokens {
 public:
  static std::string NewToken();
  static std::string Hash(std::string_view token);
  // True for text shaped like a token this server issues (hex of the right length).
  static bool LooksLikeToken(std::string_view token);
};

}  // namespace game_server
