#include "content/FileTool.h"

#include <algorithm>
#include <filesystem>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace VorniskTools {

namespace fs = std::filesystem;

namespace {

bool PassesFilter(const std::string& name, const std::optional<std::vector<std::string>>& expandNames) {
  if (!expandNames) return true;
  if (expandNames->empty()) return name.find('.') == std::string::npos;
  return std::any_of(expandNames->begin(), expandNames->end(), [&](const std::string& ext) {
    const std::string suffix = "." + ext;
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

void Collect(const fs::path& folder, const std::optional<std::vector<std::string>>& expandNames,
             std::vector<std::string>& out) {
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
    // Linked folders are not followed: a link loop would never end.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(it->path());
    } else if (it->is_regular_file(ec)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& file : files) {
    if (PassesFilter(file.filename().string(), expandNames)) out.push_back(file.string());
  }
  for (const fs::path& sub : folders) Collect(sub, expandNames, out);
}

}  // namespace

std::vector<std::string> FileTool::GetAllFileNamesByPath(
    const std::string& path, const std::optional<std::vector<std::string>>& expandNames) {
  std::vector<std::string> out;
  Collect(path, expandNames, out);
  return out;
}

std::string FileTool::RemoveExpandName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void FileTool::CreatFilePath(const std::string& filepath) {
  const fs::path parent = fs::path(filepath).parent_path();
  if (!parent.empty()) engine::FileSystem::CreateDirectories(parent);
}

std::vector<uint8_t> FileTool::GetBytesFromFile(const std::string& filePath) {
  auto bytes = engine::FileSystem::ReadBytes(filePath);
  if (!bytes || engine::FileSystem::IsDirectory(filePath)) {
    engine::Log::Error("Content", "File is not Exists");
    return {};
  }
  return *bytes;
}

}  // namespace VorniskTools
