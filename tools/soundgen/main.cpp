// Writes every built-in sound of the game as a 16-bit mono WAV: temposight_soundgen <folder>.
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Synth.h"

using namespace soundgen;

namespace {

// Starts note i at i times step; a length above step lets notes ring over each other. Four notes
// with step 0.08 and length 0.25 last 3 * 0.08 + 0.25 = 0.49 seconds.
Buffer Arpeggio(const std::vector<int>& notes, double step, double length, Wave wave, double gain,
                double decay) {
  Buffer out;
  for (size_t i = 0; i < notes.size(); ++i) {
    const double hz = NoteHz(notes[i]);
    // The braces fill Tone in its declared order: wave, start and end frequency, seconds, gain,
    // attack, decay. Equal frequencies give a steady pitch.
    MixInto(out, Render({wave, hz, hz, length, gain, 0.004, decay}), step * static_cast<double>(i));
  }
  return out;
}

// The upper partials are not whole multiples of hz, which gives the metallic sound, and they are
// quieter, shorter and fade faster than the base. Keep hz below about 4083, or the 5.4 partial
// passes half the sample rate and folds back as a wrong pitch.
Buffer Bell(double hz, double seconds, double gain) {
  Buffer out = Render({Wave::Sine, hz, hz, seconds, gain, 0.002, 6.0});
  MixInto(out, Render({Wave::Sine, hz * 2.76, hz * 2.76, seconds * 0.6, gain * 0.35, 0.002, 10.0}), 0.0);
  MixInto(out, Render({Wave::Sine, hz * 5.4, hz * 5.4, seconds * 0.3, gain * 0.15, 0.002, 16.0}), 0.0);
  return out;
}

Buffer Coin(double low, double high) {
  // Decay 0 holds the first note level for its 0.07 seconds, and the second starts just where it
  // ends, so the pair lasts 0.37 seconds.
  Buffer out = Render({Wave::Square, low, low, 0.07, 0.3, 0.002, 0.0});
  MixInto(out, Render({Wave::Square, high, high, 0.3, 0.3, 0.002, 9.0}), 0.07);
  return out;
}

Buffer Hit(uint32_t seed, double hz, double body, double cutoff) {
  Buffer out = NoiseBurst(seed, body, cutoff, 0.9, 30.0);
  // The tone drops from one and a half times hz to hz under the noise: 880 starts at 1320.
  MixInto(out, Render({Wave::Sine, hz * 1.5, hz, body, 0.6, 0.001, 18.0}), 0.0);
  return out;
}

Buffer Shot(uint32_t seed, double crackCutoff, double thumpHz, double seconds) {
  Buffer out = NoiseBurst(seed, seconds, crackCutoff, 1.0, 28.0);
  // The thump falls two octaves over the whole sound: 300 goes from 600 to 150 Hz.
  MixInto(out, Render({Wave::Sine, thumpHz * 2.0, thumpHz * 0.5, seconds, 0.8, 0.001, 20.0}), 0.0);
  return out;
}

// Four bars at 120 BPM; the last bar leads back into the first so the loop has no seam.
Buffer MenuMusic() {
  const double beat = 0.5;
  const int bars = 4;
  // 0.5 seconds times 16 beats is 8 seconds, or 352800 samples.
  Buffer out = Silence(beat * 4 * bars);
  // One chord per bar as MIDI notes: A minor, F, C and G. The bass takes the first note of each,
  // so the root must stay in front.
  const std::vector<std::vector<int>> chords = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  // One note per beat, read as bar * 4 + b, so it needs 16 entries for four bars; bar 2, beat 1
  // reads entry 9.
  const std::vector<int> melody = {76, 74, 72, 74, 76, 76, 76, 74, 74, 74, 76, 79, 76, 74, 72, 71};
  for (int bar = 0; bar < bars; ++bar) {
    const double barStart = bar * 4 * beat;
    const auto& chord = chords[static_cast<size_t>(bar)];
    const double bassHz = NoteHz(chord[0] - 12);
    for (int b = 0; b < 4; ++b) {
      const double t = barStart + b * beat;
      MixInto(out, Render({Wave::Triangle, bassHz, bassHz, beat * 0.9, 0.35, 0.005, 3.0}), t);
      // A short noise tick halfway between beats. The seed differs per beat, from 1000 to 1015, so
      // the ticks vary yet come out the same on every run.
      MixInto(out, NoiseBurst(1000 + static_cast<uint32_t>(bar * 4 + b), 0.05, 9000.0, 0.12, 60.0), t + beat * 0.5);
      for (int n : chord) {
        const double hz = NoteHz(n);
        MixInto(out, Render({Wave::Sine, hz, hz, beat * 0.95, 0.08, 0.01, 1.5}), t);
      }
      const int note = melody[static_cast<size_t>(bar * 4 + b)];
      MixInto(out, Render({Wave::Square, NoteHz(note), NoteHz(note), beat * 0.8, 0.07, 0.01, 4.0}), t);
    }
  }
  // Holds the loop to its exact length should a note be made to ring past the end. With the
  // present lengths the last one stops at 7.975 seconds.
  out.resize(static_cast<size_t>(beat * 4 * bars * kRate));
  Normalize(out, 0.6);
  return out;
}

using Recipe = std::function<Buffer()>;

// Pairs each output name with a function that renders it. The name becomes the file name, so
// renaming an entry renames its WAV. Functions instead of buffers mean a sound is rendered when
// main reaches it, not all at once.
std::vector<std::pair<std::string, Recipe>> Recipes() {
  return {
      {"mainBGM", MenuMusic},
      {"tap", [] { return Render({Wave::Sine, 1400, 900, 0.045, 0.7, 0.001, 60.0}); }},
      {"start", [] { return Arpeggio({60, 64, 67, 72}, 0.08, 0.25, Wave::Triangle, 0.5, 8.0); }},
      {"unlock_song",
       [] {
         Buffer b = Arpeggio({67, 71, 74, 79, 83, 86}, 0.06, 0.3, Wave::Sine, 0.4, 7.0);
         // Step 6 of 0.06 seconds: the bell enters where a seventh note would.
         MixInto(b, Bell(NoteHz(91), 0.6, 0.3), 0.36);
         return b;
       }},
      {"popIn", [] { return Render({Wave::Sine, 300, 900, 0.09, 0.6, 0.002, 12.0}); }},
      {"popOut", [] { return Render({Wave::Sine, 900, 300, 0.09, 0.6, 0.002, 12.0}); }},
      {"getStar",
       [] {
         Buffer b = Bell(1568, 0.45, 0.45);
         MixInto(b, Bell(2349, 0.35, 0.3), 0.05);
         return b;
       }},
      {"fullCombo",
       [] {
         Buffer b = Arpeggio({60, 64, 67, 72, 76, 79}, 0.09, 0.3, Wave::Square, 0.18, 6.0);
         // The last arpeggio note starts at 0.45, so the chord joins 0.1 seconds into it.
         for (int n : {72, 76, 79, 84}) MixInto(b, Render({Wave::Saw, NoteHz(n), NoteHz(n), 0.7, 0.1, 0.01, 3.0}), 0.55);
         return b;
       }},
      {"complete",
       [] {
         Buffer b = Arpeggio({67, 72, 76}, 0.12, 0.3, Wave::Triangle, 0.45, 6.0);
         // The chord falls on the slot a fourth note would take, 3 * 0.12.
         for (int n : {67, 72, 76, 79}) MixInto(b, Render({Wave::Sine, NoteHz(n), NoteHz(n), 0.6, 0.2, 0.01, 3.5}), 0.36);
         return b;
       }},
      {"error",
       [] {
         Buffer b = Render({Wave::Square, 150, 150, 0.12, 0.35, 0.002, 4.0});
         // The first buzz ends at 0.12, which leaves 0.04 seconds of silence before the lower one.
         MixInto(b, Render({Wave::Square, 120, 120, 0.18, 0.35, 0.002, 4.0}), 0.16);
         return b;
       }},
      {"getgold", [] { return Coin(988, 1319); }},
      {"getEnergy", [] { return Render({Wave::Triangle, 400, 1600, 0.3, 0.5, 0.01, 3.0}); }},
      {"star_01", [] { return Bell(NoteHz(84), 0.5, 0.5); }},
      {"star_02",
       [] {
         Buffer b = Bell(NoteHz(84), 0.4, 0.45);
         MixInto(b, Bell(NoteHz(88), 0.5, 0.45), 0.15);
         return b;
       }},
      {"star_03",
       [] {
         Buffer b = Bell(NoteHz(84), 0.4, 0.4);
         MixInto(b, Bell(NoteHz(88), 0.4, 0.4), 0.15);
         MixInto(b, Bell(NoteHz(91), 0.6, 0.45), 0.3);
         return b;
       }},
      {"passGold", [] { return Hit(11, 880, 0.12, 7000); }},
      {"passCool", [] { return Hit(12, 440, 0.12, 1500); }},
      {"star",
       [] {
         // Three rising tones start 0.04 seconds apart, each shorter than the one before, so they
         // end close together at 0.25, 0.24 and 0.23 seconds.
         Buffer b = Render({Wave::Sine, 2093, 2093, 0.25, 0.35, 0.002, 9.0});
         MixInto(b, Render({Wave::Sine, 2637, 2637, 0.2, 0.3, 0.002, 11.0}), 0.04);
         MixInto(b, Render({Wave::Sine, 3136, 3136, 0.15, 0.25, 0.002, 13.0}), 0.08);
         return b;
       }},
      {"passGold3", [] { return Hit(13, 660, 0.15, 5000); }},
      {"passGold4", [] { return Render({Wave::Square, 1100, 1000, 0.1, 0.35, 0.001, 25.0}); }},
      {"passGold4_2",
       [] {
         Buffer b = Render({Wave::Square, 1100, 1000, 0.1, 0.35, 0.001, 25.0});
         MixInto(b, Render({Wave::Triangle, 550, 520, 0.25, 0.45, 0.002, 8.0}), 0.06);
         return b;
       }},
      {"bomb",
       [] {
         Buffer b = NoiseBurst(21, 0.8, 600, 1.0, 5.0);
         MixInto(b, Render({Wave::Sine, 120, 40, 0.6, 0.9, 0.001, 5.0}), 0.0);
         return b;
       }},
      {"miss", [] { return Render({Wave::Triangle, 400, 150, 0.25, 0.5, 0.005, 5.0}); }},
      {"btn1", [] { return Shot(31, 9000, 300, 0.08); }},
      {"btn2", [] { return Shot(32, 4000, 200, 0.12); }},
      {"btn3", [] { return Shot(33, 1800, 110, 0.16); }},
      {"pay",
       [] {
         Buffer b = Coin(1319, 1760);
         MixInto(b, Coin(1568, 2093), 0.1);
         MixInto(b, NoiseBurst(41, 0.15, 10000, 0.25, 20.0), 0.0);
         return b;
       }},
      {"brokeCoin",
       [] {
         // The second pitch is below the first here, so the coin falls instead of rising.
         Buffer b = Coin(1319, 1175);
         MixInto(b, NoiseBurst(42, 0.12, 8000, 0.6, 25.0), 0.05);
         return b;
       }},
      {"fever",
       [] {
         Buffer b = Render({Wave::Saw, 220, 880, 0.5, 0.25, 0.01, 0.5});
         // The chord enters 0.05 seconds before the sweep ends, so no gap is heard.
         for (int n : {69, 73, 76, 81}) MixInto(b, Render({Wave::Square, NoteHz(n), NoteHz(n), 0.5, 0.1, 0.01, 3.0}), 0.45);
         return b;
       }},
  };
}

// Takes the buffer by value so that fading and scaling work on its own copy. Every sound with any
// signal gets the same peak, so gains in a recipe set the balance within a sound, not its loudness
// against others.
bool WriteWav(const std::filesystem::path& path, Buffer buffer) {
  FadeEdges(buffer, 0.002);
  // Scaling comes after the fade, which may have lowered the loudest sample. A peak of 0.85 stays
  // below full scale, so the 16-bit conversion does not clip.
  Normalize(buffer, 0.85);
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    // No handle exists after a failed open, so the null argument asks libsndfile for the error of
    // that open.
    std::fprintf(stderr, "soundgen: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  const auto frames = static_cast<sf_count_t>(buffer.size());
  // With one channel a frame is one sample, so the buffer size is the frame count; a short write
  // counts as failure.
  const bool ok = sf_writef_float(file, buffer.data(), frames) == frames;
  sf_close(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: temposight_soundgen <output folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // A failure is not reported here; if the folder is missing, each file fails to open and prints
  // its own message.
  std::filesystem::create_directories(dir, ec);
  int failures = 0;
  for (const auto& [name, recipe] : Recipes()) {
    // One failed file does not stop the rest. The exit code is 1 if at least one failed, and 2 is
    // kept for wrong usage.
    if (!WriteWav(dir / (name + ".wav"), recipe())) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
