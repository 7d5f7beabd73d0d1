/*
 * Reads a sound file through libsndfile into interleaved floats, with its rate, channel count and
 * title and artist tags. The one-argument overload asks for infinite seconds, so both share one
 * loop that appends chunks until the file ends or the frame limit is reached. Once the file is
 * open, each return closes the handle first.
 */
#include "engine/audio/AudioDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "engine/io/Log.h"

namespace engine {

std::optional<DecodedAudio> AudioDecoder::DecodeFile(const std::filesystem::path& path) {
  return DecodeFile(path, std::numeric_limits<double>::infinity());
}

std::optional<DecodedAudio> AudioDecoder::DecodeFile(const std::filesystem::path& path, double maxSeconds) {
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
  const double limit = maxSeconds * info.samplerate;
  // Infinity has no integer form, so a huge limit becomes the largest size_t; 1.5 s at 44100 Hz
  // gives 66150 frames.
  const size_t maxFrames =
      limit >= static_cast<double>(std::numeric_limits<size_t>::max() / 2) ? std::numeric_limits<size_t>::max()
                                                                           : static_cast<size_t>(limit);
  DecodedAudio out;
  if (const char* title = sf_get_string(file, SF_STR_TITLE)) out.title = title;
  if (const char* artist = sf_get_string(file, SF_STR_ARTIST)) out.artist = artist;
  out.frequency = info.samplerate;
  out.channels = info.channels;
  // MP3 headers only estimate the frame count, so read until the decoder runs dry.
  const sf_count_t chunkFrames = 16384;
  std::vector<float> chunk(static_cast<size_t>(chunkFrames * info.channels));
  // Only sizes the reservation, capped at the limit and at 2^31 frames; the loop below decides the
  // real length.
  const int64_t expected =
      std::min<int64_t>(info.frames, static_cast<int64_t>(std::min<size_t>(maxFrames, size_t{1} << 31)));
  if (expected > 0) out.pcm.reserve(static_cast<size_t>(expected * info.channels));
  size_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(file, chunk.data(), chunkFrames);
    if (got <= 0) break;
    const size_t keep = std::min(static_cast<size_t>(got), maxFrames - frames);
    out.pcm.insert(out.pcm.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(keep * info.channels));
    frames += keep;
    // Two signs of more sound: part of the chunk was dropped, or the limit fell exactly at its end
    // and one further frame can still be read. A file that ends right at the limit is not
    // truncated.
    if (keep < static_cast<size_t>(got) || (frames == maxFrames && sf_readf_float(file, chunk.data(), 1) > 0)) {
      out.truncated = true;
      break;
    }
  }
  sf_close(file);
  return out;
}

}  // namespace engine
