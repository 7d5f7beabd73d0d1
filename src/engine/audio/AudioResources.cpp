/*
 * Keeps one shared clip per resource path in a map built on first use. Load() answers from the
 * map, or resolves, decodes and stores; failures are not stored, so a later call tries again.
 */
#include "engine/audio/AudioResources.h"

#include "engine/audio/AudioClip.h"
#include "engine/io/Resources.h"

namespace engine {

std::map<std::string, std::shared_ptr<AudioClip>>& AudioResources::Cache() {
  static std::map<std::string, std::shared_ptr<AudioClip>> cache;
  return cache;
}

std::shared_ptr<AudioClip> AudioResources::Load(const std::string& path) {
  auto& cache = Cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto file = Resources::Resolve(path, {".wav", ".ogg", ".mp3"});
  if (!file) return nullptr;
  auto clip = AudioClip::LoadFile(*file);
  if (clip) cache[path] = clip;
  return clip;
}

void AudioResources::Unload(const std::shared_ptr<AudioClip>& clip) {
  auto& cache = Cache();
  // Compares clips, not paths, so each key holding this clip goes; erase() returns the next
  // iterator, which keeps the walk valid.
  for (auto it = cache.begin(); it != cache.end();) {
    it = it->second == clip ? cache.erase(it) : std::next(it);
  }
}

bool AudioResources::IsLoaded(const std::string& path) { return Cache().count(path) > 0; }

void AudioResources::UnloadAll() { Cache().clear(); }

}  // namespace engine
