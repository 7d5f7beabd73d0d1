/*
 * Checks that text put together from stored glyphs matches the same text rendered whole by the
 * font, and how the glyph store behaves once it is full. Compose plays the part of the renderer:
 * it copies a layout's quads out of the atlas into a plain alpha buffer that can be compared byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/render/Texture.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/GlyphAtlas.h"

using namespace engine;

namespace {

// The coverage a layout's quads put in each pixel of the text's block, drawn 1:1.
std::vector<uint8_t> Compose(const TextLayout& layout) {
  std::vector<uint8_t> alpha(static_cast<size_t>(layout.size.x) * layout.size.y, 0);
  const Texture& atlas = *layout.texture;
  for (const TextLayout::Quad& q : layout.quads) {
    const glm::ivec2 at(q.min), size(q.max - q.min);
    // Both axes are scaled by the width, which relies on the atlas being square.
    const glm::ivec2 from(q.uvMin * static_cast<float>(atlas.width()));
    for (int y = 0; y < size.y; ++y) {
      for (int x = 0; x < size.x; ++x) {
        const int bx = at.x + x, by = at.y + y;
        // A glyph's quad may reach past the text block; those pixels are dropped, as the buffer
        // has no room for them.
        if (bx < 0 || by < 0 || bx >= layout.size.x || by >= layout.size.y) continue;
        // Pixels are four bytes with alpha last: in an atlas 128 wide, pixel (2, 1) is at (128 +
        // 2) * 4 + 3 = 523.
        const uint8_t a = atlas.pixels()[(static_cast<size_t>(from.y + y) * atlas.width() + from.x + x) * 4 + 3];
        uint8_t& d = alpha[static_cast<size_t>(by) * layout.size.x + bx];
        // Quads of kerned neighbours can overlap. Keeping the larger value stops the empty margin
        // of one glyph from erasing the other.
        d = std::max(d, a);
      }
    }
  }
  return alpha;
}

TEST(GlyphAtlasTest, TextFromTheAtlasIsThePictureTheFontRendersWhole) {
  Engine engine;
  auto& fonts = FontLibrary::Get();
  struct Case {
    std::vector<std::string> lines;
    int size;
    FontStyle style;
    int alignment;
  };
  // Kerned pairs, a glyph reaching left of its pen, digits with separators, a space at the end,
  // centred and right-aligned lines of different widths, accents.
  const Case cases[] = {
      {{"98,765 Tap AV Wo"}, 42, FontStyle::Normal, 0},
      {{"jump Perfect"}, 30, FontStyle::Normal, 0},
      {{"Cool x12 "}, 56, FontStyle::Bold, 1},
      {{"AVAVA To.", "Ty, LT", "x"}, 64, FontStyle::Bold, 1},
      {{"Score", "1,234,567"}, 23, FontStyle::Normal, 2},
      {{"Caf\xC3\xA9 na\xC3\xAFve"}, 37, FontStyle::Normal, 0},
  };
  for (const Case& c : cases) {
    const std::string name = c.lines.front() + " at " + std::to_string(c.size);
    const auto picture = fonts.Rasterize(c.lines, c.size, c.style, c.alignment);
    const TextLayout layout = fonts.Layout(c.lines, c.size, c.style, c.alignment);
    ASSERT_TRUE(picture) << name;
    // The sizes must agree before the loop below, which indexes the picture by the composed
    // buffer's length.
    ASSERT_EQ(layout.size, glm::ivec2(picture->width(), picture->height())) << name;
    const std::vector<uint8_t> composed = Compose(layout);
    int differing = 0;
    for (size_t i = 0; i < composed.size(); ++i) differing += composed[i] != picture->pixels()[i * 4 + 3] ? 1 : 0;
    EXPECT_EQ(differing, 0) << name;
  }
  // Repeated characters share one stored glyph per size and style.
  const int before = fonts.atlas().glyphCount();
  fonts.Layout({"98,765 Tap AV Wo"}, 42, FontStyle::Normal, 0);
  EXPECT_EQ(fonts.atlas().glyphCount(), before);
}

TEST(GlyphAtlasTest, AFullAtlasIsEmptiedAndLayoutsMadeBeforeGoStale) {
  Engine engine;
  FontLibrary::Get();  // starts the font engine
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 60);
  ASSERT_NE(font, nullptr);
  GlyphAtlas atlas(128);
  const uint64_t first = atlas.generation();
  int stored = 0;
  // At size 60 the 128 pixel atlas runs out before the alphabet does. The loop ends on full(), and
  // glyphs that found no room aren't counted.
  for (uint32_t c = 'A'; c <= 'Z' && !atlas.full(); ++c) stored += atlas.Find(font, 60, 0, c) ? 1 : 0;
  EXPECT_TRUE(atlas.full());
  EXPECT_GT(stored, 2);
  EXPECT_EQ(atlas.Find(font, 60, 0, 'z'), nullptr) << "no room until emptied";
  atlas.Reset();
  EXPECT_FALSE(atlas.full());
  // The changed generation is how a holder of an older layout can tell that its glyph positions no
  // longer apply.
  EXPECT_NE(atlas.generation(), first);
  EXPECT_EQ(atlas.glyphCount(), 0);
  const GlyphAtlas::Glyph* z = atlas.Find(font, 60, 0, 'z');
  ASSERT_NE(z, nullptr);
  EXPECT_FALSE(z->blank);
  // A space has an entry too, marked blank, so null is left to mean that there was no room.
  ASSERT_NE(atlas.Find(font, 60, 0, ' '), nullptr);
  EXPECT_TRUE(atlas.Find(font, 60, 0, ' ')->blank);
  TTF_CloseFont(font);
}

}  // namespace
