/*
 * Checks file names, path containment, atomic writes, the choice of the data folder and the lookup
 * of resources and prefabs. Tests that write to disk work in an empty folder from FreshDir and
 * remove it at the end. Environment variables and extra resource roots are shared by the whole
 * process, so the tests that change them undo it before they finish.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "engine/core/GameObject.h"
#include "engine/app/Engine.h"
#include "engine/io/DataDirectory.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Resources.h"

using engine::DataDirectory;
using engine::FileSystem;
using engine::Resources;
namespace fs = std::filesystem;

namespace {

// The process id keeps test programs running at the same time apart, and the name keeps the tests
// of one program apart. Leftovers under the same name are deleted first.
fs::path FreshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("temposight-test-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(FileSystemTest, SafeFileNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"Windfall.mp3", true},   {"song name 1.json", true}, {"", false},        {".", false},
      {"..", false},            {"../x", false},            {"a/b", false},     {"a\\b", false},
      {"/etc/passwd", false},   {"a..b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(FileSystem::IsSafeFileName(c.name), c.safe) << c.name;
  // The length is given because the string would otherwise end at the zero byte, and the
  // acceptable name "a" would be tested instead.
  EXPECT_FALSE(FileSystem::IsSafeFileName(std::string("a\0b", 3)));
}

// A relative path counts from the root, so ../data2/x means /data2/x. /database/x shares its first
// letters with /data but is another folder, so comparing text prefixes is not enough.
TEST(FileSystemTest, InsideRoot) {
  EXPECT_TRUE(FileSystem::IsInside("/data", "/data/music/a.mp3"));
  EXPECT_TRUE(FileSystem::IsInside("/data/", "music/a.mp3"));
  EXPECT_FALSE(FileSystem::IsInside("/data", "/data/../etc/passwd"));
  EXPECT_FALSE(FileSystem::IsInside("/data", "../data2/x"));
  EXPECT_FALSE(FileSystem::IsInside("/data", "/database/x"));
}

TEST(FileSystemTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
  const fs::path dir = FreshDir("atomic");
  const fs::path file = dir / "sub" / "save.json";
  // FreshDir did not make the folder "sub", so the write has to create it.
  ASSERT_TRUE(FileSystem::WriteAtomic(file, "first"));
  ASSERT_TRUE(FileSystem::WriteAtomic(file, "second, longer"));
  EXPECT_EQ(FileSystem::ReadText(file).value(), "second, longer");
  EXPECT_EQ(FileSystem::ListFiles(dir / "sub").size(), 1u);
  EXPECT_EQ(FileSystem::FileSize(file), 14);
  EXPECT_EQ(FileSystem::FileSize(dir / "missing"), -1);
  EXPECT_FALSE(FileSystem::ReadText(dir / "missing").has_value());
  fs::remove_all(dir);
}

TEST(DataDirectoryTest, FlagThenEnvironmentThenXdg) {
  const fs::path base = FreshDir("datadir");
  // The test process's own settings come back afterwards (its data folder is one of them).
  struct Restore {
    // Keeps an unset variable distinct from an empty one, and copies the value because a later
    // setenv may invalidate the pointer from getenv.
    static std::optional<std::string> Get(const char* name) {
      const char* value = std::getenv(name);
      return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Put(const char* name, const std::optional<std::string>& value) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    ~Restore() {
      Put(DataDirectory::kEnvironmentVariable, folder);
      Put("XDG_DATA_HOME", xdg);
    }
    // Read when restore is constructed, before the test's first setenv, so these hold the original
    // values.
    std::optional<std::string> folder = Get(DataDirectory::kEnvironmentVariable);
    std::optional<std::string> xdg = Get("XDG_DATA_HOME");
  } restore;
  ::setenv("XDG_DATA_HOME", (base / "xdg").c_str(), 1);
  ::unsetenv(DataDirectory::kEnvironmentVariable);
  EXPECT_EQ(DataDirectory::Resolve(), base / "xdg" / "temposight");
  ::setenv(DataDirectory::kEnvironmentVariable, (base / "env").c_str(), 1);
  EXPECT_EQ(DataDirectory::Resolve(), base / "env");
  // The environment variable is still set here, so the argument has to outrank it. Resolve also
  // creates the folder, as nothing else in the test does.
  EXPECT_EQ(DataDirectory::Resolve((base / "flag").string()), base / "flag");
  EXPECT_TRUE(fs::is_directory(base / "flag"));
  fs::remove_all(base);
}

TEST(ResourcesTest, ExtraRootComesFirstAndPathsCannotEscape) {
  const fs::path root = FreshDir("resources");
  fs::create_directories(root / "GameData");
  std::ofstream(root / "GameData" / "Probe.json") << "[1,2]";
  Resources::AddRoot(root);
  EXPECT_EQ(Resources::LoadText("GameData/Probe").value(), "[1,2]");
  EXPECT_FALSE(Resources::LoadText("GameData/Missing").has_value());
  // This path leaves the root and comes back to the same existing file, so it is refused for its
  // form and not because nothing is there. The absolute path below names that file too.
  EXPECT_FALSE(Resources::LoadText("../" + root.filename().string() + "/GameData/Probe").has_value());
  EXPECT_FALSE(Resources::Resolve(root.string() + "/GameData/Probe", {".json"}).has_value());
  Resources::ClearExtraRoots();
  fs::remove_all(root);
}

TEST(ResourcesTest, PrefabsAreBuiltByTheirRegisteredBuilder) {
  engine::Engine engine;
  engine.scenes().CreateEmptyScene("Test");
  Resources::RegisterPrefab("Test/Probe", [](engine::Transform* parent) {
    auto* go = engine::GameObject::Create("Probe", parent);
    engine::GameObject::Create("Child", &go->transform());
    return go;
  });
  auto* parent = engine::GameObject::Create("Parent");
  engine::GameObject* made = Resources::InstantiatePrefab("Test/Probe", &parent->transform());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->transform().parent(), &parent->transform());
  EXPECT_NE(made->transform().Find("Child"), nullptr);
  EXPECT_EQ(Resources::InstantiatePrefab("Test/Unknown"), nullptr);
}

TEST(ResourcesTest, AnInstalledGameFindsItsDataBesideItsProgramAndABuildTreeDoesNot) {
  const fs::path root = FreshDir("installed");
  fs::create_directories(root / "usr/share/temposight/GameData");
  fs::create_directories(root / "opt/share/temposight");  // no game data in it
  struct Case {
    const char* executable;
    const char* expected;  // "" when no installed root is found
  };
  // The programs themselves are never created; only their paths count. usr/games/temposight goes
  // up to usr and down to share/temposight, while the same folder under opt does not count because
  // it lacks GameData.
  const Case cases[] = {
      {"usr/games/temposight", "usr/share/temposight"},
      {"usr/bin/temposight-content", "usr/share/temposight"},
      {"opt/bin/temposight", ""},
      {"build/temposight", ""},
  };
  for (const auto& c : cases) {
    const auto found = Resources::InstalledRootOf(root / c.executable);
    if (*c.expected) {
      ASSERT_TRUE(found) << c.executable;
      EXPECT_EQ(*found, root / c.expected) << c.executable;
    } else {
      // The message is built only when the expectation fails, which is when found holds a path to
      // print.
      EXPECT_FALSE(found) << c.executable << " found " << found->string();
    }
  }
  EXPECT_FALSE(Resources::InstalledRootOf(""));
  // The test program runs in the build tree: the build's folders stay the roots.
  EXPECT_FALSE(Resources::InstalledRoot());
  EXPECT_TRUE(Resources::Resolve("GameData/SongList_v2", {".txt"}));
  fs::remove_all(root);
}

}  // namespace
