/*
 * Encodes interleaved floats as MP3 into a temporary file beside the target and renames it into
 * place after the write and the close have both succeeded. A failure in those steps removes the
 * temporary file and returns false with a log line, and an existing target stays untouched until
 * the rename.
 */
#include "engine/audio/AudioEncoder.h"

#include <sndfile.h>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace engine {

namespace {
// libsndfile's compression level for MPEG: 0.5 gives about 128 kbit/s at 44.1 kHz stereo.
constexpr double kMp3Compression = 0.5;
}  // namespace

bool AudioEncoder::WriteMp3(const std::filesystem::path& path, const DecodedAudio& audio) {
  // An MP3 stream carries one or two channels; audio without a single whole frame is refused too.
  if (audio.channels < 1 || audio.channels > 2 || audio.frequency <= 0 || audio.Frames() == 0) {
    Log::Warnf("Audio", "no MP3 for {}: {} channels at {} Hz", path.string(), audio.channels, audio.frequency);
    return false;
  }
  const std::filesystem::path temp = path.string() + ".temp";
  SF_INFO info{};
  info.samplerate = audio.frequency;
  info.channels = audio.channels;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* file = sf_open(temp.c_str(), SFM_WRITE, &info);
  if (!file) {
    Log::Warnf("Audio", "cannot write {}: {}", path.string(), sf_strerror(nullptr));
    return false;
  }
  double compression = kMp3Compression;
  // The level has to be set before the first frames are written.
  sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
  const auto frames = static_cast<sf_count_t>(audio.Frames());
  const bool written = sf_writef_float(file, audio.pcm.data(), frames) == frames;
  // Closing flushes the encoder's last data, so its result counts as much as the write's.
  const bool closed = sf_close(file) == 0;
  if (!written || !closed || !FileSystem::Rename(temp, path)) {
    FileSystem::Remove(temp);
    Log::Warnf("Audio", "cannot write {}", path.string());
    return false;
  }
  return true;
}

}  // namespace engine
