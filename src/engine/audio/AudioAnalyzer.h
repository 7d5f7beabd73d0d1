#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "engine/audio/AudioDecoder.h"

namespace engine {

// Where something new starts in the sound, and how sharply.
struct AudioOnset {
  double seconds = 0;
  float strength = 0;  // peak of the onset detection function near the onset
};

// What the analysis of one track found: aubio's tempo and beats, its onsets, and a loudness curve.
struct AudioAnalysis {
  double seconds = 0;              // length of the track
  double tempoBpm = 0;             // aubio's estimate at the end of the track
  std::vector<double> beats;       // seconds
  std::vector<AudioOnset> onsets;  // in time order
  double hopSeconds = 0;           // time step of `energy`
  std::vector<float> energy;       // RMS of each hop
  std::vector<float> lowEnergy;    // RMS of each hop below about 150 Hz: kick drums and bass
};

// Tempo, beat and onset detection through aubio, on a mono signal.
class AudioAnalyzer {
 public:
  // Told the share done (0 to 1) now and then; returning false stops the analysis.
  using Progress = std::function<bool(float)>;

  // The channels averaged into one.
  static std::vector<float> Downmix(const DecodedAudio& audio);
  // Nothing when the input is empty, the rate unusable, aubio refuses, or `progress` said stop.
  static std::optional<AudioAnalysis> Analyze(const std::vector<float>& mono, int sampleRate,
                                              const Progress& progress = {});
};

}  // namespace engine
