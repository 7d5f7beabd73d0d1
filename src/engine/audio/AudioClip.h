#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Decoded sound: interleaved float PCM in [-1, 1]. Immutable once made, shared by every source
// that plays it.
class AudioClip {
 public:
  AudioClip(std::string name, int frequency, int channels, std::vector<float> pcm);

  static std::shared_ptr<AudioClip> Create(std::string name, int frequency, int channels,
                                           std::vector<float> pcm);
  // Decodes WAV, OGG or MP3; null (and a log line) when the file cannot be decoded.
  static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& path);

  const std::string& name() const { return name_; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  // Sample frames per channel.
  int64_t samples() const { return samples_; }
  // Seconds.
  double length() const;
  // Whole milliseconds, what a level's end time is compared with.
  int64_t lengthMilliseconds() const;
  const std::vector<float>& pcm() const { return pcm_; }
  // Distinct for every clip ever made, so backends can cache per clip.
  uint64_t id() const { return id_; }

 private:
  std::string name_;
  int frequency_;
  int channels_;
  int64_t samples_;
  std::vector<float> pcm_;
  uint64_t id_;
};

}  // namespace engine
