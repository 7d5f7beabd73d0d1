/*
 * Holds two channels of float samples, created silent and equally long; Frames() relies on that
 * equal length.
 */
#pragma once
#include <cstddef>
#include <vector>

namespace contentbuild {

struct StereoBuffer {
  int sampleRate = 44100;
  std::vector<float> left, right;

  explicit StereoBuffer(size_t frames = 0, int rate = 44100)
      : sampleRate(rate), left(frames), right(frames) {}
  size_t Frames() const { return left.size(); }
};

}  // namespace contentbuild
