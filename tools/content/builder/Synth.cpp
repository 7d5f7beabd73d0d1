/*
 * Renders a composed score to a stereo mix without samples: drums and effects come from noise and
 * sine sweeps, pitched parts from small oscillator voices. Synth::Render walks the events once and
 * adds each to the bus of its instrument group, then applies echo, sends part of the buses through
 * a reverb, mixes, limits and fades. Loud kicks also write a gain curve that lowers bass and pads
 * in the mix. Randomness comes from seeds made of song id and event index, so a score sounds the
 * same on each render. The render helpers add to a bus and do not clear it, so notes can overlap.
 */
#include "Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace contentbuild {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kRate = static_cast<float>(Synth::kSampleRate);

// Equal temperament around note 69 = 440 Hz; twelve notes lower, 57 gives 220 Hz.
float MidiToHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

// Linear congruential noise: cheap, and the same for every run with the same seed.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  // The top 24 bits of the state are scaled to -1 up to, but not including, 1. A float holds 24
  // bits exactly, so no value rounds up to 1. The unsigned overflow in the step is intended.
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }

 private:
  uint32_t state_;
};

// Topology-preserving state-variable filter: stays stable while the cutoff sweeps.
class Svf {
 public:
  struct Out {
    float low, band, high;
  };
  // Call this before the first Process. It changes only the coefficients and leaves the filter's
  // memory alone, so the cutoff can move during a note. q must not be 0.
  void Set(float cutoff, float q) {
    // The tangent below grows without limit towards half the sample rate, so the cutoff stops
    // short of it.
    cutoff = std::clamp(cutoff, 20.0f, 0.45f * kRate);
    g_ = std::tan(static_cast<float>(M_PI) * cutoff / kRate);
    k_ = 1.0f / q;
    a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
  }
  // Advances the filter by one sample and gives three outputs at once; the high output is what
  // remains of the input after low and damped band are taken away. Call it once per sample,
  // because it updates both memories.
  Out Process(float v0) {
    const float v3 = v0 - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return {v2, v1, v0 - k_ * v1 - v2};
  }

 private:
  float g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

// Smooths the jump of a saw or square to reduce aliasing. t is the phase from 0 to 1 and dt its
// step per sample. The correction rises from 0 to 1 just before the wrap and goes from -1 back to
// 0 just after it, so a saw meets at 0 from both sides instead of leaping from 1 to -1.
float PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}

enum class Wave { Sine, Saw, Square, Triangle, Fm, Pluck };

// Times are in seconds, cutoffs in Hz, and sustain is a fraction of the peak. The filter opens at
// cutoff + envCutoff and falls back towards cutoff. The presets below override only some fields
// and leave the rest at these defaults.
struct Instrument {
  Wave wave = Wave::Saw;
  int unison = 1;
  float detuneCents = 0;
  float attack = 0.005f, decay = 0.2f, sustain = 0.7f, release = 0.15f;
  float cutoff = 4000, envCutoff = 0, q = 0.8f;
  float gain = 1;
  float fmRatio = 2, fmIndex = 0;
  float vibrato = 0;
  float spread = 0;  // stereo width of the unison voices
};

// Names not listed here fall back to a saw without an error.
Wave WaveFromName(const std::string& name) {
  if (name == "sine") return Wave::Sine;
  if (name == "square") return Wave::Square;
  if (name == "triangle") return Wave::Triangle;
  if (name == "fm") return Wave::Fm;
  if (name == "pluck") return Wave::Pluck;
  return Wave::Saw;
}

Instrument LeadInstrument(const std::string& name) {
  Instrument in;
  in.wave = WaveFromName(name);
  // Two voices sit at -9 and +9 cents for the waves rich in overtones; the others play as a single
  // voice.
  in.unison = in.wave == Wave::Saw || in.wave == Wave::Square ? 2 : 1;
  in.detuneCents = 9;
  in.attack = 0.01f;
  in.decay = 0.25f;
  in.sustain = 0.6f;
  in.release = 0.12f;
  in.cutoff = 2600;
  in.envCutoff = 3000;
  in.q = 1.1f;
  in.vibrato = 0.004f;
  in.fmRatio = 2;
  in.fmIndex = 1.8f;
  in.spread = 0.3f;
  in.gain = in.wave == Wave::Triangle || in.wave == Wave::Sine ? 1.3f : 0.8f;
  return in;
}

// One voice keeps the bass in the centre. The filter starts at 1220 Hz and settles towards 320,
// which gives the note a short bite.
Instrument BassInstrument(const std::string& name) {
  Instrument in;
  in.wave = WaveFromName(name);
  in.attack = 0.004f;
  in.decay = 0.18f;
  in.sustain = 0.65f;
  in.release = 0.06f;
  in.cutoff = 320;
  in.envCutoff = 900;
  in.q = 1.3f;
  in.fmRatio = 1;
  in.fmIndex = 1.2f;
  in.gain = in.wave == Wave::Sine ? 1.4f : 0.9f;
  return in;
}

// Three voices at -14, 0 and +14 cents, panned apart, with a slow attack and release for held
// chords.
Instrument PadInstrument(const std::string& name) {
  Instrument in;
  in.wave = WaveFromName(name);
  in.unison = 3;
  in.detuneCents = 14;
  in.attack = 0.25f;
  in.decay = 0.6f;
  in.sustain = 0.8f;
  in.release = 0.6f;
  in.cutoff = 1400;
  in.envCutoff = 400;
  in.q = 0.7f;
  in.spread = 0.8f;
  in.gain = 0.35f;
  return in;
}

// Takes the pad's wave, unison and gain but opens within 5 ms, for chords too short for the pad's
// 0.25 s attack.
Instrument StabInstrument(const std::string& name) {
  Instrument in = PadInstrument(name);
  in.attack = 0.005f;
  in.decay = 0.15f;
  in.sustain = 0.5f;
  in.release = 0.1f;
  in.cutoff = 1800;
  in.envCutoff = 2500;
  return in;
}

Instrument ArpInstrument(const std::string& name) {
  Instrument in;
  in.wave = WaveFromName(name);
  in.attack = 0.002f;
  in.decay = 0.12f;
  in.sustain = 0.25f;
  in.release = 0.08f;
  in.cutoff = 3500;
  in.envCutoff = 2500;
  in.q = 0.9f;
  in.fmRatio = 3.5f;
  in.fmIndex = 2.2f;
  in.spread = 0.5f;
  in.gain = 0.7f;
  return in;
}

// Level at t seconds for a note held for `held` seconds. The release starts from the level reached
// at that moment, so short notes do not jump. With the lead's values and a hold of 0.135 s, the
// decay has reached 0.8; halfway through the 0.12 s release the level is 0.4. The release time
// must be above 0.
float Envelope(const Instrument& in, float t, float held) {
  auto sustainedLevel = [&](float time) {
    if (time < in.attack) return time / in.attack;
    if (time < in.attack + in.decay) return 1.0f - (1.0f - in.sustain) * (time - in.attack) / in.decay;
    return in.sustain;
  };
  if (t < held) return sustainedLevel(t);
  const float atOff = sustainedLevel(held);
  const float r = (t - held) / in.release;
  return r >= 1.0f ? 0.0f : atOff * (1.0f - r);
}

// One pitched note into a stereo bus.
void RenderTone(StereoBuffer& bus, double startSeconds, float held, float hz, float velocity,
                const Instrument& in, float pan, uint32_t seed) {
  const size_t start = static_cast<size_t>(startSeconds * kRate);
  const size_t frames = static_cast<size_t>((held + in.release) * kRate);
  if (start >= bus.Frames()) return;
  // The release may run past the end of the song, so it is cut at the end of the bus.
  const size_t end = std::min(bus.Frames(), start + frames);
  Noise noise(seed);
  Svf filter;

  std::vector<float> pluckLine;
  size_t pluckPos = 0;
  if (in.wave == Wave::Pluck) {
    // The plucked string is a loop of noise about one period long; at least two samples are needed
    // to average neighbours.
    pluckLine.resize(std::max<size_t>(2, static_cast<size_t>(kRate / hz)));
    for (auto& s : pluckLine) s = noise.Next();
  }

  const int voices = std::max(1, in.unison);
  std::vector<double> phase(voices), detune(voices), modPhase(voices, 0.0);
  std::vector<float> voicePan(voices);
  for (int v = 0; v < voices; ++v) {
    phase[v] = (noise.Next() + 1.0f) * 0.5f;
    // Spreads the voices evenly from -1 to 1: three voices get -1, 0 and 1. A single voice takes
    // 0, which also avoids dividing by zero.
    const float spreadPos = voices == 1 ? 0.0f : (2.0f * v / (voices - 1) - 1.0f);
    detune[v] = std::pow(2.0, spreadPos * in.detuneCents / 1200.0);
    voicePan[v] = std::clamp(pan + spreadPos * in.spread, -1.0f, 1.0f);
  }

  for (size_t i = start; i < end; ++i) {
    const float t = static_cast<float>(i - start) / kRate;
    // Recomputing the filter on every 32nd sample saves most of the tangent and exponential work.
    // The first sample is included, so the filter is set before use.
    if (((i - start) & 31) == 0) filter.Set(in.cutoff + in.envCutoff * std::exp(-t * 5.0f), in.q);
    const float env = Envelope(in, t, held) * velocity * in.gain;
    // The level is also 0 on the first sample of the attack, hence the check that the hold is
    // over.
    if (env <= 0.0f && t > held) break;
    // A 5.5 Hz vibrato that fades in over 0.3 s; a depth of 0.004 is about 7 cents either way.
    const float vib =
        1.0f + in.vibrato * std::sin(static_cast<float>(kTwoPi) * 5.5f * t) * std::min(1.0f, t / 0.3f);
    float left = 0, right = 0;
    for (int v = 0; v < voices; ++v) {
      const double dt = hz * vib * detune[v] / kRate;
      double& p = phase[v];
      float s = 0;
      switch (in.wave) {
        case Wave::Sine:
          s = static_cast<float>(std::sin(kTwoPi * p));
          break;
        case Wave::Saw:
          s = static_cast<float>(2.0 * p - 1.0) - PolyBlep(p, dt);
          break;
        case Wave::Square: {
          s = p < 0.5 ? 1.0f : -1.0f;
          // The square jumps twice per cycle: up at phase 0, where the correction is added, and
          // down at 0.5, where it is subtracted with the phase shifted by half.
          s += PolyBlep(p, dt);
          s -= PolyBlep(std::fmod(p + 0.5, 1.0), dt);
          s *= 0.7f;
          break;
        }
        case Wave::Triangle:
          s = static_cast<float>(4.0 * std::abs(p - 0.5) - 1.0);
          break;
        case Wave::Fm: {
          modPhase[v] += dt * in.fmRatio;
          modPhase[v] -= std::floor(modPhase[v]);
          // The modulation falls to 30 percent of its start, so a note begins bright and mellows:
          // an index of 1.8 sinks towards 0.54.
          const float index = in.fmIndex * (0.3f + 0.7f * std::exp(-t * 4.0f));
          s = static_cast<float>(std::sin(kTwoPi * p + index * std::sin(kTwoPi * modPhase[v])));
          break;
        }
        case Wave::Pluck: {
          const size_t next = (pluckPos + 1) % pluckLine.size();
          s = pluckLine[pluckPos];
          // Averaging neighbours dulls the loop on each pass and the factor 0.996 lets it fade, as
          // in a plucked string.
          pluckLine[pluckPos] = 0.996f * 0.5f * (pluckLine[pluckPos] + pluckLine[next]);
          pluckPos = next;
          break;
        }
      }
      p += dt;
      p -= std::floor(p);
      const float filtered = s;
      left += filtered * (1.0f - voicePan[v]) * 0.5f;
      right += filtered * (1.0f + voicePan[v]) * 0.5f;
    }
    // One filter per note: the unison voices share it, panned before so only the mono sum is
    // filtered; the stereo difference passes as it is, which keeps the width.
    const float mid = (left + right) * 0.5f;
    const float side = (right - left) * 0.5f;
    const float low = filter.Process(mid).low;
    // Dividing by the number of voices keeps unison sounds from growing louder than single ones.
    bus.left[i] += (low - side * 0.6f) * env / voices;
    bus.right[i] += (low + side * 0.6f) * env / voices;
  }
}

// Linear pan: -1 is left only, 1 is right only, and the centre puts half on each side. The caller
// checks that i lies inside the bus.
void AddStereo(StereoBuffer& bus, size_t i, float s, float pan) {
  bus.left[i] += s * (1.0f - pan) * 0.5f;
  bus.right[i] += s * (1.0f + pan) * 0.5f;
}

// The pitch falls from 171 Hz towards 46 Hz. Adding up the phase step by step keeps the sine
// continuous during the fall; a short noise burst makes the click, and tanh rounds off the peaks.
void RenderKick(StereoBuffer& bus, size_t start, float velocity, uint32_t seed) {
  Noise noise(seed);
  double phase = 0;
  const size_t frames = static_cast<size_t>(0.5f * kRate);
  for (size_t j = 0; j < frames && start + j < bus.Frames(); ++j) {
    const float t = j / kRate;
    const float hz = 46.0f + 125.0f * std::exp(-t * 28.0f);
    phase += hz / kRate;
    float s = static_cast<float>(std::sin(kTwoPi * phase)) * std::exp(-t * 5.5f);
    s += noise.Next() * std::exp(-t * 350.0f) * 0.25f;
    AddStereo(bus, start + j, std::tanh(1.6f * s) * velocity, 0.0f);
  }
}

void RenderSnare(StereoBuffer& bus, size_t start, float velocity, uint32_t seed) {
  Noise noise(seed);
  Svf hp;
  hp.Set(1800, 0.7f);
  const size_t frames = static_cast<size_t>(0.3f * kRate);
  for (size_t j = 0; j < frames && start + j < bus.Frames(); ++j) {
    const float t = j / kRate;
    // The 185 Hz body dies away faster than the noise, so the rattle remains at the end.
    const float tone = std::sin(static_cast<float>(kTwoPi) * 185.0f * t) * std::exp(-t * 25.0f) * 0.55f;
    const float rattle = hp.Process(noise.Next()).high * std::exp(-t * 16.0f) * 0.8f;
    AddStereo(bus, start + j, (tone + rattle) * velocity * 0.8f, -0.1f);
  }
}

void RenderClap(StereoBuffer& bus, size_t start, float velocity, uint32_t seed) {
  Noise noise(seed);
  Svf bp;
  bp.Set(1300, 1.2f);
  const size_t frames = static_cast<size_t>(0.35f * kRate);
  for (size_t j = 0; j < frames && start + j < bus.Frames(); ++j) {
    const float t = j / kRate;
    float env = 0;
    // Three bursts 11 ms apart imitate several hands. Earlier bursts still ring: at 11 ms the sum
    // is 1 + 0.14. A slower tail follows from the third burst on.
    for (float offset : {0.0f, 0.011f, 0.022f})
      if (t >= offset) env += std::exp(-(t - offset) * 180.0f);
    if (t >= 0.022f) env += 0.7f * std::exp(-(t - 0.022f) * 13.0f);
    AddStereo(bus, start + j, bp.Process(noise.Next()).band * env * velocity * 1.4f, 0.1f);
  }
}

// decay is a rate per second, not a duration. The closed hat's 55 over 0.09 s falls to under one
// percent before the cut.
void RenderHat(StereoBuffer& bus, size_t start, float velocity, float decay, float seconds, uint32_t seed) {
  Noise noise(seed);
  Svf hp;
  hp.Set(7500, 0.8f);
  const size_t frames = static_cast<size_t>(seconds * kRate);
  for (size_t j = 0; j < frames && start + j < bus.Frames(); ++j) {
    const float t = j / kRate;
    AddStereo(bus, start + j, hp.Process(noise.Next()).high * std::exp(-t * decay) * velocity * 0.45f, 0.3f);
  }
}

void RenderCrash(StereoBuffer& bus, size_t start, float velocity, float seconds, uint32_t seed) {
  // Separate noise and filters on each side make the crash wide; a shared source would place it in
  // the centre.
  Noise noiseL(seed), noiseR(seed + 7);
  Svf hpL, hpR;
  hpL.Set(4200, 0.7f);
  hpR.Set(4200, 0.7f);
  // Longer crashes are cut at 2.5 s, when the decay has brought them down to about one percent.
  const size_t frames = static_cast<size_t>(std::min(seconds, 2.5f) * kRate);
  for (size_t j = 0; j < frames && start + j < bus.Frames(); ++j) {
    const float t = j / kRate;
    const float env = std::exp(-t * 1.8f) * velocity * 0.35f;
    bus.left[start + j] += hpL.Process(noiseL.Next()).high * env;
    bus.right[start + j] += hpR.Process(noiseR.Next()).high * env;
  }
}

void RenderRiser(StereoBuffer& bus, size_t start, float velocity, float seconds, uint32_t seed) {
  Noise noise(seed);
  Svf bp;
  const size_t frames = static_cast<size_t>(seconds * kRate);
  for (size_t j = 0; j < frames && start + j < bus.Frames(); ++j) {
    const float x = static_cast<float>(j) / frames;
    // The band climbs by equal ratios, from 400 Hz through about 1700 at the midpoint to nearly
    // 7200 at the end, while the loudness grows with x squared.
    if ((j & 31) == 0) bp.Set(400.0f * std::pow(18.0f, x), 2.0f);
    const float s = bp.Process(noise.Next()).band * x * x * velocity * 0.9f;
    AddStereo(bus, start + j, s, std::sin(x * 12.0f) * 0.5f);
  }
}

// Ping-pong echo, dotted eighth long, on the lead's bus.
void ApplyEcho(StereoBuffer& bus, double delaySeconds, float feedback, float wet) {
  const size_t d = static_cast<size_t>(delaySeconds * kRate);
  const size_t n = bus.Frames();
  // The echoes are built in their own buffers, so the loop reads the dry bus throughout and adds
  // the result only afterwards.
  std::vector<float> echoL(n, 0.0f), echoR(n, 0.0f);
  for (size_t i = d; i < n; ++i) {
    const float in = 0.5f * (bus.left[i - d] + bus.right[i - d]);
    // The input enters on the left only and each side feeds the other. With feedback 0.35 and wet
    // 0.28, the repeats come at 0.28 left, 0.098 right and 0.034 left.
    echoL[i] = in + feedback * echoR[i - d];
    echoR[i] = feedback * echoL[i - d];
  }
  for (size_t i = 0; i < n; ++i) {
    bus.left[i] += wet * echoL[i];
    bus.right[i] += wet * echoR[i];
  }
}

// A small room: four damped combs in parallel and two all-passes in series per side (the right
// side's delays a little longer, for width). Fed from a send mix; returns only the wet signal.
StereoBuffer Reverb(const StereoBuffer& send) {
  static constexpr std::array<int, 4> combDelays = {1116, 1188, 1277, 1356};
  static constexpr std::array<int, 2> allpassDelays = {556, 441};
  constexpr int spread = 23;
  constexpr float feedback = 0.78f, damping = 0.3f, allpassGain = 0.5f;
  StereoBuffer wet(send.Frames(), send.sampleRate);
  for (int side = 0; side < 2; ++side) {
    const std::vector<float>& in = side == 0 ? send.left : send.right;
    std::vector<float>& out = side == 0 ? wet.left : wet.right;
    for (int delay : combDelays) {
      const size_t d = static_cast<size_t>(delay + side * spread);
      std::vector<float> line(d, 0.0f);
      float low = 0.0f;
      for (size_t i = 0, pos = 0; i < in.size(); ++i, pos = (pos + 1) % d) {
        const float y = line[pos];
        // Highs lose a little on each trip round the comb, as they would on soft walls. The
        // feedback stays below 1, so the tail dies out.
        low = y * (1.0f - damping) + low * damping;
        line[pos] = in[i] + low * feedback;
        out[i] += y * 0.25f;
      }
    }
    for (int delay : allpassDelays) {
      const size_t d = static_cast<size_t>(delay + side * spread);
      std::vector<float> line(d, 0.0f);
      // Works in place: the second all-pass takes the output of the first, so these two cannot run
      // side by side like the combs.
      for (size_t i = 0, pos = 0; i < out.size(); ++i, pos = (pos + 1) % d) {
        const float buffered = line[pos];
        const float x = out[i];
        line[pos] = x + buffered * allpassGain;
        out[i] = buffered - x;
      }
    }
  }
  return wet;
}

// The index is part of the seed, so inserting an event changes the noise and start phases of the
// events after it.
uint32_t EventSeed(const SongScore& score, size_t index) {
  return static_cast<uint32_t>(score.style.id * 100003u + index * 7919u);
}

}  // namespace

StereoBuffer Synth::Render(const SongScore& score) {
  const size_t frames = static_cast<size_t>(score.LengthSeconds() * kRate);
  // One bus per group, because echo, ducking and reverb send differ between them.
  StereoBuffer drums(frames), bass(frames), pads(frames), lead(frames), arp(frames), fx(frames);
  const auto& style = score.style;
  const Instrument leadIn = LeadInstrument(style.lead);
  const Instrument bassIn = BassInstrument(style.bass);
  const Instrument padIn = PadInstrument(style.pad);
  const Instrument stabIn = StabInstrument(style.pad);
  const Instrument arpIn = ArpInstrument(style.arp);
  const double spb = score.SecondsPerBeat();
  // Gain for bass and pads, 1 meaning untouched. A kick of velocity 0.8 or more lowers it to 0.4;
  // after 0.1 s it is back at 0.8. Where two kicks overlap, the lower gain is kept.
  std::vector<float> duck(frames, 1.0f);

  for (size_t k = 0; k < score.events.size(); ++k) {
    const MusicEvent& e = score.events[k];
    const double startSeconds = score.BeatToSeconds(e.beat);
    const size_t start = static_cast<size_t>(startSeconds * kRate);
    const float held = static_cast<float>(e.length * spb);
    const uint32_t seed = EventSeed(score, k);
    switch (e.part) {
      case Part::Kick: {
        RenderKick(drums, start, e.velocity, seed);
        if (e.velocity >= 0.8f) {
          // The pads and bass make room for a loud kick.
          for (size_t j = 0; j < static_cast<size_t>(0.3 * kRate) && start + j < frames; ++j)
            duck[start + j] =
                std::min(duck[start + j], 1.0f - 0.6f * std::exp(-static_cast<float>(j) / kRate * 11.0f));
        }
        break;
      }
      case Part::Snare:
        RenderSnare(drums, start, e.velocity, seed);
        break;
      case Part::Clap:
        RenderClap(drums, start, e.velocity, seed);
        break;
      case Part::HatClosed:
        RenderHat(drums, start, e.velocity, 55.0f, 0.09f, seed);
        break;
      case Part::HatOpen:
        RenderHat(drums, start, e.velocity, 7.0f, 0.35f, seed);
        break;
      case Part::Crash:
        RenderCrash(fx, start, e.velocity, held, seed);
        break;
      case Part::Riser:
        RenderRiser(fx, start, e.velocity, held, seed);
        break;
      case Part::Bass:
        RenderTone(bass, startSeconds, held, MidiToHz(e.pitch), e.velocity, bassIn, 0.0f, seed);
        break;
      case Part::Chord: {
        // Chords of a beat or more use the slow pad, shorter ones the stab.
        const Instrument& in = e.length >= 1.0 ? padIn : stabIn;
        for (size_t p = 0; p < e.chordPitches.size(); ++p)
          RenderTone(pads, startSeconds, held, MidiToHz(e.chordPitches[p]), e.velocity, in,
                     (static_cast<float>(p) - 1.0f) * 0.25f, seed + static_cast<uint32_t>(p));
        break;
      }
      case Part::Lead:
        RenderTone(lead, startSeconds, held, MidiToHz(e.pitch), e.velocity, leadIn, 0.0f, seed);
        break;
      case Part::Arp:
        // Arpeggio notes alternate sides by their index in the whole event list; fast runs stay in
        // the centre.
        RenderTone(arp, startSeconds, held, MidiToHz(e.pitch), e.velocity, arpIn,
                   e.run ? 0.0f : ((k % 2) ? 0.35f : -0.35f), seed);
        break;
    }
  }

  // Delays follow the tempo: at 120 bpm the lead repeats after 0.375 s and the arpeggio after 0.25
  // s.
  ApplyEcho(lead, spb * 0.75, 0.35f, 0.28f);
  ApplyEcho(arp, spb * 0.5, 0.3f, 0.2f);
  StereoBuffer send(frames);
  for (size_t i = 0; i < frames; ++i) {
    // Taken after the echoes, so their repeats reach the room too, and before ducking. Bass and
    // effects stay dry.
    send.left[i] = 0.3f * pads.left[i] + 0.2f * lead.left[i] + 0.25f * arp.left[i] + 0.1f * drums.left[i];
    send.right[i] =
        0.3f * pads.right[i] + 0.2f * lead.right[i] + 0.25f * arp.right[i] + 0.1f * drums.right[i];
  }
  const StereoBuffer room = Reverb(send);

  StereoBuffer mix(frames, kSampleRate);
  // Starting just above 0 avoids a division by zero when the song is silent.
  float peak = 1e-6f;
  for (size_t i = 0; i < frames; ++i) {
    const float d = duck[i];
    mix.left[i] = 0.9f * drums.left[i] + 0.75f * d * bass.left[i] + 0.55f * d * pads.left[i] +
                  0.5f * lead.left[i] + 0.4f * arp.left[i] + 0.35f * fx.left[i] + 0.35f * room.left[i];
    mix.right[i] = 0.9f * drums.right[i] + 0.75f * d * bass.right[i] + 0.55f * d * pads.right[i] +
                   0.5f * lead.right[i] + 0.4f * arp.right[i] + 0.35f * fx.right[i] + 0.35f * room.right[i];
    peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
  }
  // Normalise, then a gentle tanh limiter keeps the peaks round and below full scale.
  const float drive = 1.4f;
  const float norm = 1.0f / peak;
  // Makes the loudest sample come out at 0.89, since tanh(1.4) cancels. Quieter ones gain: half
  // the peak comes out near 0.61.
  const float outGain = 0.89f / std::tanh(drive);
  for (size_t i = 0; i < frames; ++i) {
    mix.left[i] = std::tanh(drive * mix.left[i] * norm) * outGain;
    mix.right[i] = std::tanh(drive * mix.right[i] * norm) * outGain;
  }
  // Fade the last half second so every song ends in silence.
  const size_t fade = static_cast<size_t>(0.5 * kRate);
  // Runs backwards from the last sample, which gets gain 0; a mix shorter than the fade is handled
  // by the second condition.
  for (size_t j = 0; j < fade && j < frames; ++j) {
    const float g = static_cast<float>(j) / fade;
    mix.left[frames - 1 - j] *= g;
    mix.right[frames - 1 - j] *= g;
  }
  return mix;
}

}  // namespace contentbuild
