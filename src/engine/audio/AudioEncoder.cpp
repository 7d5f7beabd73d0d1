/*
 * Turns decoded PCM into an MP3 file, reshaping it first only when the format can't hold it as it
 * stands. WriteMp3 checks the channels and rate, sends audio that doesn't fit through ForMp3, then
 * encodes to a temporary file that replaces the target once writing and closing have succeeded.
 * ForMp3 mixes down before it resamples, so the converter handles two channels at most.
 */
#include "engine/audio/AudioEncoder.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace engine {

namespace {
// libsndfile's compression level for MPEG: 0.5 gives about 128 kbit/s at 44.1 kHz stereo.
constexpr double kMp3Compression = 0.5;

bool Mp3Holds(const DecodedAudio& audio) {
  return audio.channels >= 1 && audio.channels <= AudioEncoder::kMp3MaxChannels &&
         std::find(std::begin(AudioEncoder::kMp3Rates), std::end(AudioEncoder::kMp3Rates), audio.frequency) !=
             std::end(AudioEncoder::kMp3Rates);
}

// Two channels of many: each output channel is the mean of the input channels of its parity.
std::vector<float> MixDownToStereo(const DecodedAudio& audio) {
  const size_t frames = audio.Frames();
  const int channels = audio.channels;
  // Each side is divided by its own channel count: with 5 channels, 0, 2 and 4 go left at 1/3
  // each, and 1 and 3 go right at 1/2 each. At least two channels are needed, or the right side
  // would divide by zero.
  const float left = 1.0f / static_cast<float>((channels + 1) / 2);
  const float right = 1.0f / static_cast<float>(channels / 2);
  std::vector<float> out(frames * 2, 0.0f);
  for (size_t f = 0; f < frames; ++f) {
    const float* in = &audio.pcm[f * static_cast<size_t>(channels)];
    float l = 0.0f, r = 0.0f;
    for (int c = 0; c < channels; ++c) (c % 2 == 0 ? l : r) += in[c];
    out[f * 2] = l * left;
    out[f * 2 + 1] = r * right;
  }
  return out;
}
}  // namespace

int AudioEncoder::Mp3RateFor(int frequency) {
  // 88200 Hz becomes 44100, an exact half, where the search below would pick 48000.
  if (frequency % 11025 == 0 && frequency > 44100) return 44100;
  // Starting from the lowest rate gives 6000 Hz an answer, 8000. The loop keeps the last rate that
  // fits, so the table must stay in ascending order: 37800 Hz ends at 32000.
  int best = kMp3Rates[0];
  for (int rate : kMp3Rates) {
    if (rate <= frequency) best = rate;
  }
  return best;
}

std::optional<DecodedAudio> AudioEncoder::ForMp3(const DecodedAudio& audio, std::string& error) {
  if (audio.channels < 1 || audio.frequency <= 0 || audio.Frames() == 0) {
    error = "no audio to encode (" + std::to_string(audio.channels) + " channels at " +
            std::to_string(audio.frequency) + " Hz)";
    return std::nullopt;
  }
  DecodedAudio out;
  out.title = audio.title;
  out.artist = audio.artist;
  out.truncated = audio.truncated;
  out.frequency = audio.frequency;
  out.channels = std::min(audio.channels, kMp3MaxChannels);
  out.pcm = audio.channels > kMp3MaxChannels ? MixDownToStereo(audio) : audio.pcm;
  const int rate = Mp3RateFor(audio.frequency);
  if (rate == audio.frequency) return out;

  const double ratio = static_cast<double>(rate) / audio.frequency;
  const size_t inFrames = out.Frames();
  // Room for the rounded-up length plus one spare frame: 1000 frames from 96000 to 48000 Hz get
  // 501. Sizes here are in samples, while libsamplerate counts frames, hence the division by
  // channels below.
  std::vector<float> converted(static_cast<size_t>(std::ceil(inFrames * ratio)) * out.channels + out.channels);
  SRC_DATA data{};
  data.data_in = out.pcm.data();
  data.input_frames = static_cast<long>(inFrames);
  data.data_out = converted.data();
  data.output_frames = static_cast<long>(converted.size() / out.channels);
  data.src_ratio = ratio;
  // The fastest band-limited converter: 97 dB of signal to noise, far past what 128 kbit/s keeps.
  const int code = src_simple(&data, SRC_SINC_FASTEST, out.channels);
  if (code != 0) {
    error = std::string("cannot convert ") + std::to_string(audio.frequency) + " Hz to " + std::to_string(rate) +
            " Hz: " + src_strerror(code);
    return std::nullopt;
  }
  // The converter reports how many frames it really made; without this cut the unused tail would
  // be encoded as silence.
  converted.resize(static_cast<size_t>(data.output_frames_gen) * out.channels);
  out.pcm = std::move(converted);
  out.frequency = rate;
  return out;
}

bool AudioEncoder::WriteMp3(const std::filesystem::path& path, const DecodedAudio& audio) {
  std::string error;
  return WriteMp3(path, audio, error);
}

// `error` is never cleared here, so the caller must pass it in empty to tell an encoding failure
// from a disk failure.
bool AudioEncoder::WriteMp3(const std::filesystem::path& path, const DecodedAudio& original, std::string& error) {
  std::optional<DecodedAudio> fitted;
  // Mp3Holds looks only at the format, so empty audio is tested separately and sent to ForMp3,
  // which rejects it with a reason.
  if (!Mp3Holds(original) || original.Frames() == 0) {
    fitted = ForMp3(original, error);
    if (!fitted) {
      Log::Warnf("Audio", "no MP3 for {}: {}", path.string(), error);
      return false;
    }
    Log::Infof("Audio", "{}: {} channels at {} Hz encoded as {} at {} Hz", path.filename().string(),
               original.channels, original.frequency, fitted->channels, fitted->frequency);
  }
  const DecodedAudio& audio = fitted ? *fitted : original;
  // In the target's own directory, so the final rename doesn't have to cross file systems.
  const std::filesystem::path temp = path.string() + ".temp";
  SF_INFO info{};
  info.samplerate = audio.frequency;
  info.channels = audio.channels;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* file = sf_open(temp.c_str(), SFM_WRITE, &info);
  if (!file) {
    // A system error is the disk's; any other is the encoder refusing the audio.
    if (sf_error(nullptr) != SF_ERR_SYSTEM) error = std::string("the MP3 encoder refused it: ") + sf_strerror(nullptr);
    Log::Warnf("Audio", "cannot write {}: {}", path.string(), sf_strerror(nullptr));
    return false;
  }
  double compression = kMp3Compression;
  // Has to come before the first write, since the encoder is set up with it.
  sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
  const auto frames = static_cast<sf_count_t>(audio.Frames());
  const bool written = sf_writef_float(file, audio.pcm.data(), frames) == frames;
  // Closed even after a short write, and before the rename or removal. Closing also flushes the
  // encoder's last data, so its result counts as much as the write's.
  const bool closed = sf_close(file) == 0;
  if (!written || !closed || !FileSystem::Rename(temp, path)) {
    FileSystem::Remove(temp);
    Log::Warnf("Audio", "cannot write {}", path.string());
    return false;
  }
  return true;
}

}  // namespace engine
