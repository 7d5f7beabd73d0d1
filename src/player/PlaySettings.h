#pragma once
#include <array>
#include <optional>
#include <string>

// The settings that change how a run is judged or shown: the audio offset (per output device),
// the visual offset and reduced flashes. Kept in one place so that a recorded run can store them
// and a replay can play with them again.
class PlaySettings {
 public:
  PlaySettings() = delete;

  static constexpr int kMinOffsetMs = -200;
  static constexpr int kMaxOffsetMs = 200;
  // Brightness kept of a flash or mask with reduced flashes on.
  static constexpr float kReducedFlashScale = 0.3f;

  struct Values {
    // Positive: the player acts this late on what they hear; notes are judged this much later.
    int audioOffsetMs = 0;
    // Positive: notes are drawn this much further along their flight (earlier).
    int visualOffsetMs = 0;
    bool reducedFlashes = false;
    bool operator==(const Values&) const = default;
  };

  // The values in effect: the override while one is set, else the profile's (the audio offset
  // stored for the current output device).
  static Values Current();
  static int AudioOffsetMs() { return Current().audioOffsetMs; }
  static int VisualOffsetMs() { return Current().visualOffsetMs; }
  static bool ReducedFlashes() { return Current().reducedFlashes; }
  // What a flash's or mask's brightness is multiplied by: 1, or kReducedFlashScale.
  static float FlashScale();

  // Stored in the profile (offsets clamped to the range); the audio offset under the current
  // output device's name.
  static void SetAudioOffsetMs(int ms);
  static void SetVisualOffsetMs(int ms);
  static void SetReducedFlashes(bool on);

  // The output device the audio offset belongs to.
  static std::string DeviceName();
  static int ClampOffset(int ms);
  // An offset typed by the player: a whole number of ms with an optional sign, spaces around it
  // allowed, held to the offset range; nothing for any other text.
  static std::optional<int> ParseOffsetMs(const std::string& text);

  // Whether the player can hear the game: the silent device (no output opened, headless) is
  // heard only when a test says so, standing in for speakers on the stepped clock.
  static bool HasSoundOutput();
  static void SetSilentOutputHeard(bool heard);

  // How long a note flies, in ms, from where it appears to the sight (at the song's own speed 1):
  // the steps the settings offer. Only drawing changes with it, never the judgement or the score,
  // so a recorded run does not keep it.
  static constexpr int kDefaultNoteFlightMs = 1500;
  static constexpr std::array<int, 8> kNoteFlightSteps = {750, 1000, 1250, 1500, 1750, 2000, 2500, 3000};
  // The profile's; a stored value off the steps gives the default, logged.
  static int NoteFlightMs();
  // Stored when it is one of the steps; false (nothing stored) otherwise.
  static bool SetNoteFlightMs(int ms);
  // The step after this one, the first after the last.
  static int NextNoteFlightMs(int ms);

  // Values used instead of the profile's until cleared with nullopt (a replay plays with the
  // recorded ones); nothing is stored while it is set.
  static void Override(std::optional<Values> values);

 private:
  static std::string AudioOffsetKey();
};
