/*
 * Keeps the waiting scores as a list in memory and as one JSON file each, changing both together.
 * Load rebuilds the list from the folder; Add, CountFailure and AdoptUser save an entry's new
 * state, while Remove and Drop delete its file and its list element. The number in a file name
 * gives the order, so the oldest entry stands first after a restart too. Callers name an entry by
 * its file name, since indexes shift when an earlier entry is erased.
 */
#include "meta/PendingScores.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace {
constexpr const char* kTag = "PendingScores";
constexpr const char* kSuffix = ".json";

// Files that fail this test stay in the folder, neither loaded nor removed.
bool IsEntryFile(const std::string& name) {
  return name.rfind(PendingScores::kPrefix, 0) == 0 && name.size() > std::string(kSuffix).size() &&
         name.compare(name.size() - 5, 5, kSuffix) == 0;
}

// The number in "score-000012.json"; 0 when there is none.
long long SequenceOf(const std::string& name) {
  const size_t start = std::string(PendingScores::kPrefix).size();
  long long n = 0;
  // The bound keeps n from overflowing: it is below 10^12 whenever a digit is added, so it ends
  // below 10^13.
  for (size_t i = start; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < 1'000'000'000'000LL; ++i) {
    n = n * 10 + (name[i] - '0');
  }
  return n;
}
}  // namespace

std::string PendingScores::ToText(const PendingScore& entry) {
  // The file name is not part of the text; Load takes it from the file itself.
  const nlohmann::ordered_json j = {{"user_id", entry.userId}, {"level_id", entry.levelId}, {"score", entry.score},
                                    {"attempts", entry.attempts}, {"replay", entry.replay}};
  return j.dump();
}

bool PendingScores::FromText(const std::string& text, PendingScore& entry, std::string& error) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    // A missing member reads as null (operator[] of a const object must not be asked for one).
    static const nlohmann::json kMissing;
    // The reference points into j or at the static null, so it must not outlive j.
    const auto member = [&j](const char* name) -> const nlohmann::json& {
      const auto it = j.find(name);
      return it == j.end() ? kMissing : *it;
    };
    if (!j.is_object() || !member("user_id").is_string() || !member("level_id").is_number_integer() ||
        !member("score").is_number_integer() || !(member("attempts").is_null() || member("attempts").is_number_integer()) ||
        !member("replay").is_string()) {
      error = "fields missing or of the wrong kind";
      return false;
    }
    // Read as 64 bits so that the range check sees the number before it is narrowed: a level of
    // 4294967297 is refused instead of becoming 1.
    const auto level = member("level_id").get<int64_t>();
    const auto score = member("score").get<int64_t>();
    const auto attempts = member("attempts").is_null() ? int64_t{0} : member("attempts").get<int64_t>();
    if (level < 1 || level > 1'000'000'000 || score < 0 || score > 2'000'000'000 || attempts < 0) {
      error = "a number out of range";
      return false;
    }
    // The entry is filled only after the checks, so text they refuse leaves it unchanged.
    entry.userId = member("user_id").get<std::string>();
    entry.levelId = static_cast<int>(level);
    entry.score = static_cast<int>(score);
    // A stored count above the limit is cut to it, 900 to 5. The entry is still loaded and may be
    // sent again; its next failure gives it up.
    entry.attempts = static_cast<int>(std::min<int64_t>(attempts, kMaxAttempts));
    entry.replay = member("replay").get<std::string>();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

void PendingScores::Load() {
  entries_.clear();
  std::vector<std::string> names;
  for (const std::filesystem::path& file : engine::FileSystem::ListFiles(folder_)) {
    const std::string name = file.filename().string();
    if (IsEntryFile(name)) names.push_back(name);
  }
  // Sorted by number, not as text: names are padded to six digits only, and as text
  // "score-1000000" would come before "score-999999".
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return SequenceOf(a) < SequenceOf(b); });
  for (const std::string& name : names) {
    std::string error;
    const auto text = engine::FileSystem::ReadRegularFile(folder_ / name, kMaxFileBytes, error);
    PendingScore entry;
    if (!text || !FromText(*text, entry, error)) {
      engine::Log::Errorf(kTag, "waiting score {} unreadable ({}); removed", name, error);
      engine::FileSystem::Remove(folder_ / name);
      continue;
    }
    entry.fileName = name;
    entries_.push_back(std::move(entry));
  }
  while (entries_.size() > kMaxEntries) Drop(0, "more scores wait than are kept");
}

bool PendingScores::Add(PendingScore entry) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const PendingScore& waiting = entries_[i];
    if (waiting.levelId != entry.levelId || waiting.userId != entry.userId) continue;
    // On equal scores the one already waiting stays, with its file and its count of failures.
    if (waiting.score >= entry.score) {
      engine::Log::Infof(kTag, "level {}: a score of {} waits already; {} is not kept", entry.levelId, waiting.score,
                         entry.score);
      return false;
    }
    engine::FileSystem::Remove(folder_ / waiting.fileName);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  entry.fileName = NextFileName();
  entry.attempts = 0;
  // Written before it joins the list, so a failed write leaves no listed entry without a file.
  if (!Write(entry)) {
    engine::Log::Errorf(kTag, "level {}: score {} could not be kept in {}", entry.levelId, entry.score, folder_.string());
    return false;
  }
  // Joining at the end keeps the list oldest first, so the trimming below, which drops index 0,
  // spares the new entry.
  entries_.push_back(std::move(entry));
  while (entries_.size() > kMaxEntries) Drop(0, "more scores wait than are kept");
  return true;
}

void PendingScores::Remove(const std::string& fileName) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].fileName != fileName) continue;
    engine::FileSystem::Remove(folder_ / fileName);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// With a limit of 5, the first four failures are saved and return false; the fifth drops the
// entry. An unknown name changes nothing and returns false.
bool PendingScores::CountFailure(const std::string& fileName) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    PendingScore& entry = entries_[i];
    if (entry.fileName != fileName) continue;
    ++entry.attempts;
    if (entry.attempts >= kMaxAttempts) {
      // Drop erases the element that entry refers to, so entry must not be used after this call.
      Drop(i, "the server did not answer its sends");
      return true;
    }
    // Saved at once, so the count goes on after a restart.
    Write(entry);
    return false;
  }
  return false;
}

void PendingScores::AdoptUser(const std::string& fileName, const std::string& userId) {
  for (PendingScore& entry : entries_) {
    if (entry.fileName != fileName) continue;
    entry.userId = userId;
    Write(entry);
  }
}

bool PendingScores::Write(const PendingScore& entry) const {
  return engine::FileSystem::CreateDirectories(folder_) &&
         engine::FileSystem::WriteAtomic(folder_ / entry.fileName, ToText(entry));
}

// The index must be below the size of the list. Logging and deleting the file come before the
// erase because both read from the element.
void PendingScores::Drop(size_t index, const char* why) {
  const PendingScore& entry = entries_[index];
  engine::Log::Errorf(kTag, "level {}: score {} given up ({})", entry.levelId, entry.score, why);
  engine::FileSystem::Remove(folder_ / entry.fileName);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string PendingScores::NextFileName() const {
  long long last = 0;
  // One above the highest number still waiting: with 3 and 7 waiting the next is
  // "score-000008.json", with none "score-000001.json".
  for (const PendingScore& entry : entries_) last = std::max(last, SequenceOf(entry.fileName));
  char name[64];
  std::snprintf(name, sizeof name, "%s%06lld%s", kPrefix, last + 1, kSuffix);
  return name;
}
