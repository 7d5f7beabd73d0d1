/*
 * Registers the UI's pictures as code that paints them, so no image files are involved here. Each
 * shape is a function of a point p, with both axes running from about -1 to 1 and y pointing up,
 * that returns a distance: negative inside, positive outside. Shapes are combined with min (either
 * one), max (only the overlap) and max with a negated shape (cut out). Helpers such as RoundBox,
 * Icon and Badge pair a shape with a colour rule and register the result under a name, and
 * IsSliced tells from that name whether the picture is nine-sliced.
 */
#include "base/UiTextures.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "engine/render/ProceduralTexture.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"

namespace {
using engine::ProceduralTexture;
using engine::Texture;

// The clamp lets callers pass factors computed from p without overshooting either colour at the
// edges.
glm::vec4 Mix(const glm::vec4& a, const glm::vec4& b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// A rounded box lighter at the top, with a thin darker rim; nine-sliced by 20 px.
void RoundBox(engine::TextureLibrary& lib, const std::string& name, glm::vec4 colour, float radius = 0.45f) {
  // The painter captures its values by copy, so it does not depend on the caller's locals staying
  // alive.
  lib.Register(name, 64, 64, [colour, radius](Texture& t) {
    ProceduralTexture::Paint(t, [radius](glm::vec2 p) { return ProceduralTexture::RoundRect(p, {0.97f, 0.97f}, radius); },
                             [colour](glm::vec2 p, float d) {
                               // Runs from 85 percent of the colour at the bottom to a fifth of
                               // the way to white at the top: a channel of 0.27 goes from about
                               // 0.23 to about 0.42.
                               glm::vec4 c = Mix(colour * 0.85f, Mix(colour, glm::vec4(1.0f), 0.2f), p.y * 0.5f + 0.5f);
                               // d is negative inside, so values above -0.06 are the thin band
                               // just within the edge.
                               if (d > -0.06f) c = colour * 0.6f;
                               // The shading above scales and mixes alpha along with the colour;
                               // an alpha of 0.96 would drop to 0.576 on the rim. Restoring it
                               // keeps the whole box evenly opaque.
                               c.a = colour.a;
                               return c;
                             });
  }, glm::vec2(64), glm::vec4(20));
}

// Paints at 96 by 96 whatever the native size, which is passed to the library separately: the red
// dot asks for 32.
void Icon(engine::TextureLibrary& lib, const std::string& name, ProceduralTexture::Distance shape, glm::vec4 colour,
          float nativeSize = 64) {
  lib.Register(name, 96, 96, [shape, colour](Texture& t) {
    ProceduralTexture::Paint(t, shape, [colour](glm::vec2 p, float) {
      glm::vec4 c = Mix(colour * 0.8f, Mix(colour, glm::vec4(1.0f), 0.3f), p.y * 0.5f + 0.5f);
      c.a = colour.a;
      return c;
    });
  }, glm::vec2(nativeSize));
}

float Triangle(glm::vec2 p) {
  // A play arrow pointing right.
  const glm::vec2 q(p.x + 0.15f, std::abs(p.y));
  // Taking the absolute y mirrors one slanted edge into two. They meet at the tip, x = 0.6 / 0.87
  // - 0.15, about 0.54, and the second term cuts the back off at x = -0.6.
  return std::max(q.y * 1.5f + q.x * 0.87f - 0.6f, -q.x - 0.45f);
}

float Note(glm::vec2 p) {
  // Scaling y by 1.4 flattens the circle into an ellipse 0.3 wide and about 0.21 high, measured
  // from its centre.
  const float head = glm::length((p - glm::vec2(-0.2f, -0.45f)) * glm::vec2(1.0f, 1.4f)) - 0.3f;
  const float stem = ProceduralTexture::RoundRect(p - glm::vec2(0.05f, 0.1f), {0.07f, 0.55f}, 0.03f);
  const float flag = ProceduralTexture::RoundRect(p - glm::vec2(0.25f, 0.55f), {0.22f, 0.08f}, 0.04f);
  return std::min(head, std::min(stem, flag));
}

float Bars(glm::vec2 p) {
  // Three bars: a playing preview.
  float d = 1e9f;
  // d starts far outside, so the first bar always replaces it; the middle bar is the tallest.
  for (int i = -1; i <= 1; ++i) {
    const float h = i == 0 ? 0.6f : 0.35f;
    d = std::min(d, ProceduralTexture::RoundRect(p - glm::vec2(0.35f * i, 0.0f), {0.1f, h}, 0.05f));
  }
  return d;
}

float Gear(glm::vec2 p) {
  const float a = std::atan2(p.y, p.x);
  const float r = glm::length(p);
  // The cosine of eight times the angle peaks eight times in a turn, which gives eight teeth. The
  // outer radius jumps between 0.72 and 0.86, so the result has the right sign but is not an exact
  // distance.
  const float teeth = 0.72f + 0.14f * (std::cos(a * 8.0f) > 0.2f ? 1.0f : 0.0f);
  // The second term cuts the hole of radius 0.28.
  return std::max(r - teeth, 0.28f - r);
}

float Crown(glm::vec2 p) {
  const float base = ProceduralTexture::RoundRect(p - glm::vec2(0, -0.45f), {0.7f, 0.15f}, 0.05f);
  // The top edge is 0.5 - 0.5 * |sin(4.7x)|: it peaks at 0.5 for x = 0 and near x = 0.67 on both
  // sides, and dips to 0 near x = 0.33. The other terms limit the sides and the bottom.
  const float body = std::max(std::abs(p.x) - 0.7f, std::max(p.y - 0.5f + 0.5f * std::abs(std::sin(p.x * 4.7f)), -p.y - 0.45f));
  return std::min(base, body);
}

float DownloadArrow(glm::vec2 p) {
  // An arrow pointing down onto a bar.
  const float stem = ProceduralTexture::RoundRect(p - glm::vec2(0.0f, 0.38f), {0.13f, 0.34f}, 0.04f);
  // A triangle with its tip at y = -0.55, widening to 0.45 either side at y = 0.05. The stem
  // starts at y = 0.04, so the two overlap without a gap.
  const float head = std::max(std::abs(p.x) * 0.8f - 0.6f * (p.y + 0.55f), p.y - 0.05f);
  const float bar = ProceduralTexture::RoundRect(p - glm::vec2(0.0f, -0.78f), {0.62f, 0.09f}, 0.04f);
  return std::min(std::min(stem, head), bar);
}

void Cover(engine::TextureLibrary& lib, const std::string& name, glm::vec4 a, glm::vec4 b) {
  lib.Register(name, 128, 128, [a, b](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::RoundRect(p, {0.97f, 0.97f}, 0.25f); },
                             [a, b](glm::vec2 p, float) {
                               // The absolute sine of the radius gives concentric rings, mixed in
                               // below at no more than 12 percent white.
                               const float ring = std::abs(std::sin(glm::length(p) * 9.0f));
                               glm::vec4 c = Mix(a, b, p.y * 0.5f + 0.5f);
                               c = Mix(c, glm::vec4(1.0f), ring * 0.12f);
                               // Scaling p up by 1.4 shrinks the note to about 71 percent. Only
                               // the sign of the distance is used, to tell inside from outside.
                               if (Note(p * 1.4f) < 0.0f) c = Mix(c, glm::vec4(1.0f), 0.8f);
                               return c;
                             });
  }, glm::vec2(128));
}

float Headphones(glm::vec2 p) {
  // A headband arc over two ear cups.
  const float r = glm::length(p - glm::vec2(0.0f, -0.05f));
  // A ring from radius 0.54 to 0.70, kept only above y = -0.05. The ear cups reach up to y = 0, so
  // they cover its cut ends.
  const float band = std::max(std::abs(r - 0.62f) - 0.08f, -(p.y + 0.05f));
  float cups = 1e9f;
  for (float side : {-1.0f, 1.0f}) {
    cups = std::min(cups, ProceduralTexture::RoundRect(p - glm::vec2(0.6f * side, -0.3f), {0.16f, 0.3f}, 0.1f));
  }
  return std::min(band, cups);
}

// A record: dark vinyl with grooves, a coloured label and a light sheen that shows its spin.
void Disc(engine::TextureLibrary& lib, const std::string& name) {
  lib.Register(name, 256, 256, [](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.98f); },
                             [](glm::vec2 p, float) {
                               const float r = glm::length(p);
                               // Tested from the centre outwards: the spindle hole must come
                               // before the label, whose radius test would also accept it.
                               if (r < 0.06f) return glm::vec4(0.05f, 0.05f, 0.08f, 1.0f);
                               if (r < 0.36f) return Mix(glm::vec4(0.95f, 0.45f, 0.3f, 1.0f), glm::vec4(0.98f, 0.75f, 0.25f, 1.0f), p.y + 0.5f);
                               // One groove takes 2 * pi / 90, about 0.07 of radius, so nearly
                               // nine fit between the label and the rim.
                               const float groove = 0.5f + 0.5f * std::sin(r * 90.0f);
                               glm::vec4 c(0.08f + 0.03f * groove, 0.08f + 0.03f * groove, 0.12f + 0.04f * groove, 1.0f);
                               // Doubling the angle gives two opposite highlights, at about 0.4
                               // radians and half a turn further. Negative cosines are cut to 0
                               // first, since the even power would turn them into two more
                               // highlights; the power itself narrows the beams.
                               const float sheen = std::pow(std::max(0.0f, std::cos(std::atan2(p.y, p.x) * 2.0f - 0.8f)), 8.0f);
                               return Mix(c, glm::vec4(0.55f, 0.6f, 0.8f, 1.0f), sheen * 0.35f);
                             });
  }, glm::vec2(256));
}

float StarShape(glm::vec2 p) { return ProceduralTexture::Star(p, 0.95f, 0.45f); }

// A result star or crown: a glossy face with a darker rim.
void Badge(engine::TextureLibrary& lib, const std::string& name, ProceduralTexture::Distance shape, glm::vec4 colour) {
  lib.Register(name, 128, 128, [shape, colour](Texture& t) {
    ProceduralTexture::Paint(t, shape, [colour](glm::vec2 p, float d) {
      glm::vec4 c = Mix(colour * 0.75f, Mix(colour, glm::vec4(1.0f), 0.45f), p.y * 0.5f + 0.5f);
      // The rim replaces the gradient, and the alpha is restored after both, as each of them
      // changes it.
      if (d > -0.07f) c = colour * 0.55f;
      c.a = colour.a;
      return c;
    });
  }, glm::vec2(128));
}

// The picture of a star theme on the progress tip: a small sky over a road.
void ThemePicture(engine::TextureLibrary& lib, const std::string& name, glm::vec4 sky, glm::vec4 ground) {
  lib.Register(name, 96, 96, [sky, ground](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::RoundRect(p, {0.95f, 0.95f}, 0.2f); },
                             [sky, ground](glm::vec2 p, float) {
                               // The horizon lies at y = -0.1. The sky has its pure colour there
                               // and fades to about a third white at the top.
                               if (p.y > -0.1f) return Mix(sky, glm::vec4(1.0f), (p.y + 0.1f) * 0.3f);
                               // The road widens towards the viewer: half its width is 0.15 at the
                               // horizon and 0.15 + 0.85 * 0.6 = 0.66 at y = -0.95.
                               const bool road = std::abs(p.x) < 0.15f + (-p.y - 0.1f) * 0.6f;
                               return road ? glm::vec4(0.85f, 0.85f, 0.95f, 1.0f) : ground;
                             });
  }, glm::vec2(96));
}

// Distance to a line with round ends: p is projected onto a-b and the position clamped to the
// ends. For a = (0, 0), b = (1, 0), r = 0.1 and p = (2, 0), h is cut from 2 to 1 and the result is
// 0.9. a and b must differ, because the squared length is the divisor.
float Segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float r) {
  const glm::vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

float Ring(glm::vec2 p, float radius, float width) { return std::abs(glm::length(p) - radius) - width; }

float CoinShape(glm::vec2 p) { return ProceduralTexture::Circle(p, 0.9f); }

float VideoShape(glm::vec2 p) {
  const float body = ProceduralTexture::RoundRect(p - glm::vec2(-0.15f, 0.0f), {0.55f, 0.45f}, 0.12f);
  const glm::vec2 q(p.x - 0.55f, std::abs(p.y));
  // The lens opens to the right: half its height grows from 0.15 at x = 0.55 to about 0.49 at x =
  // 0.93. The body ends at x = 0.4, which leaves a visible gap.
  const float lens = std::max(q.y - 0.15f - q.x * 0.9f, std::max(-q.x, q.x - 0.38f));
  return std::min(body, lens);
}

float PaletteShape(glm::vec2 p) {
  float d = glm::length(p * glm::vec2(1.0f, 1.15f)) - 0.85f;
  const glm::vec2 holes[4] = {{-0.4f, 0.3f}, {0.0f, 0.5f}, {0.4f, 0.3f}, {0.35f, -0.3f}};
  // Each max with a negated circle punches one hole of radius 0.14 into the ellipse.
  for (const glm::vec2& h : holes) d = std::max(d, -(glm::length(p - h) - 0.14f));
  return d;
}

float TaskShape(glm::vec2 p) {
  // The smaller rounded box is cut out of the larger one, leaving a border 0.14 thick. The tick's
  // two strokes share the point (-0.1, -0.3), so their round ends join.
  const float frame = std::max(ProceduralTexture::RoundRect(p, {0.7f, 0.85f}, 0.12f), -ProceduralTexture::RoundRect(p, {0.56f, 0.71f}, 0.06f));
  const float tick = std::min(Segment(p, {-0.35f, 0.0f}, {-0.1f, -0.3f}, 0.09f), Segment(p, {-0.1f, -0.3f}, {0.38f, 0.35f}, 0.09f));
  return std::min(frame, tick);
}

float SwordsShape(glm::vec2 p) {
  const float a = std::min(Segment(p, {-0.7f, -0.7f}, {0.65f, 0.65f}, 0.1f), Segment(p, {-0.45f, -0.75f}, {-0.75f, -0.45f}, 0.08f));
  // The first sword with every x negated: a long blade and a short guard across it near the lower
  // end.
  const float b = std::min(Segment(p, {0.7f, -0.7f}, {-0.65f, 0.65f}, 0.1f), Segment(p, {0.45f, -0.75f}, {0.75f, -0.45f}, 0.08f));
  return std::min(a, b);
}

float LockShape(glm::vec2 p) {
  const float body = ProceduralTexture::RoundRect(p - glm::vec2(0.0f, -0.3f), {0.6f, 0.45f}, 0.1f);
  const glm::vec2 q = p - glm::vec2(0.0f, 0.2f);
  // The ring is cut at y = 0.2 - 0.05 = 0.15, exactly the top of the body, so the shackle stands
  // on it.
  const float shackle = std::max(Ring(q, 0.38f, 0.1f), -q.y - 0.05f);
  return std::min(body, shackle);
}

float CalendarShape(glm::vec2 p) {
  const float page = ProceduralTexture::RoundRect(p - glm::vec2(0.0f, -0.1f), {0.75f, 0.68f}, 0.12f);
  const float inner = ProceduralTexture::RoundRect(p - glm::vec2(0.0f, -0.24f), {0.6f, 0.42f}, 0.05f);
  const float rings = std::min(Segment(p, {-0.35f, 0.55f}, {-0.35f, 0.85f}, 0.08f), Segment(p, {0.35f, 0.55f}, {0.35f, 0.85f}, 0.08f));
  const float day = ProceduralTexture::RoundRect(p - glm::vec2(0.15f, -0.35f), {0.16f, 0.14f}, 0.03f);
  // The day mark is joined after the inner area is cut out of the page; joined earlier, it would
  // be cut away too. The inner area sits low, which leaves a thicker header band above it.
  return std::min(std::min(std::max(page, -inner), rings), day);
}

float GridShape(glm::vec2 p) {
  // The absolute value folds the four quadrants onto one, so a single box at (0.42, 0.42) draws
  // four tiles.
  const glm::vec2 q = glm::abs(p) - glm::vec2(0.42f);
  return ProceduralTexture::RoundRect(q, {0.3f, 0.3f}, 0.1f);
}

float PersonShape(glm::vec2 p) {
  const float head = glm::length(p - glm::vec2(0.0f, 0.25f)) - 0.3f;
  // The shoulders are a flattened circle whose top lies near y = -0.27, below the head's lowest
  // point at -0.05, and which is cut off at y = -0.9.
  const float body = std::max(glm::length((p - glm::vec2(0.0f, -0.75f)) * glm::vec2(1.0f, 1.3f)) - 0.62f, -p.y - 0.9f);
  return std::min(head, body);
}

// Two-colour badge pictures: a rounded pill.
void Pill(engine::TextureLibrary& lib, const std::string& name, glm::vec4 colour) { RoundBox(lib, name, colour, 0.95f); }
}  // namespace

bool UiTextures::IsSliced(const std::string& name) {
  // rfind with position 0 tests for a prefix, so "ui_row" also covers "ui_row_mine". The bar names
  // are matched whole, because "ui_bar_fill" is a plain gradient registered without a border. A
  // new box with another kind of name has to be added here to be sliced.
  return name.rfind("ui_panel", 0) == 0 || name.rfind("btn_", 0) == 0 || name.rfind("ui_row", 0) == 0 ||
         name.rfind("tab_", 0) == 0 || name.rfind("pill_", 0) == 0 || name == "ui_tip" || name == "ui_pill" ||
         name == "ui_bar" || name == "ui_bar_bg";
}

void UiTextures::Register(engine::TextureLibrary& lib) {
  // The first name registered below stands for the whole set, so a second call on the same library
  // does nothing.
  if (lib.Has("ui_panel")) return;
  RoundBox(lib, "ui_panel", glm::vec4(0.11f, 0.13f, 0.27f, 0.96f));
  RoundBox(lib, "ui_panel_light", glm::vec4(0.2f, 0.24f, 0.45f, 0.96f));
  RoundBox(lib, "ui_row", glm::vec4(0.16f, 0.19f, 0.38f, 0.92f), 0.35f);
  RoundBox(lib, "ui_tip", glm::vec4(0.05f, 0.05f, 0.1f, 0.85f), 0.6f);
  RoundBox(lib, "btn_green", glm::vec4(0.2f, 0.78f, 0.42f, 1.0f), 0.6f);
  RoundBox(lib, "btn_blue", glm::vec4(0.22f, 0.55f, 0.95f, 1.0f), 0.6f);
  RoundBox(lib, "btn_orange", glm::vec4(1.0f, 0.6f, 0.15f, 1.0f), 0.6f);
  RoundBox(lib, "btn_purple", glm::vec4(0.62f, 0.35f, 0.95f, 1.0f), 0.6f);
  RoundBox(lib, "btn_grey", glm::vec4(0.45f, 0.47f, 0.55f, 1.0f), 0.6f);
  RoundBox(lib, "btn_red", glm::vec4(0.9f, 0.28f, 0.3f, 1.0f), 0.6f);
  RoundBox(lib, "tab_on", glm::vec4(0.98f, 0.75f, 0.2f, 1.0f), 0.6f);
  RoundBox(lib, "tab_off", glm::vec4(0.25f, 0.28f, 0.5f, 0.9f), 0.6f);
  Icon(lib, "icon_play", Triangle, glm::vec4(1.0f));
  Icon(lib, "icon_listen", Note, glm::vec4(1.0f));
  Icon(lib, "icon_listen_playing", Bars, glm::vec4(0.5f, 1.0f, 0.6f, 1.0f));
  Icon(lib, "icon_settings", Gear, glm::vec4(0.9f, 0.92f, 1.0f, 1.0f));
  Icon(lib, "icon_crown", Crown, glm::vec4(1.0f, 0.82f, 0.2f, 1.0f));
  Icon(lib, "icon_close", [](glm::vec2 p) {
    // Turns the axes by 45 degrees (0.7071 is 1 / sqrt(2)), so two upright crossing bars come out
    // as a diagonal cross.
    const glm::vec2 q = glm::abs(glm::vec2(p.x + p.y, p.x - p.y)) * 0.7071f;
    return std::min(ProceduralTexture::RoundRect(q, {0.6f, 0.12f}, 0.06f), ProceduralTexture::RoundRect(glm::vec2(q.y, q.x), {0.6f, 0.12f}, 0.06f));
  }, glm::vec4(1.0f));
  Icon(lib, "fav_on", ProceduralTexture::Heart, glm::vec4(1.0f, 0.3f, 0.45f, 1.0f));
  Icon(lib, "fav_off", ProceduralTexture::Heart, glm::vec4(0.5f, 0.5f, 0.6f, 0.8f));
  Icon(lib, "red_dot", [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.9f); }, glm::vec4(1.0f, 0.2f, 0.2f, 1.0f), 32);
  Icon(lib, "icon_rank", [](glm::vec2 p) {
    float d = 1e9f;
    const float heights[3] = {0.45f, 0.8f, 0.3f};
    for (int i = 0; i < 3; ++i) {
      // Centre and half height both use heights[i], so the bars share a base at y = -0.8 while
      // their tops reach 0.1, 0.8 and -0.2.
      d = std::min(d, ProceduralTexture::RoundRect(p - glm::vec2(-0.5f + 0.5f * i, -0.8f + heights[i]), {0.2f, heights[i]}, 0.04f));
    }
    return d;
  }, glm::vec4(0.95f, 0.85f, 0.4f, 1.0f));
  const glm::vec4 medals[3] = {{1.0f, 0.82f, 0.2f, 1.0f}, {0.8f, 0.82f, 0.88f, 1.0f}, {0.85f, 0.5f, 0.25f, 1.0f}};
  for (int i = 0; i < 3; ++i) {
    // The names count from 1: medals[0], the gold one, becomes "medal_1".
    Icon(lib, "medal_" + std::to_string(i + 1), [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.9f); }, medals[i]);
  }
  Icon(lib, "icon_headphones", Headphones, glm::vec4(1.0f));
  Disc(lib, "ui_disc");
  Badge(lib, "star_gold", StarShape, glm::vec4(1.0f, 0.8f, 0.2f, 1.0f));
  Badge(lib, "star_grey", StarShape, glm::vec4(0.32f, 0.34f, 0.45f, 1.0f));
  Badge(lib, "crown_grey", Crown, glm::vec4(0.32f, 0.34f, 0.45f, 1.0f));
  Icon(lib, "ui_coin", [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.92f); }, glm::vec4(1.0f, 0.78f, 0.18f, 1.0f));
  Icon(lib, "default_avatar_ui", [](glm::vec2 p) {
    // The head's lowest point and the top of the shoulders meet at y = -0.05.
    return std::min(ProceduralTexture::Circle(p - glm::vec2(0.0f, 0.3f), 0.35f),
                    std::max(ProceduralTexture::Circle(p - glm::vec2(0.0f, -0.75f), 0.7f), p.y + 0.05f));
  }, glm::vec4(0.75f, 0.8f, 0.95f, 1.0f));
  RoundBox(lib, "ui_row_mine", glm::vec4(0.35f, 0.3f, 0.65f, 0.95f), 0.35f);
  RoundBox(lib, "ui_bar_bg", glm::vec4(0.08f, 0.09f, 0.2f, 1.0f), 0.9f);
  lib.Register("ui_bar_fill", 64, 16, [](Texture& t) {
    ProceduralTexture::Gradient(t, glm::vec4(1.0f, 0.9f, 0.4f, 1.0f), glm::vec4(0.95f, 0.6f, 0.15f, 1.0f));
  });
  ThemePicture(lib, "theme_star_1", glm::vec4(0.3f, 0.25f, 0.7f, 1.0f), glm::vec4(0.2f, 0.5f, 0.35f, 1.0f));
  ThemePicture(lib, "theme_star_2", glm::vec4(0.85f, 0.45f, 0.3f, 1.0f), glm::vec4(0.45f, 0.3f, 0.2f, 1.0f));

  // Main menu.
  RoundBox(lib, "ui_row_light", glm::vec4(0.28f, 0.3f, 0.55f, 0.92f), 0.35f);
  Pill(lib, "ui_pill", glm::vec4(0.05f, 0.06f, 0.15f, 0.75f));
  RoundBox(lib, "ui_bar", glm::vec4(0.08f, 0.09f, 0.2f, 0.92f), 0.3f);
  Pill(lib, "pill_hot", glm::vec4(0.95f, 0.3f, 0.25f, 1.0f));
  Pill(lib, "pill_new", glm::vec4(0.2f, 0.8f, 0.45f, 1.0f));
  Pill(lib, "pill_normal", glm::vec4(0.25f, 0.5f, 0.9f, 1.0f));
  Pill(lib, "pill_endless", glm::vec4(0.7f, 0.3f, 0.95f, 1.0f));
  Pill(lib, "pill_hard", glm::vec4(0.95f, 0.45f, 0.2f, 1.0f));
  Icon(lib, "icon_download", DownloadArrow, glm::vec4(1.0f));
  const glm::vec4 gold(1.0f, 0.82f, 0.2f, 1.0f);
  const glm::vec4 violet(0.85f, 0.45f, 1.0f, 1.0f);
  // One outline serves the full and the empty star, so switching between them changes only the
  // colour.
  const auto star = [](glm::vec2 p) { return ProceduralTexture::Star(p, 0.95f, 0.42f); };
  Icon(lib, "star_full", star, gold);
  Icon(lib, "star_empty", star, glm::vec4(0.4f, 0.42f, 0.55f, 0.7f));
  // An endless level is graded in crowns.
  Icon(lib, "star_endless_full", Crown, violet);
  Icon(lib, "star_endless_empty", Crown, glm::vec4(0.45f, 0.35f, 0.55f, 0.7f));
  lib.Register("icon_coin", 96, 96, [gold](Texture& t) {
    ProceduralTexture::Paint(t, CoinShape, [gold](glm::vec2 p, float d) {
      glm::vec4 c = Mix(gold * 0.85f, Mix(gold, glm::vec4(1.0f), 0.35f), p.y * 0.5f + 0.5f);
      // Darkens an inner ring between radius 0.56 and 0.68 as well as the outer rim, giving a
      // stamped look.
      if (std::abs(glm::length(p) - 0.62f) < 0.06f || d > -0.08f) c = gold * 0.7f;
      // Scaling the gold colour also lowered its alpha; the coin has to stay opaque.
      c.a = 1.0f;
      return c;
    });
  }, glm::vec2(64));
  Icon(lib, "icon_video", VideoShape, glm::vec4(1.0f));
  Icon(lib, "icon_shop", PaletteShape, glm::vec4(1.0f));
  Icon(lib, "icon_task", TaskShape, glm::vec4(1.0f));
  Icon(lib, "icon_battle", SwordsShape, glm::vec4(1.0f));
  Icon(lib, "icon_lock", LockShape, glm::vec4(0.85f, 0.87f, 0.92f, 1.0f));
  Icon(lib, "icon_daily", CalendarShape, glm::vec4(1.0f));
  Icon(lib, "icon_more", GridShape, glm::vec4(1.0f));
  lib.Register("avatar_default", 128, 128, [](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.95f); }, [](glm::vec2 p, float d) {
      glm::vec4 c = Mix(glm::vec4(0.2f, 0.45f, 0.85f, 1.0f), glm::vec4(0.45f, 0.75f, 1.0f, 1.0f), p.y * 0.5f + 0.5f);
      // Scaling p by 1.25 draws the figure at 80 percent, and the radius test keeps it clear of
      // the border.
      if (PersonShape(p * 1.25f) < 0.0f && glm::length(p) < 0.86f) c = glm::vec4(0.95f, 0.97f, 1.0f, 1.0f);
      // Comes last so that the white border lies over both the background and the figure.
      if (d > -0.07f) c = glm::vec4(1.0f);
      return c;
    });
  }, glm::vec2(84));
  Icon(lib, "ui_disc_hole", [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.95f); }, glm::vec4(0.05f, 0.05f, 0.12f, 0.7f));
  Cover(lib, "cover_default", glm::vec4(0.3f, 0.2f, 0.6f, 1.0f), glm::vec4(0.2f, 0.6f, 0.9f, 1.0f));
  lib.Register("ui_title_bg", 16, 256, [](Texture& t) {
    ProceduralTexture::Gradient(t, glm::vec4(0.1f, 0.12f, 0.35f, 1.0f), glm::vec4(0.45f, 0.15f, 0.45f, 1.0f), 40);
  });
}
