/*
 * Cuts faded excerpts from stereo float samples and encodes samples to MP3 bytes in memory. Each
 * Encode call owns its LAME handle, so songs on different threads share no encoder state.
 */
#include "Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace contentbuild {

std::string Mp3Encoder::Encode(const StereoBuffer& pcm, int kbps) {
  std::unique_ptr<lame_global_flags, decltype(&lame_close)> lame(lame_init(), &lame_close);
  if (!lame) throw std::runtime_error("lame_init failed");
  lame_set_in_samplerate(lame.get(), pcm.sampleRate);
  lame_set_out_samplerate(lame.get(), pcm.sampleRate);
  lame_set_num_channels(lame.get(), 2);
  lame_set_mode(lame.get(), JOINT_STEREO);
  lame_set_brate(lame.get(), kbps);
  lame_set_quality(lame.get(), 5);
  lame_set_bWriteVbrTag(lame.get(), 1);
  // The settings above take effect here, so they must all come first.
  if (lame_init_params(lame.get()) < 0) throw std::runtime_error("lame_init_params failed");

  std::string out;
  const size_t chunk = 8192;
  // Room for LAME's worst case, a quarter more bytes than samples plus 7200: 17,440 for a full
  // chunk.
  std::vector<unsigned char> buffer(chunk * 5 / 4 + 7200);
  for (size_t pos = 0; pos < pcm.Frames(); pos += chunk) {
    const int n = static_cast<int>(std::min(chunk, pcm.Frames() - pos));
    const int written =
        lame_encode_buffer_ieee_float(lame.get(), pcm.left.data() + pos, pcm.right.data() + pos, n,
                                      buffer.data(), static_cast<int>(buffer.size()));
    if (written < 0) throw std::runtime_error("lame_encode_buffer failed");
    out.append(reinterpret_cast<const char*>(buffer.data()), written);
  }
  // LAME holds back its last samples; without the flush the end would be missing.
  const int tail = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (tail < 0) throw std::runtime_error("lame_encode_flush failed");
  out.append(reinterpret_cast<const char*>(buffer.data()), tail);

  // The first frame was written as a blank placeholder of the tag's size.
  std::vector<unsigned char> tag(8192);
  // Read after the flush, when the totals are known. It overwrites bytes in place, so the length
  // stays the same.
  const size_t tagSize = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
  if (tagSize > 0 && tagSize <= out.size()) std::memcpy(out.data(), tag.data(), tagSize);
  return out;
}

StereoBuffer Mp3Encoder::Excerpt(const StereoBuffer& pcm, size_t from, size_t count) {
  // Clamped first, so the subtraction below can't wrap; a start past the end gives an empty
  // excerpt.
  from = std::min(from, pcm.Frames());
  count = std::min(count, pcm.Frames() - from);
  StereoBuffer part(count, pcm.sampleRate);
  const size_t fadeIn = static_cast<size_t>(0.3 * pcm.sampleRate);
  const size_t fadeOut = static_cast<size_t>(2.0 * pcm.sampleRate);
  for (size_t i = 0; i < count; ++i) {
    float g = 1.0f;
    if (i < fadeIn) g = static_cast<float>(i) / fadeIn;
    // Written as a sum because count - fadeOut would wrap for excerpts under two seconds. There
    // both fades overlap and the lower gain wins.
    if (i + fadeOut > count) g = std::min(g, static_cast<float>(count - i) / fadeOut);
    part.left[i] = pcm.left[from + i] * g;
    part.right[i] = pcm.right[from + i] * g;
  }
  return part;
}

}  // namespace contentbuild
