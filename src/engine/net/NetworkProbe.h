#pragma once
#include <chrono>
#include <string>

namespace engine {

// Whether the network reaches a server: its host name resolves and a connection to its port can
// be made (for https, the TLS handshake too). Nothing is requested. Blocking, bounded by
// `timeout` for resolving and connecting together; meant for a helper thread.
class NetworkProbe {
 public:
  static bool CanConnect(const std::string& url, std::chrono::milliseconds timeout);
};

}  // namespace engine
