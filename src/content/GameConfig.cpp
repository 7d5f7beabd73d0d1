#include "content/GameConfig.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/app/Engine.h"
#include "engine/io/DataDirectory.h"
#include "engine/io/FileSystem.h"

namespace {

std::string& ContentUrlOverride() {
  static std::string url;
  return url;
}

std::string& ServerUrlOverride() {
  static std::string url;
  return url;
}

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string Setting(const std::string& override, const char* environmentVariable, const char* fallback) {
  if (!override.empty()) return override;
  if (const char* env = std::getenv(environmentVariable); env && *env) return env;
  return fallback;
}

// An engine that keeps its store in memory (a test's) gets a folder of its own for the files too,
// removed when the process ends, so it never reads or writes the player's real data.
std::string EphemeralDataPath() {
  static const std::filesystem::path path = [] {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("temposight-memory-" + std::to_string(::getpid()));
    engine::FileSystem::CreateDirectories(dir);
    std::atexit([] {
      engine::FileSystem::RemoveAll(std::filesystem::temp_directory_path() /
                                    ("temposight-memory-" + std::to_string(::getpid())));
    });
    return dir;
  }();
  return path.string();
}

}  // namespace

std::string GameConfig::aesKey() { return Setting("", kAesKeyEnvironmentVariable, kDefaultAesKey); }

std::string GameConfig::contentBaseUrl() {
  return WithoutTrailingSlash(
      Setting(ContentUrlOverride(), kContentUrlEnvironmentVariable, kDefaultContentUrl));
}

std::string GameConfig::serverBaseUrl() {
  return WithoutTrailingSlash(Setting(ServerUrlOverride(), kServerUrlEnvironmentVariable, kDefaultServerUrl));
}

void GameConfig::SetContentBaseUrl(const std::string& url) { ContentUrlOverride() = url; }

std::string GameConfig::OnContentServer(const std::string& url) {
  const std::string base = contentBaseUrl();
  if (!url.empty() && url.front() == '/') return base + url;
  const std::string builtIn = std::string(kDefaultContentUrl) + "/";
  if (base != kDefaultContentUrl && url.rfind(builtIn, 0) == 0) return base + url.substr(builtIn.size() - 1);
  return url;
}
void GameConfig::SetServerBaseUrl(const std::string& url) { ServerUrlOverride() = url; }

namespace {
std::string& MatchUrlOverride() {
  static std::string url;
  return url;
}
}  // namespace

std::string GameConfig::matchUrl() { return Setting(MatchUrlOverride(), kMatchUrlEnvironmentVariable, ""); }
void GameConfig::SetMatchUrl(const std::string& url) { MatchUrlOverride() = url; }

std::string GameConfig::versionURL() { return contentBaseUrl() + "/music/conf/version_v2.json"; }
std::string GameConfig::songlistURL() { return contentBaseUrl() + "/music/conf/SongList_v2.json"; }
std::string GameConfig::dailySongURL() { return contentBaseUrl() + "/music/conf/DailySongList.json"; }
std::string GameConfig::songLevelURL() { return contentBaseUrl() + "/music/level/"; }
std::string GameConfig::avatarURL() { return contentBaseUrl() + "/music/avatar/"; }

// The engine's data directory; it is fixed for the life of an engine, so deriving the paths on
// each call gives the same text every time while letting each test engine have its own folder.
// Without an engine (the tools) it is the resolved data directory.
std::string GameConfig::persistentDataPath() {
  std::string path;
  if (!engine::Engine::HasInstance()) {
    path = engine::DataDirectory::Resolve().string();
  } else if (engine::Engine::Get().dataDir().empty()) {
    path = EphemeralDataPath();
  } else {
    path = engine::Engine::Get().dataDir().string();
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string GameConfig::versionPatch() { return persistentDataPath() + "/GameData/version_v2.json"; }
std::string GameConfig::songlistPatch() { return persistentDataPath() + "/GameData/SongList_v2.json"; }
std::string GameConfig::dailySongPatch() { return persistentDataPath() + "/GameData/DailySongList.json"; }
std::string GameConfig::songLevelPatch() { return persistentDataPath() + "/Level/"; }
std::string GameConfig::avatarPatch() { return persistentDataPath() + "/avatar/"; }
