// Request paths against the content server's resolver: nothing outside the served folder, ever.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FuzzEngine.h"
#include "StaticFileServer.h"
#include "engine/io/FileSystem.h"

namespace {
const std::filesystem::path& Root() {
  // The folder tree is built once per process, on the first input; the process id in its name
  // keeps parallel fuzzers apart. secret.txt lies beside root, reachable by climbing with ".." or
  // through the link out.txt.
  static const std::filesystem::path root = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("temposight-fuzz-serve-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "root/sub");
    std::ofstream(dir / "root/sub/a.txt") << "a";
    std::ofstream(dir / "secret.txt") << "s";
    // With an error code, a link that cannot be created does not throw; the other paths are still
    // tried.
    std::error_code ec;
    std::filesystem::create_symlink(dir / "secret.txt", dir / "root/out.txt", ec);
    return std::filesystem::canonical(dir / "root");
  }();
  return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = content_tool::StaticFileServer::Resolve(Root(), FuzzText(data, size));
  // No result counts as a refusal and passes.
  if (file && !engine::FileSystem::IsInside(Root(), *file)) __builtin_trap();
  return 0;
}
