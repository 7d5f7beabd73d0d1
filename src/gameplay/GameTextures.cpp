/*
 * Draws the game's pictures from code: `Register` gives the library a name, a pixel size and a
 * paint callback per picture. Most callbacks combine a distance function, negative inside the
 * shape, with a shade function that picks the colour, both working in coordinates from -1 to 1
 * with y up. The helpers above `Register` build such pairs for recurring looks. Callbacks capture
 * colours and shapes by value, so they don't depend on locals of `Register` whenever the library
 * runs them. Other code finds the pictures by name only, so a renamed entry must be renamed at its
 * users too.
 */
#include "gameplay/GameTextures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/ProceduralTexture.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"
#include "gameplay/SceneryBuilder.h"

using engine::ProceduralTexture;
using engine::Texture;

namespace {

// The clamp lets callers pass a factor outside 0..1, as `noteFace` does near its corners, without
// overshooting either colour.
glm::vec4 Mix(const glm::vec4& a, const glm::vec4& b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// Fill with a soft top light, darker towards the bottom, and a thin darker rim.
ProceduralTexture::Shade Glossy(glm::vec4 base, float rim = 0.08f) {
  // At the bottom (p.y = -1) the colour is 75% of the base, at the top it is 35% of the way to
  // white. Scaling and mixing also change alpha, so the base alpha is put back last: the grey of
  // the dark heart keeps 0.75 instead of fading to 0.56.
  return [base, rim](glm::vec2 p, float d) {
    glm::vec4 c = Mix(base * 0.75f, Mix(base, glm::vec4(1.0f), 0.35f), p.y * 0.5f + 0.5f);
    if (d > -rim) c = base * 0.6f;
    c.a = base.a;
    return c;
  };
}

// `size` is the texture's resolution in pixels, `nativeSize` the size it is registered to be shown
// at. They are independent: a heart is painted at 96 pixels but has a native size of 44, which
// keeps its edge crisp when enlarged.
void Shape(engine::TextureLibrary& lib, const std::string& name, int size, ProceduralTexture::Distance shape,
           ProceduralTexture::Shade shade, float nativeSize) {
  lib.Register(name, size, size, [shape, shade](Texture& t) { ProceduralTexture::Paint(t, shape, shade); },
               glm::vec2(nativeSize));
}

// Taking the minimum of distances joins shapes. The ring covers radii 0.65 to 0.79.
float Sight(glm::vec2 p) {
  // Ring, four ticks and a centre dot.
  float d = std::abs(glm::length(p) - 0.72f) - 0.07f;
  // Folding the plane with abs, then ordering the two axes by max and min, maps the four arms onto
  // one, so a single rectangle draws all four ticks. Each runs from 0.68 to 0.96 and so crosses
  // the ring.
  const glm::vec2 a = glm::abs(p);
  d = std::min(d, ProceduralTexture::RoundRect(glm::vec2(std::max(a.x, a.y) - 0.82f, std::min(a.x, a.y)), {0.14f, 0.05f}, 0.03f));
  d = std::min(d, glm::length(p) - 0.12f);
  return d;
}

// Taking the maximum with a negated distance subtracts a shape. At the middle of a bar, (0.25, 0),
// the disc gives -0.7 and the negated bar about 0.12, so the result is positive and the point is
// left empty.
float PauseIcon(glm::vec2 p) {
  const float disc = glm::length(p) - 0.95f;
  const float bars = std::min(ProceduralTexture::RoundRect(p - glm::vec2(-0.25f, 0), {0.12f, 0.45f}, 0.06f),
                              ProceduralTexture::RoundRect(p - glm::vec2(0.25f, 0), {0.12f, 0.45f}, 0.06f));
  return std::max(disc, -bars);  // the bars are cut out of the disc
}

// A horizontal gradient with a highlight on the upper half only. The highlight mixes towards
// opaque white, so it also raises alpha: for a background of alpha 0.35 it gives 0.48 at p.y =
// 0.5. The last argument sets 8-pixel borders left and right, which keep the round ends when the
// bar is stretched.
void Bar(engine::TextureLibrary& lib, const std::string& name, glm::vec4 left, glm::vec4 right) {
  lib.Register(name, 128, 16, [left, right](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::RoundRect(p, {0.99f, 0.9f}, 0.85f); },
                             [left, right](glm::vec2 p, float) {
                               glm::vec4 c = Mix(left, right, p.x * 0.5f + 0.5f);
                               return Mix(c, glm::vec4(1.0f), std::max(0.0f, p.y) * 0.4f);
                             });
  }, glm::vec2(128, 16), glm::vec4(8, 0, 8, 0));
}

// A numbered ring for the multi-hit notes: `count` dots around it.
void MoreHit(engine::TextureLibrary& lib, int count) {
  lib.Register("morehit_" + std::to_string(count), 64, 64, [count](Texture& t) {
    ProceduralTexture::Paint(
        t, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.98f); },
        [count](glm::vec2 p, float) {
          glm::vec4 c = Mix(glm::vec4(0.55f, 0.2f, 0.95f, 1), glm::vec4(0.95f, 0.6f, 1.0f, 1), p.y * 0.5f + 0.5f);
          for (int i = 0; i < count; ++i) {
            // The quarter turn added to the angle puts the first dot at the top; the others follow
            // counterclockwise at equal steps. With 4 dots they stand at 90, 180, 270 and 360
            // degrees, 0.55 from the centre.
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count) + 1.5708f;
            if (glm::length(p - 0.55f * glm::vec2(std::cos(a), std::sin(a))) < 0.16f) c = glm::vec4(1.0f);
          }
          return c;
        });
  });
}

}  // namespace

void GameTextures::Register(engine::TextureLibrary& lib) {
  const glm::vec4 red(0.95f, 0.22f, 0.32f, 1), gold(1.0f, 0.82f, 0.2f, 1), grey(0.35f, 0.35f, 0.4f, 0.75f);
  Shape(lib, "heart_bright", 96, ProceduralTexture::Heart, Glossy(red), 44);
  Shape(lib, "heart_dark", 96, ProceduralTexture::Heart, Glossy(grey), 44);
  auto star = [](glm::vec2 p) { return ProceduralTexture::Star(p, 0.97f, 0.45f); };
  Shape(lib, "star_bright", 96, star, Glossy(gold), 44);
  Shape(lib, "star_dark", 96, star, Glossy(grey), 44);
  Shape(lib, "sight", 128, Sight, [](glm::vec2, float) { return glm::vec4(1.0f, 1.0f, 1.0f, 0.95f); }, 120);
  Shape(lib, "btn_pause", 96, PauseIcon, [](glm::vec2, float) { return glm::vec4(1.0f, 1.0f, 1.0f, 0.85f); }, 72);
  Shape(lib, "coin", 64, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.95f); },
        [gold](glm::vec2 p, float d) {
          // The embossed ring covers radii 0.54 to 0.66. Multiplying gold by 0.7 lowers its alpha
          // as well, hence the reset to 1 afterwards.
          glm::vec4 c = Glossy(gold, 0.15f)(p, d);
          if (std::abs(glm::length(p) - 0.6f) < 0.06f) c = gold * 0.7f;
          c.a = 1;
          return c;
        },
        48);
  // A glow whose alpha falls with the square of the distance to the edge: 1 at the centre, 0.25
  // half way out, 0 at the rim.
  lib.Register("coin_light", 64, 64, [](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 1.0f); },
                             [](glm::vec2 p, float) { return glm::vec4(1.0f, 0.95f, 0.6f, std::pow(1.0f - glm::length(p), 2.0f)); });
  });
  // The 20-pixel borders keep the round corners when this tile is drawn sliced, as the endless
  // banner does with it.
  lib.Register("start_hint", 64, 64, [](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::RoundRect(p, {0.97f, 0.97f}, 0.5f); },
                             [](glm::vec2, float) { return glm::vec4(0.05f, 0.05f, 0.12f, 0.55f); });
  }, glm::vec2(64), glm::vec4(20));

  // Red edges over a clear middle: the miss flash.
  lib.Register("vignette", 64, 128, [](Texture& t) {
    // This picture writes its pixels directly, four bytes each. The colour is white everywhere and
    // only alpha varies, so the tint of whatever draws it decides the colour seen.
    auto& px = t.MutablePixels();
    for (int y = 0; y < t.height(); ++y) {
      for (int x = 0; x < t.width(); ++x) {
        // The half pixel samples at pixel centres, which makes opposite edges come out equal.
        const glm::vec2 p((x + 0.5f) / t.width() * 2 - 1, (y + 0.5f) / t.height() * 2 - 1);
        // Clear up to 0.55 from the middle, then rising to the border. Squaring softens the start:
        // at 0.775 `edge` is 0.5 and alpha 63 of 255. Each axis is measured on its own scale, so
        // the band is proportionally as wide on the long side as on the short one.
        const float edge = std::clamp((std::max(std::abs(p.x), std::abs(p.y)) - 0.55f) / 0.45f, 0.0f, 1.0f);
        const size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
        px[i] = px[i + 1] = px[i + 2] = 255;
        px[i + 3] = static_cast<uint8_t>(edge * edge * 255.0f);
      }
    }
  }, glm::vec2(720, 1280));

  Bar(lib, "progress_bar", glm::vec4(0.3f, 0.9f, 1.0f, 1), glm::vec4(0.6f, 1.0f, 0.8f, 1));
  Bar(lib, "progress_bg", glm::vec4(0, 0, 0, 0.35f), glm::vec4(0, 0, 0, 0.35f));
  Bar(lib, "fever_bar", glm::vec4(0.2f, 0.5f, 1.0f, 1), glm::vec4(0.4f, 0.85f, 1.0f, 1));
  Bar(lib, "fever_bar_fever", glm::vec4(1.0f, 0.35f, 0.15f, 1), glm::vec4(1.0f, 0.85f, 0.2f, 1));
  Bar(lib, "fever_bg", glm::vec4(0.05f, 0.1f, 0.3f, 0.6f), glm::vec4(0.05f, 0.1f, 0.3f, 0.6f));
  Bar(lib, "fever_bg_fever", glm::vec4(0.35f, 0.08f, 0.05f, 0.7f), glm::vec4(0.35f, 0.08f, 0.05f, 0.7f));
  lib.Register("collect_blue", 32, 32, [](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::Star(p, 0.97f, 0.35f, 4); },
                             [](glm::vec2, float) { return glm::vec4(0.5f, 0.8f, 1.0f, 1); });
  });
  lib.Register("collect_fever", 32, 32, [](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::Star(p, 0.97f, 0.35f, 4); },
                             [](glm::vec2, float) { return glm::vec4(1.0f, 0.6f, 0.2f, 1); });
  });
  Shape(lib, "player_ava_bg", 96, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.97f); },
        Glossy(glm::vec4(0.3f, 0.7f, 1.0f, 1)), 96);
  Shape(lib, "bot_ava_bg", 96, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.97f); },
        Glossy(glm::vec4(0.8f, 0.4f, 0.9f, 1)), 96);
  Shape(lib, "default_avatar", 96,
        [](glm::vec2 p) {
          return std::min(ProceduralTexture::Circle(p - glm::vec2(0, 0.3f), 0.38f),
                          ProceduralTexture::RoundRect(p - glm::vec2(0, -0.6f), {0.65f, 0.35f}, 0.3f));
        },
        [](glm::vec2, float) { return glm::vec4(0.9f, 0.9f, 0.95f, 1); }, 96);

  // Skies: day and night gradients from the top colour down to the fog colour at the horizon.
  for (int i = 2; i <= 7; ++i) {
    // Registers "bg_day_2" to "bg_day_7" and the night names alike; there is no sky for index 0 or
    // 1 here. The colours come from `SceneryBuilder`, so sky and scenery change together.
    for (int night = 0; night < 2; ++night) {
      const glm::vec4 top = SceneryBuilder::SkyTop(i, night != 0);
      const glm::vec4 horizon = SceneryBuilder::SkyHorizon(i, night != 0);
      lib.Register((night ? "bg_night_" : "bg_day_") + std::to_string(i), 32, 256,
                   [top, horizon, night, i](Texture& t) {
                     ProceduralTexture::Gradient(t, top, horizon, night ? 140 : 0, glm::vec4(1.0f), static_cast<uint64_t>(i));
                   },
                   glm::vec2(720, 1280));
    }
  }

  // Notes: a bright face with a darker rim, by kind.
  auto noteFace = [&](const std::string& name, glm::vec4 color) {
    lib.Register(name, 64, 64, [color](Texture& t) {
      ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::RoundRect(p, {1.0f, 1.0f}, 0.3f); },
                               [color](glm::vec2 p, float d) {
                                 // The outer 0.18 is the rim at 55% of the colour. Inside, the
                                 // face is 25% lighter at the centre, fading to nothing at
                                 // distance 1. Beyond that, towards the corners, the factor turns
                                 // negative and `Mix` clamps it to 0.
                                 glm::vec4 c = d > -0.18f ? color * 0.55f : Mix(color, glm::vec4(1.0f), 0.25f - 0.25f * glm::length(p));
                                 c.a = 1;
                                 return c;
                               });
    });
  };
  // These names are repeated in the table in `GameVisuals::NoteMaterial`, which looks the textures
  // up by them.
  noteFace("note_normal", glm::vec4(0.25f, 0.85f, 1.0f, 1));
  noteFace("note_star", gold);
  noteFace("note_slider", glm::vec4(0.4f, 1.0f, 0.55f, 1));
  noteFace("note_morehit", glm::vec4(0.7f, 0.35f, 1.0f, 1));
  noteFace("note_boom", glm::vec4(0.25f, 0.22f, 0.25f, 1));
  noteFace("note_coin", gold);
  // Provides "morehit_1" to "morehit_4"; a higher count has no texture unless this bound is
  // raised.
  for (int count = 1; count <= 4; ++count) MoreHit(lib, count);
}
