#pragma once
#include <map>
#include <memory>
#include <string>

namespace engine {

class AudioClip;

// Built-in sounds by resource path ("Sounds/tap"): decoded once, shared until unloaded.
class AudioResources {
 public:
  // Null when there is no such resource or it does not decode.
  static std::shared_ptr<AudioClip> Load(const std::string& path);
  // Forgets the cached clip (sources still playing it keep their copy).
  static void Unload(const std::shared_ptr<AudioClip>& clip);
  static bool IsLoaded(const std::string& path);
  static void UnloadAll();

 private:
  static std::map<std::string, std::shared_ptr<AudioClip>>& Cache();
};

}  // namespace engine
