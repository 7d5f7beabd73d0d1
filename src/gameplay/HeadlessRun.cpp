/*
 * Plays one level to its end without a window and returns the outcome as JSON. Play checks the
 * options and reads the inputs before an engine exists, then fills the replay tape, opens the game
 * scene, attaches a recorder and (unless a replay supplies the input) an autoplay player, and
 * steps frames. Game and loop are joined by the panel callback, which sets a flag that the loop
 * reads after each step. The run ends on a results panel, the loop limit or the frame cap, and the
 * result is built while the engine is still alive.
 */
#include "gameplay/HeadlessRun.h"

#include <stdlib.h>

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "content/GameConfig.h"
#include "content/SongData.h"
#include "engine/app/Engine.h"
#include "engine/app/HeadlessRunner.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "gameplay/AutoplayPlayer.h"
#include "gameplay/GameManager.h"
#include "gameplay/NoteManager.h"
#include "gameplay/ReplayData.h"
#include "gameplay/ReplayTape.h"
#include "gameplay/Run.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/RunResult.h"
#include "gameplay/RunSetup.h"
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

std::optional<nlohmann::ordered_json> HeadlessRun::Play(const Options& options, std::string& error) {
  AutoplayPlayer::Skill skill;
  // With a replay the name is only a label: it goes unchecked, and skill stays unset because no
  // AutoplayPlayer is added to read it.
  if (!options.replay && !AutoplayPlayer::ParseSkill(options.player, skill)) {
    error = "unknown player '" + options.player + "' (perfect, good or sloppy)";
    return std::nullopt;
  }
  if (options.fps <= 0 || options.maxLoops < 0) {
    error = "--fps must be positive and --max-loops not negative";
    return std::nullopt;
  }
  std::optional<RunSetup::Inputs> inputs =
      options.replay ? RunSetup::Read(options.levelFile, options.replay->songRecord, options.pathWeights, error)
                     : RunSetup::Read(options.levelFile, options.songRecord, options.pathWeights, error);
  if (!inputs) return std::nullopt;

  // Declared outside the engine's block so that the folder outlives the engine, also on the early
  // returns inside that block.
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
    SongDataPtr song = RunSetup::MakeSong(inputs->record, error);
    if (!song) return std::nullopt;
    RunSetup::PrepareProfile(options.replay ? options.replay->firstPlay : options.firstPlay);
    ReplayTape& tape = ReplayTape::Get();
    tape.version = options.version;
    tape.seed = options.seed;
    tape.fps = options.fps;
    tape.player = options.player;
    tape.maxLoops = options.maxLoops;
    tape.pathWeights = options.pathWeights.string();
    tape.levelFile = inputs->levelFile;
    tape.songRecord = inputs->record;
    tape.RecordRuns(options.recordInto != nullptr);
    if (options.replay) tape.PlayNext(*options.replay);
    RunSetup::OpenGameScene(engine.scenes());
    NoteManager* spawner = NoteManager::Instance();
    GameManager* game = GameManager::Instance();
    bool resultsOpen = false;
    // Panel names not listed here do nothing. The flag is only set, not acted on, so the step that
    // opened the panel finishes first.
    game->panelOpener = [&resultsOpen](const std::string& panel) {
      if (panel == "GAMEOVER" || panel == "BATTLEEND") {
        resultsOpen = true;
      } else if (panel == "REVIVE") {
        engine::Engine::Get().delays().After(kReviveThinkSeconds, [] {
          EventManager<GameSceneEvent, bool>::PostNotification(GameSceneEvent::Resurrect, nullptr, false);
        });
      }
    };

    engine::GameObject* playerObject = engine::GameObject::Create("Autoplay");
    auto* recorder = playerObject->AddComponent<RunRecorder>();
    if (!options.replay) playerObject->AddComponent<AutoplayPlayer>(skill, options.seed);

    // This frame passes before the run starts and is not counted in frames.
    runner.Step();
    if (!RunSetup::Start(*inputs, song, RunSetup::SilenceFor(*song), GameConfig::deThemeID, error)) return std::nullopt;

    // Generous: every loop of the song with its interlude, and a minute of waiting on top.
    const double songSeconds = std::max(0, song->EndTime) / 1000.0 + 10.0;
    // For a song ending at 120000 ms, 60 fps and 3 loops: 130 s times 5, plus 60, is 710 s, so the
    // cap is 42600 frames.
    const int64_t frameCap =
        static_cast<int64_t>(options.fps * (songSeconds * (options.maxLoops + 2) + 60.0));
    int64_t frames = 0;
    int loops = 0;
    std::string endedBy = "frame_limit";
    while (frames < frameCap) {
      runner.Step();
      ++frames;
      loops = std::max(loops, game->run().endlessLoopCount);
      // Checked before the loop limit, so a results panel opened on the same frame decides the
      // ending.
      if (resultsOpen) {
        endedBy = recorder->gaveUp ? "hp" : "song_end";
        break;
      }
      // With maxLoops 3 this fires when the count reaches 4. The maximum above has then already
      // taken the 4, so loops is set back to 3.
      if (game->run().IsEndlessMode && game->run().endlessLoopCount > options.maxLoops) {
        endedBy = "max_loops";
        loops = options.maxLoops;
        break;
      }
    }
    out = RunResult::Build(*game, *spawner, *recorder,
                           RunResult::Context{endedBy, loops, frames, options.fps, options.seed, options.player});
    // A run the host stopped (endless loops, the frame limit) ends its recording here.
    tape.RunEnded(game->run().Score, endedBy == "song_end");
    // Without a recording on the tape the caller's object is left untouched.
    if (options.recordInto && tape.last()) {
      *options.recordInto = *tape.last();
      options.recordInto->result = out;
    }
    engine::Log::Infof(kTag, "level {} ended by {} after {} frames", song->LevelID, endedBy, frames);
  }
  return out;
}
