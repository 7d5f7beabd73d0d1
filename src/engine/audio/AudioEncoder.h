#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "engine/audio/AudioDecoder.h"

namespace engine {

// Writes decoded audio back out, through libsndfile.
class AudioEncoder {
 public:
  // The sample rates an MP3 holds (layer III of MPEG-1, 2 and 2.5) and its channels.
  static constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  static constexpr int kMp3MaxChannels = 2;

  // `audio` as an MP3 can hold it: more channels than two mixed down to two (the even ones to the
  // left, the odd ones to the right), a rate the format lacks converted (libsamplerate) to the
  // highest it has below it, 44.1 kHz for multiples of 11025 Hz, 8 kHz for the slowest.
  // Nothing, with `error` saying why, when there is nothing to encode or the conversion fails.
  static std::optional<DecodedAudio> ForMp3(const DecodedAudio& audio, std::string& error);
  static int Mp3RateFor(int frequency);

  // An MP3 of about 128 kbit/s, converted by ForMp3 where needed; the file appears whole or not
  // at all. On failure `error` says why the audio could not be encoded, and stays empty when the
  // file could not be written (the disk).
  static bool WriteMp3(const std::filesystem::path& path, const DecodedAudio& audio, std::string& error);
  static bool WriteMp3(const std::filesystem::path& path, const DecodedAudio& audio);
};

}  // namespace engine
