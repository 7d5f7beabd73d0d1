/*
 * Covers three ways a texture comes into being: decoded from a PNG file, looked up as a resource
 * by name, or painted on request by a registered builder. The decoding cases write their own input
 * into a temporary folder, read it back through TextureLibrary and delete the folder at the end.
 * Resource roots are set through static calls and outlive a test body, so the case that adds one
 * also clears it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/render/HostilePictures.h"
#include "engine/io/Resources.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"

using namespace engine;

// A picture written as PNG comes back pixel for pixel, by file and by resource name; unknown
// names give nothing, once.
TEST(TextureLibraryTest, PicturesLoadFromPngByFileAndByResourceName) {
  Engine engine;
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files.
  const auto root = std::filesystem::temp_directory_path() / ("temposight-pictures-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "Pictures");
  std::vector<uint8_t> rgba(3 * 2 * 4);
  // The 24 bytes climb in tens from 0 to 230, so no two colour bytes match and a swapped channel,
  // row or column fails the comparison.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 10);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  ASSERT_TRUE(Screenshot::WritePng(root / "Pictures" / "tiny.png", rgba, 3, 2));

  auto direct = TextureLibrary::LoadFile(root / "Pictures" / "tiny.png", "tiny");
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->width(), 3);
  EXPECT_EQ(direct->height(), 2);
  EXPECT_EQ(direct->pixels(), rgba);

  Resources::AddRoot(root);
  auto& library = TextureLibrary::Get();
  auto byName = library.GetTexture("Pictures/tiny");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->pixels(), rgba);
  EXPECT_EQ(library.SpriteSize("Pictures/tiny"), glm::vec2(3, 2));
  EXPECT_EQ(library.GetTexture("Pictures/missing"), nullptr);
  EXPECT_EQ(TextureLibrary::LoadFile(root / "nothing.png", "x"), nullptr);
  Resources::ClearExtraRoots();
  std::filesystem::remove_all(root);
}

// A caller's pixel limit is judged from the header, so a small file claiming a huge picture costs
// nothing; what is not a regular file (a FIFO nobody writes, a folder) is refused without waiting.
TEST(TextureLibraryTest, PicturesPastThePixelLimitAndFilesThatAreNotPicturesAreRefused) {
  const auto root = std::filesystem::path(FileSystem::CreateTemporaryDirectory("temposight-picture-limit-"));
  ASSERT_FALSE(root.empty());
  // The stream is a temporary that dies at the end of its statement, so the file is flushed and
  // closed before its path is handed to the loader.
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
    return root / name;
  };
  // The limit is inclusive: 64 x 32 is exactly the 2048 pixels allowed, while one more column
  // (2080) or row (2112) is refused below.
  const auto fits = TextureLibrary::LoadFile(write("fits.png", hostile::BlankPng(64, 32)), "fits", 64 * 32);
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(fits->width(), 64);
  EXPECT_EQ(fits->GetPixel(63, 31), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(TextureLibrary::LoadFile(write("wide.png", hostile::BlankPng(65, 32)), "wide", 64 * 32), nullptr);
  EXPECT_EQ(TextureLibrary::LoadFile(write("tall.png", hostile::BlankPng(64, 33)), "tall", 64 * 32), nullptr);

  std::string error;
  // 20000 x 1000 makes 20000000 pixels, against a limit of 4096 x 4096 = 16777216.
  const std::string huge = hostile::BlankPng(20000, 1000);
  EXPECT_EQ(TextureLibrary::Decode(huge, "huge", 4096 * 4096, error), nullptr);
  EXPECT_EQ(error, "picture of 20000 x 1000 pixels is larger than 16777216 pixels");

  ASSERT_EQ(::mkfifo((root / "fifo.png").c_str(), 0600), 0);
  EXPECT_EQ(TextureLibrary::LoadFile(root / "fifo.png", "fifo"), nullptr);
  std::filesystem::create_directory(root / "folder.png");
  EXPECT_EQ(TextureLibrary::LoadFile(root / "folder.png", "folder"), nullptr);
  std::filesystem::remove_all(root);
}

TEST(TextureLibraryTest, ProceduralSpritesAreBuiltOnlyWhenAskedFor) {
  Engine engine;
  auto& library = TextureLibrary::Get();
  int built = 0;
  // The texture is 8 x 8 but the sprite size is given apart as 40 x 20, so SpriteSize can answer
  // without running the builder.
  library.Register("probe", 8, 8, [&built](Texture& t) {
    ++built;
    t.Fill(glm::vec4(1, 0, 0, 1));
  }, glm::vec2(40, 20));
  EXPECT_EQ(library.SpriteSize("probe"), glm::vec2(40, 20));
  EXPECT_EQ(built, 0);
  auto t = library.GetTexture("probe");
  // The second request must be served from the texture already built, or the count would reach 2.
  library.GetTexture("probe");
  EXPECT_EQ(built, 1);
  EXPECT_EQ(t->GetPixel(3, 3), glm::vec4(1, 0, 0, 1));
}
