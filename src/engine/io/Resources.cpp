/*
 * Finds resource files by trying root folders in order, and builds prefabs through functions
 * registered under a path. LoadText goes through Resolve, which asks Roots() again on each call,
 * so an added root counts from the next lookup. Both registries are shared by the whole process
 * and take no lock, so they must not be changed while another thread uses them.
 */
#include "engine/io/Resources.h"

#include <cstdlib>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace engine {

// Created on first use, so a static initializer in another source file can register a prefab
// whatever the initialization order.
std::map<std::string, Resources::PrefabBuilder>& Resources::Prefabs() {
  static std::map<std::string, PrefabBuilder> prefabs;
  return prefabs;
}

std::vector<std::filesystem::path>& Resources::ExtraRoots() {
  static std::vector<std::filesystem::path> roots;
  return roots;
}

void Resources::AddRoot(const std::filesystem::path& root) { ExtraRoots().push_back(root); }
void Resources::ClearExtraRoots() { ExtraRoots().clear(); }

std::optional<std::filesystem::path> Resources::InstalledRootOf(const std::filesystem::path& executable) {
  if (executable.empty()) return std::nullopt;
  // The two parent_path() steps drop the program's name and then its folder: /usr/games/app gives
  // /usr, and so /usr/share/temposight.
  const auto root = executable.parent_path().parent_path() / "share" / "temposight";
  if (!FileSystem::IsDirectory(root / "GameData")) return std::nullopt;
  return root;
}

std::optional<std::filesystem::path> Resources::InstalledRoot() {
  // Worked out once per process. A link that cannot be read gives an empty result instead of a
  // throw, and that result is kept too.
  static const std::optional<std::filesystem::path> root = [] {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::nullopt : InstalledRootOf(self);
  }();
  return root;
}

std::vector<std::filesystem::path> Resources::Roots() {
  std::vector<std::filesystem::path> roots = ExtraRoots();
  if (const char* env = std::getenv("TEMPOSIGHT_ASSETS_DIR"); env && *env) roots.emplace_back(env);
  // An installed game reads only its own data, never the folders of the build that made it.
  if (const auto installed = InstalledRoot()) {
    roots.push_back(*installed);
    return roots;
  }
  roots.emplace_back(TEMPOSIGHT_GENERATED_ASSETS_DIR);
  roots.emplace_back(TEMPOSIGHT_ASSETS_DIR);
  return roots;
}

std::optional<std::filesystem::path> Resources::Resolve(const std::string& path,
                                                        const std::vector<std::string>& extensions) {
  // A leading '/' must be refused because joining an absolute path to a root discards the root.
  if (path.empty() || path.find("..") != std::string::npos || path.front() == '/') return std::nullopt;
  for (const auto& root : Roots()) {
    // Extensions are the inner loop: a .bytes file in an earlier root wins over a .json file in a
    // later one.
    for (const auto& ext : extensions) {
      std::filesystem::path candidate = root / (path + ext);
      if (FileSystem::Exists(candidate) && !FileSystem::IsDirectory(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
  auto file = Resolve(path, {".json", ".txt", ".bytes", ""});
  if (!file) return std::nullopt;
  return FileSystem::ReadText(*file);
}

void Resources::RegisterPrefab(const std::string& path, PrefabBuilder builder) {
  Prefabs()[path] = std::move(builder);
}

bool Resources::HasPrefab(const std::string& path) { return Prefabs().count(path) > 0; }

GameObject* Resources::InstantiatePrefab(const std::string& path, Transform* parent) {
  auto it = Prefabs().find(path);
  if (it == Prefabs().end()) {
    Log::Warn("Resources", "no prefab registered at " + path);
    return nullptr;
  }
  return it->second(parent);
}

}  // namespace engine
