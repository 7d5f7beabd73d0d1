/*
 * Covers the two ways a texture enters the library: read from a PNG, or painted by a registered
 * function on first use. The first test writes a small picture to a temporary folder and reads it
 * back directly and through a resource root; the second counts how often the painter runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/io/Resources.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"

using namespace engine;

// A picture written as PNG comes back pixel for pixel, by file and by resource name; unknown
// names give nothing, once.
TEST(TextureLibraryTest, PicturesLoadFromPngByFileAndByResourceName) {
  Engine engine;
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto root = std::filesystem::temp_directory_path() / ("temposight-pictures-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "Pictures");
  std::vector<uint8_t> rgba(3 * 2 * 4);
  // The 24 bytes run from 0 to 230, all different, so swapped channels or rows would show. The
  // alpha bytes are then set to 255, making the picture opaque.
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
  // The root is dropped before its folder is deleted, so later lookups don't search a missing
  // path.
  Resources::ClearExtraRoots();
  std::filesystem::remove_all(root);
}

TEST(TextureLibraryTest, ProceduralSpritesAreBuiltOnlyWhenAskedFor) {
  Engine engine;
  auto& library = TextureLibrary::Get();
  int built = 0;
  library.Register("probe", 8, 8, [&built](Texture& t) {
    ++built;
    t.Fill(glm::vec4(1, 0, 0, 1));
  }, glm::vec2(40, 20));
  // The size comes from the registration, not from the 8 x 8 pixels, so asking for it must not run
  // the painter.
  EXPECT_EQ(library.SpriteSize("probe"), glm::vec2(40, 20));
  EXPECT_EQ(built, 0);
  auto t = library.GetTexture("probe");
  library.GetTexture("probe");
  EXPECT_EQ(built, 1);
  EXPECT_EQ(t->GetPixel(3, 3), glm::vec4(1, 0, 0, 1));
}
