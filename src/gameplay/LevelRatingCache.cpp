/*
 * Looks up a level's difficulty number by a hash of its content and has missing numbers worked out
 * in the background. Find turns a level into a fingerprint and, on a miss, queues a Job; the
 * worker thread runs the rater process and hands back a Done, which Update stores, saves and
 * announces through generation_. The mutex guards jobs_, done_ and running_, while the maps of
 * ratings, fingerprints and asked keys are not touched by the worker. StopWorker has to join the
 * thread before the object goes away.
 */
#include "gameplay/LevelRatingCache.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "content/CatalogueLevel.h"
#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "content/SongDifficulty.h"
#include "content/MD5Utils.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/device/ProcessOutput.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"

namespace {
constexpr const char* kTag = "Rating";

engine::Ref<LevelRatingCache>& CurrentInstance() {
  static engine::Ref<LevelRatingCache> instance;
  return instance;
}

std::filesystem::path& Rater() {
  static std::filesystem::path program;
  return program;
}
}  // namespace

LevelRatingCache* LevelRatingCache::Instance() {
  if (LevelRatingCache* current = CurrentInstance().Get()) return current;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject("LevelRatingCache", world.persistentScene());
  return object->AddComponent<LevelRatingCache>();
}

bool LevelRatingCache::HasInstance() { return static_cast<bool>(CurrentInstance()); }

// Set this before the first Find: a level looked up without a rater has its fingerprint
// remembered, and later lookups of that level skip the step that queues a job.
void LevelRatingCache::SetRater(std::filesystem::path program) { Rater() = std::move(program); }

std::filesystem::path LevelRatingCache::CacheFile() {
  return GameConfig::persistentDataPath() + "/GameData/LevelRatings.json";
}

void LevelRatingCache::Awake() {
  CurrentInstance() = engine::Ref<LevelRatingCache>(this);
  Load();
}

// A missing file is a normal first start and stays silent. The parser is told not to throw, so
// damaged text gives a value that is no object and leaves the map empty; single entries that are
// not numbers are skipped.
void LevelRatingCache::Load() {
  const auto text = engine::FileSystem::ReadText(CacheFile());
  if (!text) return;
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object()) {
    engine::Log::Warnf(kTag, "rating cache unreadable; levels are rated again");
    return;
  }
  for (const auto& [key, value] : json.items())
    if (value.is_number()) ratings_[key] = value.get<double>();
}

void LevelRatingCache::Save() const {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, rating] : ratings_) json[key] = rating;
  const auto file = CacheFile();
  if (!engine::FileSystem::CreateDirectories(file.parent_path()) || !engine::FileSystem::WriteAtomic(file, json.dump(1)))
    engine::Log::Warnf(kTag, "cannot keep the ratings in {}", file.string());
}

std::optional<std::filesystem::path> LevelRatingCache::LevelFileOf(const SongData& level) {
  const std::string name = level.LevelFileName();
  if (name.empty()) return std::nullopt;
  // A downloaded or own level before a built-in one of the same name, as the game plays them.
  const std::filesystem::path downloaded = GameConfig::songLevelPatch() + name + ".json";
  if (engine::FileSystem::Exists(downloaded)) return downloaded;
  return engine::Resources::Resolve("Level/" + name, {".json", ".txt", ".bytes", ""});
}

std::optional<double> LevelRatingCache::Find(const SongData& asked) {
  // An endless level loops the hard level's notes without end, which a rating cannot play out:
  // its number is the hard level's.
  const SongData* rated = &asked;
  // If the song has no hard level, the endless level itself is rated.
  if (asked.Difficulty == SongDifficulty::Endless) {
    for (const SongDataPtr& other : DataManager::Instance()->GetLevelListBySongID(asked.SongID))
      if (other->Difficulty == SongDifficulty::Hard) rated = other.get();
  }
  const SongData& level = *rated;
  // Remembering the fingerprint by level id spares song rows from reading and hashing the file on
  // later lookups. A file changed after that is noticed once a new instance starts with an empty
  // map.
  auto known = keyOfLevel_.find(level.LevelID);
  if (known == keyOfLevel_.end()) {
    std::string key;
    const auto file = LevelFileOf(level);
    const auto bytes = file ? engine::FileSystem::ReadBytes(*file) : std::nullopt;
    if (bytes) {
      const std::string record = CatalogueLevel::ToRecord(level).dump();
      // The record is hashed along with the file, so a change in either one gives a new key and
      // thus a new rating.
      key = MD5Utils::GetMD5HashFromString(std::string(bytes->begin(), bytes->end()) + "\n" + record);
      // A key stays in asked_ after a failed run, so a level that cannot be rated is not queued
      // again by this instance. asked_ is not saved, so the next start tries once more.
      if (!ratings_.count(key) && !asked_.count(key) && !Rater().empty()) {
        asked_[key] = true;
        std::lock_guard lock(mutex_);
        jobs_.push_back({key, *file, record});
        if (!worker_.joinable()) worker_ = std::thread(&LevelRatingCache::Work, this);
        wake_.notify_one();
      }
    }
    // A level not on the device yet is looked at again once it is.
    if (key.empty()) return std::nullopt;
    known = keyOfLevel_.emplace(level.LevelID, key).first;
  }
  const auto rating = ratings_.find(known->second);
  if (rating == ratings_.end()) return std::nullopt;
  return rating->second;
}

// The worker moves a job from jobs_ to running_, and from running_ to done_, within one lock each
// time, so a level in progress cannot slip between the three checks.
bool LevelRatingCache::Pending() const {
  std::lock_guard lock(mutex_);
  return !jobs_.empty() || running_ > 0 || !done_.empty();
}

void LevelRatingCache::Update() {
  std::deque<Done> done;
  {
    std::lock_guard lock(mutex_);
    // Swapping the queue out keeps the lock short: the file is written below without holding up
    // the worker.
    done.swap(done_);
  }
  if (done.empty()) return;
  for (const Done& d : done)
    if (d.rating) ratings_[d.key] = *d.rating;
  Save();
  ++generation_;
}

void LevelRatingCache::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // Testing the queue as well as the signal means a job pushed before the worker first waits
      // is still picked up.
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    // Rated without the lock, since a run may take up to kRateTimeoutSeconds and Find must be able
    // to queue more meanwhile.
    Done done{job.key, Rate(job)};
    std::lock_guard lock(mutex_);
    --running_;
    done_.push_back(std::move(done));
  }
}

std::optional<double> LevelRatingCache::Rate(const Job& job) {
  // Created by the first job on the worker thread. If that fails the path stays empty, the job is
  // given up below, and the next job tries again.
  if (scratch_.empty()) scratch_ = engine::FileSystem::CreateTemporaryDirectory("temposight-rating");
  const auto recordFile = scratch_ / (job.key + ".json");
  if (scratch_.empty() || !engine::FileSystem::WriteAtomic(recordFile, job.record)) return std::nullopt;
  const auto run = engine::ProcessOutput::Run({Rater().string(), "--rate", "--level-file", job.levelFile.string(),
                                               "--song-record", recordFile.string()},
                                              kRateTimeoutSeconds, &stop_);
  engine::FileSystem::Remove(recordFile);
  if (run.exitCode != 0) {
    // A run that ends badly while stopping is expected, so it is not logged.
    if (!stop_) engine::Log::Warnf(kTag, "rating {} failed (exit {})", job.levelFile.string(), run.exitCode);
    return std::nullopt;
  }
  // The whole output must be one JSON object: {"rating": 7.5} gives 7.5, while extra text around
  // it gives nothing.
  const auto json = nlohmann::json::parse(run.out, nullptr, false);
  if (!json.is_object() || !json.contains("rating") || !json["rating"].is_number()) return std::nullopt;
  return json["rating"].get<double>();
}

void LevelRatingCache::StopWorker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that the worker cannot check stop_, miss the signal and then sleep for
    // good. The child process run watches the same flag.
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  // Removed after the join, because the worker uses this folder until then. Clearing the path
  // makes a second StopWorker, from the destructor after OnDestroy, do nothing.
  if (!scratch_.empty()) engine::FileSystem::RemoveAll(scratch_);
  scratch_.clear();
}

LevelRatingCache::~LevelRatingCache() { StopWorker(); }

void LevelRatingCache::OnDestroy() {
  StopWorker();
  if (CurrentInstance().Get() == this) CurrentInstance() = engine::Ref<LevelRatingCache>();
}
