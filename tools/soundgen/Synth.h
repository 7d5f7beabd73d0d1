#pragma once
#include <cstdint>
#include <vector>

// A tiny deterministic synthesizer: mono float buffers at one rate, mixed by adding.
namespace soundgen {

constexpr int kRate = 44100;

using Buffer = std::vector<float>;

enum class Wave { Sine, Square, Triangle, Saw };

// Seeded so every build writes the same bytes.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  float Next();  // uniform in [-1, 1)

 private:
  uint32_t state_;
};

// A tone sweeping exponentially from `fromHz` to `toHz`, with an attack and an exponential decay.
struct Tone {
  Wave wave = Wave::Sine;
  double fromHz = 440.0;
  double toHz = 440.0;
  double seconds = 0.1;
  double gain = 0.5;
  double attack = 0.003;
  double decay = 8.0;  // 1/s; 0 holds the level to the end
};

Buffer Silence(double seconds);
Buffer Render(const Tone& tone);
// White noise through a one-pole low-pass at `cutoffHz`, decaying like a tone.
Buffer NoiseBurst(uint32_t seed, double seconds, double cutoffHz, double gain, double decay);
// Adds `source` into `target` starting at `atSeconds`, growing target as needed.
void MixInto(Buffer& target, const Buffer& source, double atSeconds);
// Short fades at both ends so nothing clicks.
void FadeEdges(Buffer& buffer, double seconds);
// Scales so the loudest sample sits at `peak`.
void Normalize(Buffer& buffer, double peak);
double NoteHz(int midiNote);

}  // namespace soundgen
