#include "PeerAddress.h"

#include <arpa/inet.h>

#include <cstdio>

namespace game_server {

std::string PeerAddress::Key(const std::string& address) {
  in6_addr v6{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  // An IPv4 client on a dual-stack socket arrives as ::ffff:a.b.c.d: keep the IPv4 address.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    return text;
  }
  char prefix[64];
  const unsigned char* b = v6.s6_addr;
  std::snprintf(prefix, sizeof prefix, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", b[0], b[1], b[2], b[3], b[4], b[5],
                b[6], b[7]);
  return prefix;
}

}  // namespace game_server
