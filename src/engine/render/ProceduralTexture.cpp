/*
 * Turns signed distance functions into RGBA bytes in a texture's pixel buffer, or fills that
 * buffer with a vertical gradient and scattered dots. Painting evaluates the shape at each pixel
 * centre, converts the distance to edge coverage and asks the shade for a colour only where
 * coverage is above zero. The shape functions are pure, so they can be combined inside a caller's
 * distance function. Both kinds of drawing overwrite the whole buffer, so nothing drawn earlier
 * shows through.
 */
#include "engine/render/ProceduralTexture.h"

#include <algorithm>
#include <cmath>

#include "engine/random/Random.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

void ProceduralTexture::Paint(Texture& t, const Distance& shape) {
  Paint(t, shape, [](glm::vec2, float) { return glm::vec4(1.0f); });
}

void ProceduralTexture::Paint(Texture& t, const Distance& shape, const Shade& shade) {
  // Width of one pixel in shape units, taken from the shorter side: 64 pixels give 2 / 64 =
  // 0.03125.
  const float pixel = 2.0f / static_cast<float>(std::min(t.width(), t.height()));
  auto& px = t.MutablePixels();
  for (int y = 0; y < t.height(); ++y) {
    for (int x = 0; x < t.width(); ++x) {
      const glm::vec2 p((x + 0.5f) / t.width() * 2.0f - 1.0f, 1.0f - (y + 0.5f) / t.height() * 2.0f);
      const float d = shape(p);
      // The edge ramp is one pixel wide: d = 0 gives 0.5, half a pixel inside gives 1, half a
      // pixel outside gives 0.
      const float coverage = std::clamp(0.5f - d / pixel, 0.0f, 1.0f);
      const size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
      if (coverage <= 0.0f) {
        // Transparent pixels stay white so that filtering across the edge does not pull in a dark
        // fringe.
        px[i] = px[i + 1] = px[i + 2] = 255;
        px[i + 3] = 0;
        continue;
      }
      const glm::vec4 c = shade(p, d);
      px[i] = Byte(c.r);
      px[i + 1] = Byte(c.g);
      px[i + 2] = Byte(c.b);
      px[i + 3] = Byte(c.a * coverage);
    }
  }
}

void ProceduralTexture::Gradient(Texture& t, const glm::vec4& top, const glm::vec4& bottom, int dots,
                                 const glm::vec4& dotColor, uint64_t seed) {
  auto& px = t.MutablePixels();
  for (int y = 0; y < t.height(); ++y) {
    const float f = t.height() > 1 ? static_cast<float>(y) / (t.height() - 1) : 0.0f;
    const glm::vec4 c = top + (bottom - top) * f;
    for (int x = 0; x < t.width(); ++x) {
      const size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
      px[i] = Byte(c.r);
      px[i + 1] = Byte(c.g);
      px[i + 2] = Byte(c.b);
      px[i + 3] = Byte(c.a);
    }
  }
  Random r(seed);
  for (int k = 0; k < dots; ++k) {
    const int x = r.Range(0, t.width());
    const int y = r.Range(0, t.height() * 2 / 3);  // stars stay in the upper sky
    const float a = r.Range(0.4f, 1.0f) * dotColor.a;
    const size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
    // Blends colour only; the gradient's alpha stays.
    for (int ch = 0; ch < 3; ++ch) px[i + ch] = Byte(px[i + ch] / 255.0f * (1 - a) + dotColor[ch] * a);
  }
}

float ProceduralTexture::Circle(glm::vec2 p, float radius) { return glm::length(p) - radius; }

float ProceduralTexture::RoundRect(glm::vec2 p, glm::vec2 half, float radius) {
  // With half 0.5, radius 0.1 and p (0.7, 0), q is (0.3, -0.4), giving 0.3 + 0 - 0.1 = 0.2.
  const glm::vec2 q = glm::abs(p) - half + glm::vec2(radius);
  return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float ProceduralTexture::Star(glm::vec2 p, float outer, float inner, int points) {
  const float sector = 2.0f * kPi / static_cast<float>(points);
  // The angle runs from straight up; adding a full turn keeps fmod's input positive. Folding then
  // leaves one half sector, 0 to 36 degrees for five points.
  float a = std::fmod(std::atan2(p.x, p.y) + kPi * 2.0f, sector);
  if (a > sector / 2.0f) a = sector - a;
  const glm::vec2 tip(0.0f, outer);
  const glm::vec2 notch(inner * std::sin(sector / 2.0f), inner * std::cos(sector / 2.0f));
  const float r = glm::length(p);
  const glm::vec2 q(r * std::sin(a), r * std::cos(a));
  const glm::vec2 edge = notch - tip;
  glm::vec2 normal = glm::normalize(glm::vec2(edge.y, -edge.x));
  if (glm::dot(normal, -tip) > 0.0f) normal = -normal;  // outward
  return glm::dot(q - tip, normal);
}

float ProceduralTexture::Heart(glm::vec2 p) {
  // The implicit curve (x^2 + y^2 - 1)^3 - x^2 y^3, turned into a distance by its gradient length.
  const glm::vec2 q(p.x * 1.25f, (p.y + 0.15f) * 1.25f);
  auto f = [](glm::vec2 v) {
    const float a = v.x * v.x + v.y * v.y - 1.0f;
    return a * a * a - v.x * v.x * v.y * v.y * v.y;
  };
  const float e = 0.002f;
  const glm::vec2 grad((f(q + glm::vec2(e, 0)) - f(q - glm::vec2(e, 0))) / (2 * e),
                       (f(q + glm::vec2(0, e)) - f(q - glm::vec2(0, e))) / (2 * e));
  // The floor avoids dividing by zero where the gradient vanishes, and 1.25 undoes the scaling of
  // q.
  return f(q) / std::max(glm::length(grad), 1e-3f) / 1.25f;
}

}  // namespace engine
