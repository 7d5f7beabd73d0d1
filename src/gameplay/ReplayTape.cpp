/*
 * Records the inputs of a run with a stamp of when each came, and plays them back through the same
 * entry points once the clock reaches that stamp. RunStarted decides whether the run plays a
 * pending replay, is recorded or is left alone; RunEnded or RunLeft closes it. While recording,
 * input flows through Admit into Note; while playing, ApplyDue feeds Apply, and Admit lets just
 * those inputs through. Each frame needs OnInput, then OnTimers, then OnEndOfFrame, because an
 * input is also marked by whether it came before or after the input step.
 */
#include "gameplay/ReplayTape.h"

#include <cmath>
#include <string>
#include <utility>

#include "content/CatalogueLevel.h"
#include "content/MD5Utils.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/io/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/EventSystem.h"
#include "gameplay/GameManager.h"
#include "gameplay/GlobalColck.h"
#include "gameplay/TouchLogic.h"
#include "player/PlayerLocalData.h"
#include "player/PlaySettings.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {
constexpr const char* kTag = "Replay";
}  // namespace

ReplayTape& ReplayTape::Get() {
  engine::Engine& engine = engine::Engine::Get();
  if (ReplayTape* tape = engine.FindSystem<ReplayTape>()) return *tape;
  // The tape reads each frame's input after the event system has delivered it.
  engine::EventSystem::Get();
  return engine.System<ReplayTape>();
}

// Unlike Get, this creates nothing, so the static queries below can fall back to the profile when
// no tape exists.
ReplayTape* ReplayTape::Find() {
  return engine::Engine::HasInstance() ? engine::Engine::Get().FindSystem<ReplayTape>() : nullptr;
}

bool ReplayTape::Admit(ReplayEvent::Kind kind, float x) {
  ReplayTape* tape = Find();
  if (!tape) return true;
  // `applying_` is true just while Apply runs, so the tape's own calls pass and a viewer's are
  // refused; nothing is recorded here.
  if (tape->playingRun_) return tape->applying_;
  if (tape->recordingRun_) {
    // A sensitivity changed in the pause menu is on the tape before the first step it moves.
    const float sensitivity = PlayerLocalData::Sensitivity();
    if (kind == ReplayEvent::Kind::Drag && sensitivity != tape->sensitivity_) {
      tape->sensitivity_ = sensitivity;
      // This event and the drag after it share a stamp; playback keeps their order, so the new
      // value is in force before the drag.
      tape->Note(ReplayEvent::Kind::Sensitivity, sensitivity);
    }
    tape->Note(kind, x);
  }
  return true;
}

float ReplayTape::Sensitivity() {
  ReplayTape* tape = Find();
  // Tests `replayedRun_`, not `playingRun_`: it stays set after the replay ends, so the replay's
  // values hold until the next RunStarted.
  return tape && tape->replayedRun_ ? tape->sensitivity_ : PlayerLocalData::Sensitivity();
}

bool ReplayTape::IsFirstPlay() {
  ReplayTape* tape = Find();
  return tape && tape->replayedRun_ ? tape->replay_.firstPlay : PlayerLocalData::IsFirstPlay();
}

bool ReplayTape::ReplayedRun() {
  ReplayTape* tape = Find();
  return tape && tape->replayedRun_;
}

// Takes effect at the next RunStarted; a second call before then replaces the first replay.
void ReplayTape::PlayNext(ReplayData replay) { pending_ = std::move(replay); }

void ReplayTape::StopOverridingSettings() {
  // Clears the override only when the tape set it, so calling this at every start, end and exit is
  // harmless to one set elsewhere.
  if (!overridingSettings_) return;
  overridingSettings_ = false;
  PlaySettings::Override(std::nullopt);
}

void ReplayTape::RunStarted(const SongData& song) {
  // Must come first: StartRecording reads the current offsets, which would otherwise still be
  // those of an earlier replay.
  StopOverridingSettings();
  recordingRun_ = false;
  playingRun_ = false;
  replayedRun_ = false;
  freshRun_ = true;
  if (pending_) {
    replay_ = std::move(*pending_);
    pending_.reset();
    next_ = 0;
    playingRun_ = replayedRun_ = true;
    sensitivity_ = replay_.sensitivity;
    // Judged and drawn with the run's offsets; the flashes stay as the viewer wants them.
    PlaySettings::Override(PlaySettings::Values{replay_.audioOffsetMs, replay_.visualOffsetMs,
                                                PlaySettings::ReducedFlashes()});
    overridingSettings_ = true;
    // The same draws as the recorded run from here on: lanes, offsets, the scenery.
    if (!engine::Random::Get().SetState(replay_.random)) engine::Log::Warn(kTag, "replay without a generator state");
    engine::Log::Infof(kTag, "playing a replay of level {} ({} inputs)", replay_.levelId, replay_.events.size());
    // Leaving here keeps `last_`, so the same recording can be watched again, and a replay is not
    // itself recorded.
    return;
  }
  // "Watch replay" offers the recording of the run just played, or nothing.
  last_.reset();
  if (recordRuns_) StartRecording(song);
}

// Captures everything the run starts from. `recordingRun_` is set last, so each early return
// leaves the run playable but unrecorded.
void ReplayTape::StartRecording(const SongData& song) {
  std::string error;
  std::filesystem::path file = levelFile;
  if (file.empty()) {
    std::optional<std::filesystem::path> found = CatalogueLevel::LevelFileOf(song, error);
    if (!found) {
      engine::Log::Warnf(kTag, "level {} is not recorded: {}", song.LevelID, error);
      return;
    }
    file = *found;
  }
  std::string hash;
  try {
    hash = MD5Utils::GetMD5HashFromFile(file.string());
  } catch (const std::exception& e) {
    engine::Log::Warnf(kTag, "level {} is not recorded: {}", song.LevelID, e.what());
    return;
  }
  if (hash.empty()) {
    engine::Log::Warnf(kTag, "level {} is not recorded: no file {}", song.LevelID, file.string());
    return;
  }
  recording_ = ReplayData{};
  recording_.version = version;
  recording_.levelId = song.LevelID;
  recording_.levelHash = hash;
  recording_.levelFile = file.string();
  // A host record that is not an array, such as the null default, gives way to one built from the
  // song.
  recording_.songRecord = songRecord.is_array() ? songRecord : CatalogueLevel::ToRecord(song);
  recording_.pathWeights = pathWeights;
  recording_.seed = seed;
  recording_.fps = fps;
  recording_.player = player;
  recording_.maxLoops = maxLoops;
  recording_.firstPlay = PlayerLocalData::IsFirstPlay();
  recording_.sensitivity = sensitivity_ = PlayerLocalData::Sensitivity();
  const PlaySettings::Values settings = PlaySettings::Current();
  recording_.audioOffsetMs = settings.audioOffsetMs;
  recording_.visualOffsetMs = settings.visualOffsetMs;
  // Taken at the same point of RunStarted where playback restores it, so both runs draw the same
  // numbers from here on.
  recording_.random = engine::Random::Get().GetState();
  recordingRun_ = true;
}

void ReplayTape::RunEnded(int score, bool won) {
  if (playingRun_) {
    // Cleared before the override is dropped; neither `last_` nor `onRecorded` is touched by a
    // finished replay.
    playingRun_ = false;
    StopOverridingSettings();
    if (next_ < replay_.events.size())
      engine::Log::Infof(kTag, "replay ended with {} inputs left", replay_.events.size() - next_);
    return;
  }
  if (!recordingRun_) return;
  recordingRun_ = false;
  recording_.score = score;
  recording_.won = won;
  last_ = std::move(recording_);
  recording_ = ReplayData{};
  if (onRecorded) onRecorded(*last_);
}

// An abandoned recording is not handed out: `last_` stays empty, and the next StartRecording
// overwrites what was gathered.
void ReplayTape::RunLeft() {
  recordingRun_ = false;
  playingRun_ = false;
  StopOverridingSettings();
}

// Places the current frame on a clock of three parts: how often the track time jumped back, the
// track time, and how long it has stood still. With 16 ms frames, track times 100, 100, 100, 40
// give (0, 100, 0), (0, 100, 16000), (0, 100, 32000), (1, 40, 0). This orders inputs made during a
// pause or after a loop, where track time alone cannot.
const ReplayTape::Stamp& ReplayTape::Now() {
  const engine::Time& time = engine::Engine::Get().time();
  // One stamp per frame: without this, several inputs in a frame would each add the frame's
  // duration to the wait.
  if (time.frameCount() == stampFrame_) return stamp_;
  stampFrame_ = time.frameCount();
  const int track = GlobalColck::GetTrackTime();
  if (freshRun_) {
    freshRun_ = false;
    stamp_ = Stamp{0, track, 0};
  } else if (track < stamp_.track) {
    stamp_ = Stamp{stamp_.epoch + 1, track, 0};
  } else if (track > stamp_.track) {
    stamp_ = Stamp{stamp_.epoch, track, 0};
  } else {
    // Whole microseconds: the same frames add up to the same wait, bit for bit.
    stamp_.stillUs += std::llround(time.unscaledDeltaTime() * 1e6);
  }
  return stamp_;
}

void ReplayTape::Note(ReplayEvent::Kind kind, float x) {
  const Stamp& now = Now();
  recording_.events.push_back(ReplayEvent{kind, now.epoch, now.track, now.stillUs, pastInput_, x});
}

// Compares part by part, the jump count first: an event at (1, 40, 0) is not due at (0, 900, 0),
// though 900 is past 40.
bool ReplayTape::Due(const ReplayEvent& e) {
  const Stamp& now = Now();
  if (now.epoch != e.epoch) return now.epoch > e.epoch;
  if (now.track != e.track) return now.track > e.track;
  return now.stillUs >= e.stillUs;
}

void ReplayTape::ApplyDue(bool lateStep) {
  // `playingRun_` is tested each round because an applied input may end the run.
  while (playingRun_ && next_ < replay_.events.size()) {
    const ReplayEvent& e = replay_.events[next_];
    // Stops at the first event that must wait, so order is kept; a late event holds back those
    // behind it until OnTimers.
    if (!Due(e) || (e.late && !lateStep)) return;
    ++next_;
    Apply(e);
  }
}

void ReplayTape::Apply(const ReplayEvent& e) {
  using Kind = ReplayEvent::Kind;
  applying_ = true;
  TouchLogic* touch = TouchLogic::Instance();
  GameManager* game = GameManager::Instance();
  switch (e.kind) {
    case Kind::Begin:
      if (touch) touch->BeginDragAt(e.x);
      break;
    case Kind::Drag:
      if (touch) touch->DragTo(e.x);
      break;
    case Kind::End:
      if (touch) touch->EndDrag();
      break;
    case Kind::Up:
      if (touch) touch->PointerUp();
      break;
    case Kind::Pause:
      if (game) game->ClickPauseBtn();
      break;
    case Kind::Resume:
      EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::ResumeTouch, nullptr);
      break;
    case Kind::Revive:
      // Yes-or-no inputs travel in `x`, where anything but 0 means yes.
      EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, e.x != 0.0f);
      break;
    case Kind::GetHp:
      EventManager<GameSceneEvent>::PostNotification(GameSceneEvent::GetHp, nullptr);
      break;
    case Kind::Focus:
      if (game) game->OnApplicationFocus(e.x != 0.0f);
      break;
    case Kind::Sensitivity:
      // No entry point is called; later drags pick this up through Sensitivity().
      sensitivity_ = e.x;
      break;
    case Kind::Count:
      break;
  }
  applying_ = false;
}

void ReplayTape::OnInput() {
  // Needed even without input: a frame skipped here would be missing from the still time, or hide
  // a jump back of the track.
  Now();
  ApplyDue(false);
  pastInput_ = true;
}

// Applies the late events, which were recorded after the input step and must act after it again.
void ReplayTape::OnTimers(double, double) { ApplyDue(true); }

void ReplayTape::OnEndOfFrame() { pastInput_ = false; }
