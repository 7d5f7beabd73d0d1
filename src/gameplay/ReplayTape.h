#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/app/EngineSystem.h"
#include "gameplay/ReplayData.h"

class SongData;

// Records the inputs a run consumes where they become the game's aiming and decisions (the
// touch area's drag steps, pause, resume, revive answers, the extra-hit-point offer, focus), and
// plays a recording back into the same entry points, frame by frame against the track clock.
// While a replay plays, input that does not come from the tape is refused, so nothing a viewer
// does changes the run. One per engine; the frame loop calls it after the event system.
class ReplayTape : public engine::EngineSystem {
 public:
  // The tape of the current engine, made on first use.
  static ReplayTape& Get();
  // The tape of the current engine, or null when there is none.
  static ReplayTape* Find();

  // The entry points call this with each input: recorded while a run is recorded; false while a
  // replay plays and the input is not the tape's own (the caller drops it).
  static bool Admit(ReplayEvent::Kind kind, float x = 0.0f);
  // The settings that change judgement: the replay's own when the run set up last is a replay,
  // else the profile's (a replay never writes them to the profile).
  static float Sensitivity();
  static bool IsFirstPlay();
  // The run set up last is (or was) a replay.
  static bool ReplayedRun();

  // What the host puts in every recording.
  std::string version;
  uint64_t seed = 1;
  int fps = 60;
  std::string player;
  int maxLoops = 3;
  std::string pathWeights;
  // Where the host reads the level from; empty: the catalogue's file of the level played.
  std::filesystem::path levelFile;
  // The song record the host started from; null: the one of the level played.
  nlohmann::ordered_json songRecord;
  // Called with each recording whose run ended.
  std::function<void(const ReplayData&)> onRecorded;

  // From now on every run is recorded.
  void RecordRuns(bool on) { recordRuns_ = on; }
  // The next run set up plays `replay` instead of taking input.
  void PlayNext(ReplayData replay);
  bool playing() const { return playingRun_; }
  // The last recording whose run ended.
  const std::optional<ReplayData>& last() const { return last_; }

  // The game's run: set up, ended (results), or left (back to the menu) without an end.
  void RunStarted(const SongData& song);
  void RunEnded(int score, bool won);
  void RunLeft();

  void OnInput() override;
  void OnTimers(double deltaTime, double unscaledDeltaTime) override;
  void OnEndOfFrame() override;

 private:
  struct Stamp {
    int epoch = 0;
    int track = 0;
    int64_t stillUs = 0;
  };
  const Stamp& Now();
  bool Due(const ReplayEvent& e);
  void ApplyDue(bool lateStep);
  void Apply(const ReplayEvent& e);
  void Note(ReplayEvent::Kind kind, float x);
  void StartRecording(const SongData& song);
  void StopOverridingSettings();

  bool recordRuns_ = false;
  bool recordingRun_ = false;
  bool playingRun_ = false;
  bool replayedRun_ = false;
  bool applying_ = false;
  // The replay's offsets stand in for the profile's.
  bool overridingSettings_ = false;
  // The frame's input step has passed: what comes now is late.
  bool pastInput_ = false;
  ReplayData recording_;
  std::optional<ReplayData> pending_;
  ReplayData replay_;
  size_t next_ = 0;
  std::optional<ReplayData> last_;

  // The sensitivity the run's drag steps use now: the recorded run's last, or the replay's.
  float sensitivity_ = 0.0f;
  Stamp stamp_;
  int64_t stampFrame_ = -1;
  bool freshRun_ = true;
};
