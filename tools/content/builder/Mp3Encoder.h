#pragma once
#include <string>

#include "StereoBuffer.h"

namespace contentbuild {

// MP3 through LAME, in memory. The Info/LAME tag goes into the first frame so decoders can trim the
// encoder's delay and padding and give back exactly the samples that went in.
class Mp3Encoder {
 public:
  static std::string Encode(const StereoBuffer& pcm, int kbps);
  // Frames [from, from + count) with a short fade in and a longer fade out: the menu preview.
  static StereoBuffer Excerpt(const StereoBuffer& pcm, size_t from, size_t count);
};

}  // namespace contentbuild
