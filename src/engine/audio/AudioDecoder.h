#pragma once
#include <filesystem>
#include <optional>
#include <vector>

namespace engine {

struct DecodedAudio {
  int frequency = 0;
  int channels = 0;
  std::vector<float> pcm;  // interleaved
};

// WAV, OGG/Vorbis, FLAC and MP3 through libsndfile.
class AudioDecoder {
 public:
  static std::optional<DecodedAudio> DecodeFile(const std::filesystem::path& path);
};

}  // namespace engine
