#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Texture;

// An animated GIF as whole RGBA frames, each with its display time.
struct GifAnimation {
  int width = 0;
  int height = 0;
  std::vector<std::shared_ptr<Texture>> frames;
  std::vector<double> delays;  // seconds per frame
};

// Decodes GIF files (giflib) into full frames: partial frames are composed onto the canvas with
// their disposal and transparency. Damaged or oversized files are refused with a reason.
class GifDecoder {
 public:
  static constexpr int kMaxSide = 1024;
  static constexpr size_t kMaxFrames = 300;
  // All frames together, in RGBA bytes: keeps a hostile file from taking the memory.
  static constexpr size_t kMaxDecodedBytes = 64u * 1024u * 1024u;
  static constexpr int64_t kMaxFileBytes = 8 * 1024 * 1024;
  // Frames without a delay (or with less) show this long, as browsers do.
  static constexpr double kMinDelaySeconds = 0.02;
  static constexpr double kDefaultDelaySeconds = 0.1;

  static std::optional<GifAnimation> Decode(const std::vector<uint8_t>& bytes, const std::string& name,
                                            std::string& error);
  static std::optional<GifAnimation> DecodeFile(const std::filesystem::path& path, std::string& error);
};

}  // namespace engine
