/*
 * Carries one level from its files through a run, in stages that a host calls in order: Read
 * checks the inputs, Open builds the song and the scene in a running engine, Start begins the run
 * with its music, and Result gathers the outcome. Options, inputs and skill are fixed by Read,
 * while Open fills in the song and the recorder that the later stages use, so Start and Result
 * must follow it. PlayHeadless is a complete host built on these stages: it makes the engine,
 * answers the panels and steps frames until the run ends or a cap is reached.
 */
#include "gameplay/LevelDriver.h"

#include <algorithm>
#include <memory>

#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "gameplay/GameManager.h"
#include "gameplay/NoteManager.h"
#include "gameplay/ReplayData.h"
#include "gameplay/ReplayTape.h"
#include "gameplay/Run.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/RunResult.h"
#include "base/EventManager.h"
#include "base/GameSceneEvent.h"

namespace {
constexpr const char* kTag = "Headless";
// A person looks at the revive offer for a moment, then gives up (no coins, no videos here).
constexpr double kReviveThinkSeconds = 1.0;

// A fresh folder under the system's temporary directory, removed when this goes away.
class TemporaryProfile {
 public:
  TemporaryProfile() : path_(engine::FileSystem::CreateTemporaryDirectory("temposight-run-")) {}
  ~TemporaryProfile() {
    if (!path_.empty()) engine::FileSystem::RemoveAll(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
}  // namespace

bool LevelDriver::ParsePlayer(const Options& options, AutoplayPlayer::Skill& skill, std::string& error) {
  // Gives skill a definite value for the cases where the name is not parsed: with autoplay off or
  // a replay set, the test below succeeds before ParseSkill is called, whatever the name.
  skill = AutoplayPlayer::Skill::Perfect;
  if (!options.autoplay || options.replay || AutoplayPlayer::ParseSkill(options.player, skill)) return true;
  error = "unknown player '" + options.player + "' (perfect, good or sloppy)";
  return false;
}

std::optional<LevelDriver> LevelDriver::Read(const Options& options, std::string& error) {
  AutoplayPlayer::Skill skill;
  if (!ParsePlayer(options, skill, error)) return std::nullopt;
  // A replay brings its own song record, so options.songRecord is not read then; the level file
  // and the weights still come from the options.
  std::optional<RunSetup::Inputs> inputs =
      options.replay ? RunSetup::Read(options.levelFile, options.replay->songRecord, options.pathWeights, error)
                     : RunSetup::Read(options.levelFile, options.songRecord, options.pathWeights, error);
  if (!inputs) return std::nullopt;
  // The options are copied with their raw pointers, so the recording behind options.replay must
  // still exist when Open hands it to the tape.
  return LevelDriver(options, std::move(*inputs), skill);
}

bool LevelDriver::Open(engine::SceneManager& scenes, std::string& error, const std::function<void()>& beforeScene) {
  song_ = RunSetup::MakeSong(inputs_.record, error);
  if (!song_) return false;
  // Only options_.firstPlay counts here: a host that replays must copy the recording's own value
  // into it beforehand, as PlayHeadless does.
  RunSetup::PrepareProfile(options_.firstPlay);
  ReplayTape& tape = ReplayTape::Get();
  tape.version = options_.version;
  tape.seed = options_.seed;
  tape.fps = options_.fps;
  // With autoplay off the tape gets an empty name, since options_.player may still hold its
  // default "perfect".
  tape.player = options_.autoplay ? options_.player : "";
  tape.maxLoops = options_.maxLoops;
  tape.pathWeights = options_.pathWeights.string();
  tape.levelFile = inputs_.levelFile;
  tape.songRecord = inputs_.record;
  if (options_.replay) tape.PlayNext(*options_.replay);
  // Runs after the tape is filled and before the scene is opened; PlayHeadless uses it to switch
  // recording on or off.
  if (beforeScene) beforeScene();
  RunSetup::OpenGameScene(scenes);
  engine::GameObject* playerObject = engine::GameObject::Create("Autoplay");
  // Added for replays too, since Result and the gaveUp check in PlayHeadless read it.
  recorder_ = playerObject->AddComponent<RunRecorder>();
  if (options_.autoplay && !options_.replay) playerObject->AddComponent<AutoplayPlayer>(skill_, options_.seed);
  return true;
}

bool LevelDriver::Start(std::shared_ptr<engine::AudioClip> clip, int look, std::string& error) {
  return RunSetup::Start(inputs_, song_, std::move(clip), look, error);
}

nlohmann::ordered_json LevelDriver::Result(const std::string& endedBy, int loops, int64_t frames,
                                           const std::string& player) const {
  // Reads the live game, note manager and recorder, so it must be called after Open and before the
  // scene or the engine goes away.
  return RunResult::Build(*GameManager::Instance(), *NoteManager::Instance(), *recorder_.Get(),
                          RunResult::Context{endedBy, loops, frames, options_.fps, options_.seed, player});
}

std::optional<nlohmann::ordered_json> LevelDriver::PlayHeadless(const Options& given, std::string& error) {
  Options options = given;
  // Headless the run plays by itself, in a profile of its own: a replay brings its first-play rules.
  options.autoplay = true;
  if (options.replay) options.firstPlay = options.replay->firstPlay;
  AutoplayPlayer::Skill skill;
  // Read repeats this check and keeps the skill for the driver; doing it here as well reports a
  // bad player name ahead of a bad frame rate.
  if (!ParsePlayer(options, skill, error)) return std::nullopt;
  if (options.fps <= 0 || options.maxLoops < 0) {
    error = "--fps must be positive and --max-loops not negative";
    return std::nullopt;
  }
  std::optional<LevelDriver> driver = Read(options, error);
  if (!driver) return std::nullopt;

  std::unique_ptr<TemporaryProfile> temporary;
  std::filesystem::path dataDir = options.dataDir;
  if (dataDir.empty()) {
    temporary = std::make_unique<TemporaryProfile>();
    dataDir = temporary->path();
  }
  engine::FileSystem::CreateDirectories(dataDir);

  nlohmann::ordered_json out;
  {
    engine::Engine engine({dataDir, options.seed});
    engine::HeadlessRunner runner(engine, options.fps);
    // Declared after the engine and the runner, so what attach returned is released before either
    // of them.
    const std::shared_ptr<void> attached = options.attach ? options.attach(engine) : nullptr;
    ReplayTape& tape = ReplayTape::Get();
    if (!driver->Open(engine.scenes(), error, [&] { tape.RecordRuns(options.recordInto != nullptr); })) {
      return std::nullopt;
    }
    GameManager* game = GameManager::Instance();
    bool resultsOpen = false;
    game->panelOpener = [&resultsOpen](const std::string& panel) {
      if (panel == "GAMEOVER" || panel == "BATTLEEND") {
        resultsOpen = true;
      } else if (panel == "REVIVE") {
        engine::Engine::Get().delays().After(kReviveThinkSeconds, [] {
          EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, false);
        });
      }
    };

    runner.Step();
    const SongData& song = *driver->song();
    if (!driver->Start(RunSetup::SilenceFor(song), GameConfig::deThemeID, error)) return std::nullopt;

    // Generous: every loop of the song with its interlude, and a minute of waiting on top.
    const double songSeconds = std::max(0, song.EndTime) / 1000.0 + 10.0;
    // For a song ending at 90000 ms, 30 fps and no extra loops: 100 s times 2, plus 60, is 260 s,
    // so the cap is 7800 frames.
    const int64_t frameCap = static_cast<int64_t>(options.fps * (songSeconds * (options.maxLoops + 2) + 60.0));
    int64_t frames = 0;
    int loops = 0;
    std::string endedBy = "frame_limit";
    while (frames < frameCap) {
      runner.Step();
      ++frames;
      loops = std::max(loops, game->run().endlessLoopCount);
      if (resultsOpen) {
        endedBy = driver->recorder()->gaveUp ? "hp" : "song_end";
        break;
      }
      // A count equal to maxLoops plays on; the first frame above it ends the run, and loops then
      // reports the limit itself.
      if (game->run().IsEndlessMode && game->run().endlessLoopCount > options.maxLoops) {
        endedBy = "max_loops";
        loops = options.maxLoops;
        break;
      }
    }
    out = driver->Result(endedBy, loops, frames, options.player);
    // A run the host stopped (endless loops, the frame limit) ends its recording here.
    tape.RunEnded(game->run().Score, endedBy == "song_end");
    if (options.recordInto && tape.last()) {
      *options.recordInto = *tape.last();
      options.recordInto->result = out;
    }
    engine::Log::Infof(kTag, "level {} ended by {} after {} frames", song.LevelID, endedBy, frames);
  }
  return out;
}
