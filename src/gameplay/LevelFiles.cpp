#include "gameplay/LevelFiles.h"

#include <exception>

#include "content/AESUtils.h"
#include "content/ContentLimits.h"
#include "content/DataManager.h"
#include "content/GameConfig.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"

namespace {
constexpr const char* kTag = "Level";

bool LooksLikeJson(const std::string& text) {
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    return c == '[' || c == '{';
  }
  return false;
}
}  // namespace

std::string LevelFiles::Plaintext(const std::string& text) {
  if (LooksLikeJson(text)) return text;
  return VorniskTools::AESUtils::AESDecryptBytes(text, GameConfig::aesKey());
}

bool LevelFiles::Load(const std::string& levelFileName, const LevelFileReader::Receiver& receiver) {
  if (levelFileName.empty()) {
    engine::Log::Error(kTag, "no level file for this difficulty");
    return false;
  }
  const std::string builtIn = "Level/" + levelFileName;
  if (engine::Resources::Resolve(builtIn, {".json", ".txt", ".bytes", ""})) {
    // A damaged built-in level is a fault of the build and fails the run set-up.
    DataManager::LoadResourDataDecrypt(builtIn, receiver);
    return true;
  }
  // A damaged download is deleted by the loader (so it is fetched again) and the run refused: a
  // level cut short would end as a win of the notes read so far.
  return DataManager::LoadConfigDataFromPath(GameConfig::songLevelPatch() + levelFileName + ".json", receiver);
}

bool LevelFiles::LoadFile(const std::filesystem::path& file, const LevelFileReader::Receiver& receiver) {
  std::string why;
  const auto text = engine::FileSystem::ReadRegularFile(file, ContentLimits::kMaxLevelFileBytes, why);
  if (!text) {
    engine::Log::Errorf(kTag, "cannot read level file {}: {}", file.string(), why);
    return false;
  }
  bool read = false;
  try {
    read = LevelFileReader::ReadEntries(Plaintext(*text), receiver);
  } catch (const std::exception& e) {
    engine::Log::Errorf(kTag, "level file {} is neither JSON nor a readable envelope: {}", file.string(),
                        e.what());
  }
  if (!read) DeleteIfDownloaded(file);
  return read;
}

void LevelFiles::DeleteIfDownloaded(const std::filesystem::path& file) {
  // Only the level folder's own files: a file the player named on the command line is theirs.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec || !engine::FileSystem::IsInside(GameConfig::songLevelPatch(), absolute)) return;
  engine::Log::Error(kTag, "删除有问题的文件:" + file.string());
  engine::FileSystem::Remove(absolute);
}
