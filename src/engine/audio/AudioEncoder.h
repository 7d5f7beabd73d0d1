#pragma once
#include <filesystem>

#include "engine/audio/AudioDecoder.h"

namespace engine {

// Writes decoded audio back out, through libsndfile.
class AudioEncoder {
 public:
  // An MP3 of about 128 kbit/s; the file appears whole or not at all.
  static bool WriteMp3(const std::filesystem::path& path, const DecodedAudio& audio);
};

}  // namespace engine
