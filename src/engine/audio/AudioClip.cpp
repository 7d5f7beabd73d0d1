/*
 * Wraps decoded PCM with a name, a format and an id. LoadFile() decodes and hands over to
 * Create(), and the constructor makes the numbers consistent: a rate or channel count of zero or
 * less becomes 44100 or 1, so the length divisions below cannot divide by zero.
 */
#include "engine/audio/AudioClip.h"

#include <atomic>

#include "engine/audio/AudioDecoder.h"
#include "engine/io/Log.h"

namespace engine {

namespace {
std::atomic<uint64_t> g_nextClipId{1};
}

AudioClip::AudioClip(std::string name, int frequency, int channels, std::vector<float> pcm)
    : name_(std::move(name)),
      frequency_(frequency > 0 ? frequency : 44100),
      channels_(channels > 0 ? channels : 1),
      samples_(static_cast<int64_t>(pcm.size()) / channels_),
      pcm_(std::move(pcm)),
      id_(g_nextClipId++) {
  // Drops a trailing partial frame: 7 floats at 2 channels give 3 frames, so 6 floats stay.
  pcm_.resize(static_cast<size_t>(samples_ * channels_));
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int frequency, int channels,
                                             std::vector<float> pcm) {
  return std::make_shared<AudioClip>(std::move(name), frequency, channels, std::move(pcm));
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& path) {
  auto decoded = AudioDecoder::DecodeFile(path);
  if (!decoded) return nullptr;
  return Create(path.stem().string(), decoded->frequency, decoded->channels,
                std::move(decoded->pcm));
}

double AudioClip::length() const { return static_cast<double>(samples_) / frequency_; }

// Integer division rounds down: 44099 frames at 44100 Hz are 999 ms.
int64_t AudioClip::lengthMilliseconds() const { return samples_ * 1000 / frequency_; }

}  // namespace engine
