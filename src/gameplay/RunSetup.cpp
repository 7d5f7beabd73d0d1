#include "gameplay/RunSetup.h"

#include <algorithm>
#include <exception>

#include "engine/audio/AudioClip.h"
#include "engine/core/SceneManager.h"
#include "engine/io/FileSystem.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameScene.h"
#include "gameplay/NoteManager.h"
#include "gameplay/RunInputs.h"
#include "gameplay/RunRequest.h"
#include "player/PlayerLocalData.h"

namespace {
// The music of a run without one: silence at a low rate, long enough for the level.
constexpr int kSilenceRate = 1000;
}  // namespace

std::optional<RunSetup::Inputs> RunSetup::Read(const std::filesystem::path& levelFile,
                                               const std::filesystem::path& songRecord,
                                               const std::filesystem::path& pathWeights, std::string& error) {
  std::optional<nlohmann::ordered_json> record = RunInputs::ReadSongRecord(songRecord, error);
  if (!record) return std::nullopt;
  return Read(levelFile, std::move(*record), pathWeights, error);
}

std::optional<RunSetup::Inputs> RunSetup::Read(const std::filesystem::path& levelFile, nlohmann::ordered_json record,
                                               const std::filesystem::path& pathWeights, std::string& error) {
  std::vector<PathData> sets = RunInputs::ReadPathSets(pathWeights, error);
  if (sets.empty()) return std::nullopt;
  // Only the file's presence is checked here; whether its content can be played shows in Start.
  if (!engine::FileSystem::Exists(levelFile)) {
    error = "no level file " + levelFile.string();
    return std::nullopt;
  }
  return Inputs{std::move(record), std::move(sets), levelFile};
}

SongDataPtr RunSetup::MakeSong(const nlohmann::ordered_json& record, std::string& error) {
  try {
    // The constructor throws on a record it cannot use; the catch turns that into `error` and a
    // null song.
    return std::make_shared<SongData>(record);
  } catch (const std::exception& e) {
    error = std::string("bad song record: ") + e.what();
    return nullptr;
  }
}

void RunSetup::PrepareProfile(bool firstPlay) {
  // Asked before InitData, so the answer describes the profile as it was found.
  const bool newProfile = PlayerLocalData::IsFirstEnterGame();
  PlayerLocalData::InitData();
  if (firstPlay) {
    PlayerLocalData::SetIsFirstPlay(true);
  } else if (newProfile) {
    // An existing profile without `firstPlay` reaches neither branch and keeps its stored flag.
    PlayerLocalData::SetIsFirstPlay(false);
  }
}

void RunSetup::OpenGameScene(engine::SceneManager& scenes) {
  // Registered once, so the scene can be opened again for later runs.
  if (!scenes.IsRegistered(GameScene::kName)) GameScene::Register(scenes);
  scenes.LoadScene(GameScene::kName);
}

std::shared_ptr<engine::AudioClip> RunSetup::SilenceFor(const SongData& song) {
  // EndTime is in milliseconds and a negative one counts as 0. The sum is widened to 64 bits first
  // so the multiplication cannot overflow an int. An EndTime of 120000 gives 125000 samples, 125
  // seconds at this rate.
  const int64_t samples = (static_cast<int64_t>(std::max(0, song.EndTime)) + 5000) * kSilenceRate / 1000;
  return engine::AudioClip::Create(song.SongName, kSilenceRate, 1, std::vector<float>(static_cast<size_t>(samples), 0.0f));
}

bool RunSetup::Start(const Inputs& inputs, const SongDataPtr& song, std::shared_ptr<engine::AudioClip> clip, int look,
                     std::string& error) {
  NoteManager* spawner = NoteManager::Instance();
  GameManager* game = GameManager::Instance();
  if (!spawner || !game) {
    error = "the game scene is not open";
    return false;
  }
  RunInputs::FeedSpawner(*spawner, inputs.levelFile, inputs.sets);
  // Content that cannot be played is refused, never reported as a run.
  if (!GameManager::StartRun(RunRequest{song, std::move(clip), look, game})) {
    error = spawner->levelError.empty() ? "the run did not start" : spawner->levelError;
    return false;
  }
  return true;
}
