/*
 * Judges a replay by comparisons that cost little before it pays for a full headless run. Verify
 * admits the caller or throws Busy, then waits for its turn; VerifyNow parses the text, holds its
 * fields against the claim and the limits, reads the level and its song record from the catalogue,
 * and plays. A failed check returns at once with its reason.
 */
#include "ReplayVerifier.h"

#include <optional>
#include <utility>

#include "content/CatalogueLevel.h"
#include "content/ContentLimits.h"
#include "content/MD5Utils.h"
#include "engine/io/FileSystem.h"
#include "gameplay/LevelDriver.h"
#include "gameplay/ReplayData.h"

namespace game_server {

namespace {

// Sets nothing but the reason, so accepted stays false and the level and score stay 0.
ReplayVerifier::Verdict Refuse(std::string reason) {
  ReplayVerifier::Verdict verdict;
  verdict.reason = std::move(reason);
  return verdict;
}

}  // namespace

ReplayVerifier::ReplayVerifier(std::filesystem::path gameData, std::string version, Limits limits)
    : gameData_(std::move(gameData)), version_(std::move(version)), limits_(limits) {}

ReplayVerifier::Verdict ReplayVerifier::Verify(std::string_view replayText, int64_t claimedLevelId,
                                               int64_t claimedScore) {
  {
    std::lock_guard lock(count_);
    // pending_ counts the running verification too. With maxWaiting 4, callers who find 0 to 4
    // pending get in, one running and four waiting; the next finds 5 and is turned away before it
    // is counted.
    if (pending_ > limits_.maxWaiting) throw Busy{};
    ++pending_;
  }
  // Gives the place back on return and when VerifyNow throws. It is declared before `running`, so
  // run_ is released first and the two mutexes are never held together.
  struct Done {
    ReplayVerifier& self;
    ~Done() {
      std::lock_guard lock(self.count_);
      --self.pending_;
    }
  } done{*this};
  std::lock_guard running(run_);
  return VerifyNow(replayText, claimedLevelId, claimedScore);
}

ReplayVerifier::Verdict ReplayVerifier::VerifyNow(std::string_view replayText, int64_t claimedLevelId,
                                                  int64_t claimedScore) {
  std::string error;
  const std::optional<ReplayData> replay = ReplayData::FromText(replayText, error);
  if (!replay) return Refuse("the replay does not read: " + error);
  if (replay->levelId != claimedLevelId)
    return Refuse("the replay is of level " + std::to_string(replay->levelId) + ", not of level " +
                  std::to_string(claimedLevelId));
  if (replay->version != version_)
    return Refuse("the replay was recorded by version " + replay->version + "; this server checks version " +
                  version_);
  // This compares two claims only; the proof is the run further down.
  if (replay->score != claimedScore)
    return Refuse("the claimed score " + std::to_string(claimedScore) + " is not the replay's score " +
                  std::to_string(replay->score));
  if (replay->fps > limits_.maxFps || replay->maxLoops > limits_.maxLoops)
    return Refuse("the replay's frame rate or endless loops are beyond what this server replays");
  if (!replay->pathWeights.empty()) return Refuse("the replay names lane weights of its own");

  const std::optional<CatalogueLevel> level = CatalogueLevel::Find(replay->levelId, gameData_, error);
  if (!level) return Refuse("this server does not have the replay's level: " + error);
  const std::optional<std::string> bytes =
      engine::FileSystem::ReadRegularFile(level->levelFile, ContentLimits::kMaxLevelFileBytes, error);
  if (!bytes) return Refuse("this server cannot read its file of the level: " + error);
  if (MD5Utils::GetMD5HashFromString(*bytes) != replay->levelHash)
    return Refuse("the replay was played on another file of level " + std::to_string(replay->levelId) +
                  " (MD5 " + replay->levelHash + ")");
  // The song record sets the level's speed and length: it must be the catalogue's own.
  const std::optional<std::string> record =
      engine::FileSystem::ReadRegularFile(level->songRecordFile, ContentLimits::kMaxLevelFileBytes, error);
  // With its third argument false, parse does not throw on malformed JSON. Parsed values are
  // compared, so a difference in whitespace alone does not refuse a replay.
  if (!record || nlohmann::ordered_json::parse(*record, nullptr, false) != replay->songRecord)
    return Refuse("the replay's song record is not the catalogue's record of level " +
                  std::to_string(replay->levelId));

  LevelDriver::Options run;
  run.levelFile = level->levelFile;
  run.fps = replay->fps;
  run.seed = replay->seed;
  run.player = replay->player;
  run.maxLoops = replay->maxLoops;
  // Points into the local `replay`, which must outlive the run.
  run.replay = &*replay;
  run.version = version_;
  std::optional<nlohmann::ordered_json> result = LevelDriver::PlayHeadless(run, error);
  if (!result) return Refuse("the replay does not play: " + error);
  // A result without a score counts as -1, which no claim of 0 or more can match.
  const int64_t played = result->value("score", int64_t{-1});
  if (played != claimedScore)
    return Refuse("the replay plays to a score of " + std::to_string(played) + ", not the claimed " +
                  std::to_string(claimedScore));
  Verdict verdict;
  verdict.accepted = true;
  verdict.levelId = replay->levelId;
  verdict.score = played;
  // `played` was read before this move, which leaves nothing dependable in `result`.
  verdict.result = std::move(*result);
  return verdict;
}

}  // namespace game_server
