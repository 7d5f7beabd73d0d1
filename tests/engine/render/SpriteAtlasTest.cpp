/*
 * Checks that small sprites are packed into one shared texture without mixing their pixels, and
 * that this lets a canvas draw different images in a single call. The first test reads the
 * library's sprites and compares them with their separate textures, the second fills a tiny
 * SpriteAtlas by hand, and the third renders a frame and counts draw calls. A sprite's uvRect
 * holds its start corner in x, y and its end corner in z, w, as fractions of the texture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "OffscreenRender.h"

using namespace engine;

namespace {

TEST(SpriteAtlasTest, SmallBuiltInSpritesShareOneTextureEachInABlockOfItsOwn) {
  Engine engine;
  auto& library = TextureLibrary::Get();
  const std::vector<std::string> names = {"heart", "star", "ring", "circle", "glow", "spark"};
  std::vector<Sprite> sprites;
  for (const std::string& name : names) sprites.push_back(library.GetSprite(name));
  for (size_t i = 0; i < sprites.size(); ++i) {
    const Sprite& s = sprites[i];
    const auto own = library.GetTexture(names[i]);
    EXPECT_EQ(s.texture, sprites[0].texture) << names[i];
    EXPECT_NE(s.texture, own) << names[i];
    // Packing must not change the size a sprite reports: it stays that of its own picture and not
    // that of the shared texture.
    EXPECT_EQ(s.pixelSize, glm::ivec2(own->width(), own->height())) << names[i];
    // The picture's pixels, where the rectangle says.
    const int x0 = static_cast<int>(s.uvRect.x * s.texture->width() + 0.5f), y0 = static_cast<int>(s.uvRect.y * s.texture->height() + 0.5f);
    // Mismatches are counted and checked once per sprite, which keeps a misplaced rectangle from
    // printing a failure for each pixel.
    int wrong = 0;
    for (int y = 0; y < own->height(); ++y) {
      for (int x = 0; x < own->width(); ++x) wrong += s.texture->GetPixel(x0 + x, y0 + y) == own->GetPixel(x, y) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << names[i];
    // Aligned to a block twice its size, which no other sprite enters.
    EXPECT_EQ(x0 % (2 * own->width()), 0) << names[i];
    // Taking j below i compares each pair once. Doubling the extent from the start corner gives
    // the whole block: a sprite from 0 to 0.25 owns 0 to 0.5. The comparisons use <=, so blocks
    // may touch but not overlap.
    for (size_t j = 0; j < i; ++j) {
      const glm::vec4 a = s.uvRect, b = sprites[j].uvRect;
      const glm::vec2 aEnd = glm::vec2(a) + 2.0f * (glm::vec2(a.z, a.w) - glm::vec2(a));
      const glm::vec2 bEnd = glm::vec2(b) + 2.0f * (glm::vec2(b.z, b.w) - glm::vec2(b));
      const bool apart = aEnd.x <= b.x || bEnd.x <= a.x || aEnd.y <= b.y || bEnd.y <= a.y;
      EXPECT_TRUE(apart) << names[i] << " and " << names[j];
    }
  }
  // A sprite whose edges show would bleed at its border: it keeps a texture of its own.
  const Sprite white = library.GetSprite("white");
  EXPECT_EQ(white.texture, library.GetTexture("white"));
  EXPECT_EQ(white.uvRect, glm::vec4(0, 0, 1, 1));
}

TEST(SpriteAtlasTest, AChangedPictureIsCopiedAgainAndAFullAtlasRefuses) {
  // One red pixel inside a transparent picture marks the copy: it must turn up 3 pixels right and
  // 3 rows on from the corner that `rect` gives.
  Texture dot("dot", 8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) dot.SetPixel(x, y, glm::vec4(1, 1, 1, 0));
  }
  dot.SetPixel(3, 3, glm::vec4(1, 0, 0, 1));
  SpriteAtlas atlas(32);
  glm::vec4 rect;
  ASSERT_TRUE(atlas.Add(dot, rect));
  EXPECT_EQ(atlas.texture()->GetPixel(static_cast<int>(rect.x * 32) + 3, static_cast<int>(rect.y * 32) + 3), glm::vec4(1, 0, 0, 1));
  dot.SetPixel(3, 3, glm::vec4(0, 0, 1, 1));
  // The picture is copied to the place it already has, so `rect` stays valid and no further block
  // is used.
  atlas.Update(dot, rect);
  EXPECT_EQ(atlas.texture()->GetPixel(static_cast<int>(rect.x * 32) + 3, static_cast<int>(rect.y * 32) + 3), glm::vec4(0, 0, 1, 1));
  // Blocks of 16: four fit in 32 x 32.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(atlas.Add(dot, rect)) << i;
  // The first Add and the three in the loop have taken the four blocks, so the fifth has to fail.
  EXPECT_FALSE(atlas.Add(dot, rect));
  Texture odd("odd", 6, 8);
  EXPECT_FALSE(SpriteAtlas::Fits(odd));
}

TEST(SpriteAtlasTest, ImagesOfDifferentSpritesDrawInOneBatch) {
  Engine engine;
  OffscreenRender render(engine, 180, 320);
  ASSERT_TRUE(render.ok());
  GameObject* cameraObject = GameObject::Create("UICamera");
  auto* camera = cameraObject->AddComponent<Camera>();
  // An empty mask keeps scene objects out, so the draw calls counted below come from the canvas.
  camera->SetCullingMask(0);
  GameObject* canvasObject = GameObject::Create("Canvas");
  canvasObject->AddComponent<RectTransform>();
  canvasObject->AddComponent<Canvas>()->SetWorldCamera(camera);
  const char* sprites[] = {"heart", "star", "ring", "heart"};
  for (int i = 0; i < 4; ++i) {
    GameObject* o = GameObject::Create(std::string("icon") + std::to_string(i), &canvasObject->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetSizeDelta({120, 120});
    // The centres are -270, -90, 90 and 270 on a 720 wide canvas. At 4 units per pixel they land
    // near pixels 22, 67, 112 and 157, which is why width / 8 hits the first heart and width * 5 /
    // 8 the ring.
    rt->SetAnchoredPosition({-270.0f + 180 * i, 0});
    o->AddComponent<Image>(sprites[i], glm::vec4(1, 0.2f, 0.2f, 1));
  }
  render.Frame();
  EXPECT_EQ(RenderSystem::Get().frameStats().drawCalls, 1);
  // Each shows its own picture: the heart's middle is filled, the ring's is empty.
  const int y = render.height / 2;
  // The top middle has no icon, so it gives the colour that must show through the ring's hole.
  const glm::ivec3 background = render.At(render.width / 2, 5);
  EXPECT_GT(render.At(render.width / 8, y).x, 200);
  EXPECT_TRUE(OffscreenRender::Near(render.At(render.width * 5 / 8, y), background, 2));
}

}  // namespace
