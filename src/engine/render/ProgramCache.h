#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Linked GL programs kept across starts as the driver's own binaries (glGetProgramBinary), one
// file per program in the user's cache folder. A file is used only when it was written by this
// driver (vendor, renderer and version) for these very sources, is whole (length and checksum)
// and the driver takes it back; anything else is refused with a log line, the program compiled
// from source and the file written anew. Without a folder, or with a driver that offers no binary
// format, every program is simply compiled. Needs a current GL context.
class ProgramCache {
 public:
  enum class Outcome { Compiled, Loaded };

  // An empty folder keeps nothing.
  explicit ProgramCache(std::filesystem::path folder);
  // $XDG_CACHE_HOME/temposight/programs, else ~/.cache/temposight/programs; empty without either.
  static std::filesystem::path DefaultFolder();

  // A linked program of these sources, 0 when they do not compile or link (logged).
  uint32_t Link(const std::string& name, const std::string& vertexSource, const std::string& fragmentSource);
  // How the last Link came by its program.
  Outcome lastOutcome() const { return lastOutcome_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path FileOf(const std::string& name) const;

  // The file format, apart so that it can be checked without a driver. `identity` names the
  // driver and the sources; Decode gives the binary and its format, or nothing (with `why`).
  struct Binary {
    uint32_t format = 0;
    std::string bytes;
  };
  static std::string Encode(std::string_view identity, const Binary& binary);
  static std::optional<Binary> Decode(std::string_view file, std::string_view identity, std::string& why);
  // The identity of the current driver and these sources.
  static std::string Identity(const std::string& vertexSource, const std::string& fragmentSource);

 private:
  std::optional<uint32_t> LoadCached(const std::string& name, const std::string& identity);
  void Store(const std::string& name, const std::string& identity, uint32_t program);

  std::filesystem::path folder_;
  bool binariesOffered_ = false;
  Outcome lastOutcome_ = Outcome::Compiled;
};

}  // namespace engine
