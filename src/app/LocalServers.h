#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class ServerProcess;
}

// The servers a game on one machine needs, run beside it on the loopback for as long as it runs:
// the content pack's server, the promotion folder's server (both `temposight-content serve`) and
// the game server (`temposight-server`, its SQLite file in the data directory). Each goes to the
// port of its address setting when that address is on the loopback and nothing answers there yet;
// the programs and folders are found beside the game's own program (a build tree or an install).
class LocalServers {
 public:
  // The port of "http://127.0.0.1:PORT" or "http://localhost:PORT" (a "/..." after it allowed).
  static std::optional<int> LoopbackPort(const std::string& url);

  LocalServers();
  ~LocalServers();  // stops them all
  // Starts what is missing and waits (a few seconds at most) until each answers.
  void Start(const std::filesystem::path& dataDir);
  size_t started() const { return servers_.size(); }

 private:
  struct Plan {
    std::string tag;
    std::string url;
    std::vector<std::string> argv;  // without the port
    std::string readyText;
  };
  std::vector<Plan> Plans(const std::filesystem::path& dataDir) const;
  static std::optional<std::filesystem::path> FirstExisting(const std::vector<std::filesystem::path>& candidates);

  std::vector<std::unique_ptr<engine::ServerProcess>> servers_;
};
