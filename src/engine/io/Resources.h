#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Transform;

// Built-in resources by path without extension ("GameData/PathWeight", "Sounds/tap").
// Files are looked up under the resource roots: an installed game's data folder, else the build's
// generated assets and then the source tree's assets/; prefabs are builder functions registered in
// code.
class Resources {
 public:
  using PrefabBuilder = std::function<GameObject*(Transform* parent)>;

  // Extra root searched before the built-in ones (an installed game's data folder, a test's).
  static void AddRoot(const std::filesystem::path& root);
  static void ClearExtraRoots();
  static std::vector<std::filesystem::path> Roots();
  // The data folder of an installed game, PREFIX/share/temposight beside PREFIX/games (or bin) of
  // the running program, when it holds the game's data; empty in a build tree.
  static std::optional<std::filesystem::path> InstalledRoot();
  static std::optional<std::filesystem::path> InstalledRootOf(const std::filesystem::path& executable);

  // The file of a resource: the first root holding path + one of the extensions.
  static std::optional<std::filesystem::path> Resolve(const std::string& path,
                                                      const std::vector<std::string>& extensions);
  static std::optional<std::string> LoadText(const std::string& path);

  static void RegisterPrefab(const std::string& path, PrefabBuilder builder);
  static bool HasPrefab(const std::string& path);
  // Builds a registered prefab under parent; null (and a log line) when none is registered.
  static GameObject* InstantiatePrefab(const std::string& path, Transform* parent = nullptr);

 private:
  static std::map<std::string, PrefabBuilder>& Prefabs();
  static std::vector<std::filesystem::path>& ExtraRoots();
};

}  // namespace engine
