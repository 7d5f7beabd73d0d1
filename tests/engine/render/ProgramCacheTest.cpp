// Compiled programs kept across starts: a cache file is used only when it is whole and this
// driver's own for these sources; anything else is ignored and written anew, never a crash.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/app/Engine.h"
#include "engine/app/Window.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/render/ProgramCache.h"

using engine::FileSystem;
using engine::ProgramCache;
namespace fs = std::filesystem;

namespace {

constexpr const char* kVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
void main() { gl_Position = vec4(aPos, 1.0); }
)";
// The output depends on uTint, so the linker has to keep the uniform; Start looks it up to tell a
// working program from one that merely has a handle.
constexpr const char* kFs = R"(#version 330 core
uniform vec4 uTint;
out vec4 fragColor;
void main() { fragColor = uTint; }
)";

// A file that can't be read gives the same empty string as an empty one, so a caller that needs
// contents checks for that first.
std::string Bytes(const fs::path& file) { return FileSystem::ReadText(file).value_or(""); }

// Encode and Decode work on plain strings here, so this test opens no window and is not skipped on
// a machine without GL.
TEST(ProgramCacheFileTest, OnlyAWholeFileOfTheSameIdentityDecodes) {
  const std::string identity = "Mesa\nllvmpipe\n4.5 Mesa 22.3.6\n4.50\n1234";
  // The explicit length keeps the zero byte in the middle, where a plain C string would end after
  // two bytes. The 17 are 4 leading bytes, 12 characters of text and the literal's closing zero.
  const ProgramCache::Binary binary{0x8740, std::string("\x01\x02\x00\x7f binary body", 17)};
  const std::string file = ProgramCache::Encode(identity, binary);
  std::string why;
  const auto back = ProgramCache::Decode(file, identity, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->format, binary.format);
  EXPECT_EQ(back->bytes, binary.bytes);

  std::string flipped = file;
  // One flipped bit leaves the length as it was, so comparing sizes alone would not notice this
  // damage.
  flipped.back() ^= 0x20;
  std::string longer = file + "x";
  struct Case {
    const char* what;
    std::string text;
    std::string identity;
  };
  // The first six texts are damaged and come with the right identity; the last two are the intact
  // file, asked for under an identity that differs.
  const Case cases[] = {
      {"empty", "", identity},
      {"garbage", std::string(300, '\x5a'), identity},
      {"cut in the header", file.substr(0, 12), identity},
      {"cut in the binary", file.substr(0, file.size() - 3), identity},
      {"one byte of the binary changed", flipped, identity},
      {"a byte too many", longer, identity},
      {"another driver", file, "Other\nGPU\n4.6\n4.60\n1234"},
      {"other sources", file, "Mesa\nllvmpipe\n4.5 Mesa 22.3.6\n4.50\n99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that a message left by an earlier case can't pass for this
    // one's.
    std::string reason;
    EXPECT_FALSE(ProgramCache::Decode(c.text, c.identity, reason));
    EXPECT_FALSE(reason.empty());
  }
}

class ProgramCacheTest : public ::testing::Test {
 protected:
  // The final 0 of setenv leaves a video driver already set in the environment alone. The window
  // comes before the GL queries, which need its context.
  void SetUp() override {
    engine::Log::SetQuiet(true);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    engine::WindowOptions options;
    options.width = 64;
    options.height = 64;
    options.hidden = true;
    window_ = engine::Window::Open(options);
    if (!window_) GTEST_SKIP() << "no GL context on this machine";
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    // A driver that doesn't know the query leaves formats at 0 and an error pending; the errors
    // are drained so that later GL calls start with none.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (formats <= 0) GTEST_SKIP() << "the driver offers no program binaries";
    folder_ = FileSystem::CreateTemporaryDirectory("temposight-programs");
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when no folder has been made yet.
    if (!folder_.empty()) FileSystem::RemoveAll(folder_);
  }
  // Links the test program with a fresh cache, as a new start would; checks that it works.
  ProgramCache::Outcome Start(const std::string& fragment = kFs) {
    // A new cache object each time means that only the file in folder_ carries over from one call
    // to the next.
    ProgramCache cache(folder_);
    const uint32_t program = cache.Link("test", kVs, fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_NE(linked, 0);
    EXPECT_NE(glGetUniformLocation(program, "uTint"), -1) << "a program with its uniforms";
    glDeleteProgram(program);
    return cache.lastOutcome();
  }
  // The name given to Link in Start, "test", is the stem of the file.
  fs::path file() const { return folder_ / "test.bin"; }

  // Members are destroyed in reverse order, so the window goes before the engine.
  engine::Engine engine_{engine::EngineConfig{}};
  std::unique_ptr<engine::Window> window_;
  fs::path folder_;
};

TEST_F(ProgramCacheTest, TheSecondStartLoadsWhatTheFirstCompiled) {
  EXPECT_EQ(Start(), ProgramCache::Outcome::Compiled);
  ASSERT_TRUE(FileSystem::Exists(file()));
  EXPECT_EQ(Start(), ProgramCache::Outcome::Loaded);
  EXPECT_EQ(Start(), ProgramCache::Outcome::Loaded);
  // Only the cache file is left in the folder (no temporary file).
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ProgramCacheTest, AStaleTruncatedOrForeignFileIsIgnoredAndRewritten) {
  ASSERT_EQ(Start(), ProgramCache::Outcome::Compiled);
  const std::string good = Bytes(file());
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // The folder case stands last because it leaves no file behind, while the truncating cases need
  // one to resize; every other case ends with a good file rewritten for the next.
  const Case cases[] = {
      {"truncated", [&] { fs::resize_file(file(), good.size() / 2); }},
      {"cut to nothing", [&] { fs::resize_file(file(), 0); }},
      {"a byte of the binary changed",
       [&] {
         std::string bad = good;
         bad[bad.size() - 10] ^= 0x01;
         FileSystem::WriteAtomic(file(), bad);
       }},
      {"another driver's",
       [&] {
         const ProgramCache::Binary binary{1, "whatever"};
         FileSystem::WriteAtomic(file(), ProgramCache::Encode("Other\nGPU\n9.9\n9.90\n1", binary));
       }},
      {"whole and ours, but a binary the driver refuses",
       [&] {
         // With the true identity the file passes Decode, so the refusal comes from the driver
         // itself and the cache has to fall back to compiling.
         const std::string identity = ProgramCache::Identity(kVs, kFs);
         FileSystem::WriteAtomic(file(), ProgramCache::Encode(identity, ProgramCache::Binary{1, std::string(512, '\x33')}));
       }},
      {"garbage", [&] { FileSystem::WriteAtomic(file(), std::string(4096, '\xa5')); }},
      {"a folder in its place",
       [&] {
         fs::remove(file());
         fs::create_directories(file());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    EXPECT_EQ(Start(), ProgramCache::Outcome::Compiled);
    if (fs::is_directory(file())) {
      fs::remove_all(file());
      continue;  // nothing could be written in its place; the program still works
    }
    EXPECT_EQ(Start(), ProgramCache::Outcome::Loaded) << "the file was written anew";
  }
  // Changed sources (a newer build) compile and replace the file; the old sources then compile again.
  EXPECT_EQ(Start(), ProgramCache::Outcome::Compiled);
  // A trailing comment changes the source text but not what the shader does, which shows that the
  // text decides. Both versions share one file, so going back to kFs compiles again.
  const std::string other = std::string(kFs) + "// changed\n";
  EXPECT_EQ(Start(other), ProgramCache::Outcome::Compiled);
  EXPECT_EQ(Start(other), ProgramCache::Outcome::Loaded);
  EXPECT_EQ(Start(), ProgramCache::Outcome::Compiled);
}

TEST_F(ProgramCacheTest, WithoutAFolderEveryStartCompiles) {
  // One cache object links twice here, so the second Compiled also shows that it doesn't reuse its
  // own earlier result.
  ProgramCache cache{fs::path()};
  EXPECT_NE(cache.Link("test", kVs, kFs), 0u);
  EXPECT_EQ(cache.lastOutcome(), ProgramCache::Outcome::Compiled);
  EXPECT_NE(cache.Link("test", kVs, kFs), 0u);
  EXPECT_EQ(cache.lastOutcome(), ProgramCache::Outcome::Compiled);
}

}  // namespace
