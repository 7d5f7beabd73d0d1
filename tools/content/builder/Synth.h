#pragma once
#include "SongScore.h"
#include "StereoBuffer.h"

namespace contentbuild {

// Plays a composed song: band-limited oscillators, ADSR envelopes and state-variable filters for
// the pitched parts, synthesized drums, echoes on the lead and arpeggios, a small reverb, side-chain
// ducking in the drops, and a soft limiter on the mix. Same score in, same samples out.
class Synth {
 public:
  static constexpr int kSampleRate = 44100;
  static StereoBuffer Render(const SongScore& score);
};

}  // namespace contentbuild
