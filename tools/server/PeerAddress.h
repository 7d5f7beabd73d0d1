#pragma once
#include <string>

namespace game_server {

// The key under which a client's address is counted for connection and login limits: the IPv4
// address itself, or the /64 prefix of an IPv6 address (one subscriber is usually given a whole
// /64, so counting single IPv6 addresses would limit nothing).
class PeerAddress {
 public:
  static std::string Key(const std::string& address);
};

}  // namespace game_server
