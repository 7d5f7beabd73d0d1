#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct DecodedAudio {
  int frequency = 0;
  int channels = 0;
  std::vector<float> pcm;  // interleaved
  std::string title, artist;  // from the file's tags, where it has any
  bool truncated = false;     // the file went on past the length asked for

  size_t Frames() const { return channels > 0 ? pcm.size() / static_cast<size_t>(channels) : 0; }
  double Seconds() const { return frequency > 0 ? static_cast<double>(Frames()) / frequency : 0; }
};

// WAV, OGG/Vorbis, FLAC and MP3 through libsndfile.
class AudioDecoder {
 public:
  static std::optional<DecodedAudio> DecodeFile(const std::filesystem::path& path);
  // At most `maxSeconds` of the file; `truncated` tells whether it had more.
  static std::optional<DecodedAudio> DecodeFile(const std::filesystem::path& path, double maxSeconds);
};

}  // namespace engine
