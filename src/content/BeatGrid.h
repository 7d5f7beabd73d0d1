#pragma once
#include <vector>

#include "engine/audio/AudioAnalyzer.h"

// A steady tempo fitted to a track: one beat every `period` seconds from `origin`, with the bar's
// first beat among every four. Music made with a fixed tempo keeps to such a grid for the whole
// track, so the fit is done once over every onset rather than beat by beat.
class BeatGrid {
 public:
  // Fitted to the analysis: the tempo from aubio's beats (or `bpmHint` when above zero), refined
  // against every onset, with aubio's octave errors caught. Nothing usable gives a grid of period 0.
  static BeatGrid Fit(const engine::AudioAnalysis& analysis, double bpmHint = 0);

  double period = 0;  // seconds per beat
  double origin = 0;  // seconds of one beat, within the first period
  int barPhase = 0;   // beats from `origin` to the first bar's first beat, 0 to 3

  bool Valid() const { return period > 0; }
  double Bpm() const { return period > 0 ? 60.0 / period : 0; }
  // Seconds of beat `beat` (fractions allowed); beat 0 is the origin.
  double TimeOf(double beat) const { return origin + beat * period; }
  // Beats from the origin, as a fraction.
  double BeatOf(double seconds) const { return (seconds - origin) / period; }
  // Whether a whole beat starts a bar.
  bool IsDownbeat(long beat) const { return ((beat - barPhase) % 4 + 4) % 4 == 0; }

 private:
  static double MedianBeatPeriod(const std::vector<double>& beats);
  // How well the onsets line up on beats of the period: the length of their strength-weighted mean
  // phase vector, 0 to 1. `phase` receives the mean phase in seconds.
  static double Coherence(const std::vector<engine::AudioOnset>& onsets, double period, double* phase);
  static double GridFit(const std::vector<engine::AudioOnset>& onsets, double period);
  static double LowRise(const engine::AudioAnalysis& analysis, double seconds);
  static void PlaceDownbeat(const engine::AudioAnalysis& analysis, BeatGrid& grid);
  static double RefinePeriod(const std::vector<engine::AudioOnset>& onsets, double period, double span);
};
