#include "engine/audio/AudioDecoder.h"

#include <sndfile.h>

#include "engine/io/Log.h"

namespace engine {

std::optional<DecodedAudio> AudioDecoder::DecodeFile(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    Log::Warnf("Audio", "cannot decode {}: {}", path.string(), sf_strerror(nullptr));
    return std::nullopt;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(file);
    Log::Warnf("Audio", "no audio in {}", path.string());
    return std::nullopt;
  }
  DecodedAudio out;
  if (const char* title = sf_get_string(file, SF_STR_TITLE)) out.title = title;
  if (const char* artist = sf_get_string(file, SF_STR_ARTIST)) out.artist = artist;
  out.frequency = info.samplerate;
  out.channels = info.channels;
  // MP3 headers only estimate the frame count, so read until the decoder runs dry.
  const sf_count_t chunkFrames = 16384;
  std::vector<float> chunk(static_cast<size_t>(chunkFrames * info.channels));
  if (info.frames > 0 && info.frames < (int64_t{1} << 31)) {
    out.pcm.reserve(static_cast<size_t>(info.frames * info.channels));
  }
  for (;;) {
    const sf_count_t got = sf_readf_float(file, chunk.data(), chunkFrames);
    if (got <= 0) break;
    out.pcm.insert(out.pcm.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  sf_close(file);
  return out;
}

}  // namespace engine
