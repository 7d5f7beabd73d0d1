/*
 * Runs the content, promotion and game servers as child processes beside the game, each on the
 * port its configured URL names. Plans works out which servers the installation can offer and
 * their command lines. Start drops those whose URL is elsewhere or already answered, launches the
 * rest, and only then waits for their ready lines. servers_ owns the processes, so they belong to
 * this object's lifetime.
 */
#include "app/LocalServers.h"

#include <chrono>
#include <cstdlib>

#include "content/GameConfig.h"
#include "engine/device/ProcessOutput.h"
#include "engine/device/ServerProcess.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/net/NetworkProbe.h"
#include "platform/PromoManager.h"

namespace {
constexpr const char* kTag = "LocalServers";
// A guard against a server that hangs, not a measure: a server says it is ready in a fraction of
// a second, but a loaded small machine (or a sanitized build) can take several.
constexpr auto kReadyLimit = std::chrono::milliseconds(60000);
constexpr auto kProbeLimit = std::chrono::milliseconds(300);
}  // namespace

// Gives the port of a plain http URL on this machine, or nothing. A localhost URL ending in
// ":8080/list" gives 8080; https, another host or a missing port gives nothing.
std::optional<int> LocalServers::LoopbackPort(const std::string& url) {
  for (const std::string prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    if (url.rfind(prefix, 0) != 0) continue;
    size_t at = prefix.size();
    int port = 0;
    size_t digits = 0;
    // Six digits at most keep the int from overflowing: 999999 still fits and is refused by the
    // range check, and a seventh digit fails the check for a slash.
    while (at < url.size() && url[at] >= '0' && url[at] <= '9' && digits < 6) {
      port = port * 10 + (url[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || port < 1 || port > 65535) return std::nullopt;
    if (at < url.size() && url[at] != '/') return std::nullopt;
    return port;
  }
  return std::nullopt;
}

LocalServers::LocalServers() = default;
LocalServers::~LocalServers() = default;

// The order of the candidates is their priority.
std::optional<std::filesystem::path> LocalServers::FirstExisting(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& c : candidates) {
    if (engine::FileSystem::Exists(c)) return c;
  }
  return std::nullopt;
}

std::vector<LocalServers::Plan> LocalServers::Plans(const std::filesystem::path& dataDir) const {
  const auto here = engine::ProcessOutput::SelfExecutable().parent_path();
  // Installed: PREFIX/games beside PREFIX/bin and PREFIX/share/temposight; a build tree: the
  // tools' folders and the generated packs below the game's own folder.
  const auto installed = engine::Resources::InstalledRoot();
  const auto data = installed ? *installed : here;
  const auto tool = FirstExisting({here / "temposight-content", here / "tools/content/temposight-content"});
  const auto server = FirstExisting({here / "temposight-server", here.parent_path() / "bin/temposight-server",
                                     here / "tools/server/temposight-server"});
  std::vector<Plan> plans;
  if (tool && engine::FileSystem::IsDirectory(data / "content-server")) {
    // The last text must match what the server prints when ready; otherwise Start waits in vain
    // and reports a failure. The port is missing here because Start appends it.
    plans.push_back({"ContentServer", GameConfig::contentBaseUrl(),
                     {tool->string(), "serve", "--root", (data / "content-server").string(), "--host", "127.0.0.1"},
                     "Serving "});
  } else {
    engine::Log::Warn(kTag, "no content tool or content pack beside " + here.string());
  }
  if (tool && engine::FileSystem::IsDirectory(data / "promo-server")) {
    plans.push_back({"PromoServer", VorniskTools::PromoManager::PromotionBaseUrl(),
                     {tool->string(), "serve", "--root", (data / "promo-server").string(), "--host", "127.0.0.1"},
                     "Serving "});
  }
  if (server) {
    plans.push_back({"GameServer", GameConfig::serverBaseUrl(),
                     {server->string(), "--db", (dataDir / "local-server" / "server.db").string(), "--host", "127.0.0.1"},
                     "listening on"});
  } else {
    engine::Log::Warn(kTag, "no temposight-server beside " + here.string());
  }
  return plans;
}

void LocalServers::Start(const std::filesystem::path& dataDir) {
  std::vector<std::pair<engine::ServerProcess*, const Plan*>> waiting;
  const auto plans = Plans(dataDir);
  for (const auto& plan : plans) {
    const auto port = LoopbackPort(plan.url);
    if (!port) {
      engine::Log::Info(kTag, plan.tag + ": " + plan.url + " is not on this machine; not started");
      continue;
    }
    if (engine::NetworkProbe::CanConnect(plan.url, kProbeLimit)) {
      engine::Log::Info(kTag, plan.tag + ": something already answers at " + plan.url + "; not started");
      continue;
    }
    auto argv = plan.argv;
    argv.insert(argv.end(), {"--port", std::to_string(*port)});
    auto process = std::make_unique<engine::ServerProcess>(plan.tag, std::move(argv));
    if (!process->Start()) continue;
    // Both pointers stay valid: moving the unique_ptr into servers_ does not move the process, and
    // plans is not changed after this point.
    waiting.emplace_back(process.get(), &plan);
    servers_.push_back(std::move(process));
  }
  // Waiting in a second loop lets the servers start up side by side. The limit applies to each in
  // turn, so three that hang could take 3 * 60 = 180 seconds.
  for (const auto& [process, plan] : waiting) {
    if (process->WaitForLine(plan->readyText, kReadyLimit)) {
      engine::Log::Info(kTag, plan->tag + " on " + plan->url);
    } else {
      // The game goes on without this server, and its process stays in servers_.
      engine::Log::Warn(kTag, plan->tag + " did not start at " + plan->url + " (its output is in the log file)");
    }
  }
}
