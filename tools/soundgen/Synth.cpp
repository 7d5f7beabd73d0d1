/*
 * Renders tones and filtered noise into sample buffers, then mixes, fades and scales them. Times
 * in seconds become sample counts in one place, so lengths and start offsets round the same way.
 * Mixing does not limit the sum, so samples may pass 1.0 until Normalize scales the finished
 * buffer.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Phase counts whole cycles, not radians, and just its fraction matters: 2.25 and 0.25 give the
// same sample.
double Oscillate(Wave wave, double phase) {
  const double p = phase - std::floor(phase);
  switch (wave) {
    case Wave::Sine:
      return std::sin(2.0 * kPi * p);
    case Wave::Square:
      return p < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle:
      // Starts at the top: p of 0 gives 1, 0.25 gives 0 and 0.5 gives -1.
      return 4.0 * std::fabs(p - 0.5) - 1.0;
    case Wave::Saw:
      return 2.0 * p - 1.0;
  }
  return 0.0;
}

size_t Frames(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }
}  // namespace

float Noise::Next() {
  // xorshift32: small, fast and identical everywhere.
  state_ ^= state_ << 13;
  // The three shifts must keep this order and these distances to give the same sequence. A zero
  // state would stay zero, hence the constructor's replacement of seed 0.
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(state_ / 2147483648.0 - 1.0);
}

Buffer Silence(double seconds) { return Buffer(Frames(seconds), 0.0f); }

Buffer Render(const Tone& tone) {
  Buffer out(Frames(tone.seconds));
  double phase = 0.0;
  const double ratio = tone.toHz / tone.fromHz;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double progress = t / tone.seconds;
    // Equal times cover equal musical intervals: from 400 to 1600 Hz the midpoint is 800, not
    // 1000. fromHz must not be zero.
    const double hz = tone.fromHz * std::pow(ratio, progress);
    // Adding up the phase sample by sample keeps the wave continuous while hz changes; multiplying
    // the current hz by t would distort a sweep.
    phase += hz / kRate;
    const double attack = tone.attack > 0.0 ? std::min(1.0, t / tone.attack) : 1.0;
    const double envelope = attack * std::exp(-tone.decay * t);
    out[i] = static_cast<float>(tone.gain * envelope * Oscillate(tone.wave, phase));
  }
  return out;
}

Buffer NoiseBurst(uint32_t seed, double seconds, double cutoffHz, double gain, double decay) {
  Noise noise(seed);
  Buffer out(Frames(seconds));
  // Share of the gap to the new sample that the filter closes each step: about 0.08 at 600 Hz and
  // 0.72 at 9000 Hz, so low cutoffs sound duller and quieter.
  const double alpha = 1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate);
  double low = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += alpha * (noise.Next() - low);
    out[i] = static_cast<float>(gain * std::exp(-decay * t) * low);
  }
  return out;
}

void MixInto(Buffer& target, const Buffer& source, double atSeconds) {
  const size_t start = Frames(atSeconds);
  if (target.size() < start + source.size()) target.resize(start + source.size(), 0.0f);
  for (size_t i = 0; i < source.size(); ++i) target[start + i] += source[i];
}

void FadeEdges(Buffer& buffer, double seconds) {
  // Capped at half the buffer so the two fades never overlap. At 0.002 seconds n is 88, and the
  // first and last samples become zero.
  const size_t n = std::min(Frames(seconds), buffer.size() / 2);
  for (size_t i = 0; i < n; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(n);
    buffer[i] *= g;
    buffer[buffer.size() - 1 - i] *= g;
  }
}

void Normalize(Buffer& buffer, double peak) {
  float loudest = 0.0f;
  for (float s : buffer) loudest = std::max(loudest, std::fabs(s));
  // Silence has no peak to scale from, and dividing by it would fail.
  if (loudest <= 0.0f) return;
  const float g = static_cast<float>(peak / loudest);
  for (float& s : buffer) s *= g;
}

// Note 69 is 440 Hz and 12 notes make an octave, so 57 is 220 Hz.
double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

}  // namespace soundgen
