/*
 * Reads and writes whole text files through the engine's file system, turning failures into log
 * entries, so an empty file and one that could not be read look the same to the caller.
 */
#include "content/ResourceIOTool.h"

#include <cerrno>
#include <cstring>

#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace VorniskTools {

std::string ResourceIOTool::ReadStringByFile(const std::string& path) {
  // A directory is turned away with the same warning as a missing path.
  if (!engine::FileSystem::Exists(path) || engine::FileSystem::IsDirectory(path)) {
    engine::Log::Warn("Content", "path dont exists ! : " + path);
    return "";
  }
  auto text = engine::FileSystem::ReadText(path);
  if (!text) {
    engine::Log::Error("Content", std::string("Load text fail ! message:") + std::strerror(errno));
    return "";
  }
  return *text;
}

bool ResourceIOTool::WriteStringByFile(const std::string& path, const std::string& content) {
  if (!engine::FileSystem::WriteAtomic(path, content)) {
    engine::Log::Error("Content", std::string("File Create Fail! \n") + path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace VorniskTools
