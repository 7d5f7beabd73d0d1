#include <filesystem>
#include <string>

#include "Commands.h"
#include "content/AESUtils.h"
#include "content/FileTool.h"
#include "content/GameConfig.h"
#include "content/ResourceIOTool.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace content_tool {

namespace {

constexpr const char* kTag = "Encrypt";

// Encrypts every ".json" below `sourceDir` into `outDir` under its bare file name (extension
// kept). Returns the number of files that could not be written.
int EncryptFolder(const std::string& sourceDir, const std::string& outDir) {
  using VorniskTools::FileTool;
  // A folder that cannot be listed would look like an empty one and "succeed".
  std::error_code ec;
  std::filesystem::directory_iterator listing(sourceDir, ec);
  if (ec) {
    engine::Log::Error(kTag, "cannot read the folder " + sourceDir + ": " + ec.message());
    return 1;
  }
  const auto files = FileTool::GetAllFileNamesByPath(sourceDir, std::vector<std::string>{"json"});
  engine::Log::Info(kTag, "保存的路径:" + outDir);
  engine::Log::Info(kTag, "文件数量:" + std::to_string(files.size()));
  const std::string key = GameConfig::aesKey();
  const std::string vector = VorniskTools::AESUtils::DefaultVector();
  int failures = 0;
  for (const std::string& file : files) {
    const std::string name = file.substr(file.rfind('/') + 1);
    const auto text = engine::FileSystem::ReadText(file);
    if (!text) {
      engine::Log::Error(kTag, "File Create Fail! \ncannot read " + file);
      ++failures;
      continue;
    }
    std::string envelope;
    try {
      envelope = VorniskTools::AESUtils::AESEncrypt(*text, key, vector);
    } catch (const std::exception& e) {
      engine::Log::Error(kTag, std::string("File Create Fail! \n") + e.what());
      ++failures;
      continue;
    }
    if (!VorniskTools::ResourceIOTool::WriteStringByFile(outDir + name, envelope)) ++failures;
  }
  return failures;
}

}  // namespace

int Encrypt(const EncryptOptions& options) {
  const std::string& levelDir = options.levelDir;
  const std::string& gameDataDir = options.gameDataDir;
  std::string out = options.out;
  if (levelDir.empty() && gameDataDir.empty()) {
    engine::Log::Error(kTag, "nothing to do: give --level and/or --gamedata");
    return 2;
  }
  // The output gets Level/ and GameData/ folders: an empty --out or the file system's root would
  // put them at the top of the machine.
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(out, ec), ec);
  if (out.empty() || ec || resolved == resolved.root_path()) {
    engine::Log::Error(kTag, "--out must name a folder, not \"" + out + "\"");
    return 2;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  int failures = 0;
  if (!levelDir.empty()) failures += EncryptFolder(levelDir, out + "/Level/");
  if (!gameDataDir.empty()) failures += EncryptFolder(gameDataDir, out + "/GameData/");
  engine::Log::Flush();
  return failures == 0 ? 0 : 1;
}

}  // namespace content_tool
