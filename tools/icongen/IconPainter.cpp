#include "IconPainter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kVanishX = 0.5f, kVanishY = 0.18f;  // where the lanes meet
constexpr float kNearY = 0.92f, kNearHalfWidth = 0.40f;
constexpr int kLanes = 4;

float Smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Inside a square of half side 0.46 with corners rounded by 0.12, centred on the tile.
bool InsideTile(float x, float y) {
  const float half = 0.46f, radius = 0.12f;
  const float dx = std::max(std::fabs(x - 0.5f) - (half - radius), 0.0f);
  const float dy = std::max(std::fabs(y - 0.5f) - (half - radius), 0.0f);
  return dx * dx + dy * dy <= radius * radius;
}

// The lane under a point of the road and how far across it the point lies (0..1); -1 off the road.
int LaneAt(float x, float y, float& across) {
  if (y < kVanishY || y > kNearY) return -1;
  const float depth = (y - kVanishY) / (kNearY - kVanishY);
  const float halfWidth = kNearHalfWidth * depth;
  if (halfWidth <= 0) return -1;
  const float u = (x - (kVanishX - halfWidth)) / (2 * halfWidth);
  if (u < 0 || u >= 1) return -1;
  const int lane = static_cast<int>(u * kLanes);
  across = u * kLanes - lane;
  return lane;
}

}  // namespace

IconPainter::Color IconPainter::Sample(float x, float y) {
  if (!InsideTile(x, y)) return {0, 0, 0, 0};
  // Night sky from deep blue at the top to violet at the bottom.
  Color c{0.05f + 0.20f * y, 0.04f + 0.03f * y, 0.20f + 0.25f * y, 1};
  float across = 0;
  const int lane = LaneAt(x, y, across);
  if (lane >= 0) {
    const float depth = (y - kVanishY) / (kNearY - kVanishY);
    const float glow = 0.25f + 0.55f * depth;
    const bool edge = across < 0.06f || across > 0.94f;
    const float shade = edge ? 0.9f : (lane % 2 ? 0.22f : 0.30f);
    c = {c.r + shade * glow * 0.6f, c.g + shade * glow * 0.9f, c.b + shade * glow, 1};
    // Notes: short bright bars across lanes 0, 2 and 3 at different depths.
    static const float noteDepth[kLanes] = {0.35f, -1, 0.62f, 0.18f};
    static const Color noteColor[kLanes] = {{1.0f, 0.35f, 0.55f, 1}, {}, {0.35f, 0.95f, 1.0f, 1}, {1.0f, 0.85f, 0.3f, 1}};
    if (noteDepth[lane] > 0 && std::fabs(depth - noteDepth[lane]) < 0.035f + 0.03f * depth &&
        across > 0.12f && across < 0.88f) {
      c = noteColor[lane];
    }
  }
  // The sight: a ring with a dot, over the second lane near the player.
  const float sx = 0.42f, sy = 0.76f;
  const float d = std::hypot(x - sx, y - sy);
  const float ring = 1 - Smooth(0.012f, 0.022f, std::fabs(d - 0.11f));
  const float dot = 1 - Smooth(0.022f, 0.032f, d);
  const bool cross = (std::fabs(x - sx) < 0.012f || std::fabs(y - sy) < 0.012f) && d > 0.05f && d < 0.16f;
  const float sight = std::max({ring, dot, cross ? 1.0f : 0.0f});
  c.r += (1 - c.r) * sight;
  c.g += (1 - c.g) * sight;
  c.b += (1 - c.b) * sight;
  return {std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f), 1};
}

std::vector<uint8_t> IconPainter::Paint(int size) {
  constexpr int kGrid = 4;  // samples per pixel along each axis
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kGrid; ++sy) {
        for (int sx = 0; sx < kGrid; ++sx) {
          const Color c = Sample((px + (sx + 0.5f) / kGrid) / size, (py + (sy + 0.5f) / kGrid) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      uint8_t* out = &pixels[(static_cast<size_t>(py) * size + px) * 4];
      // Colour is averaged weighted by coverage, so the tile's edge does not darken.
      out[0] = a > 0 ? static_cast<uint8_t>(std::lround(255 * r / a)) : 0;
      out[1] = a > 0 ? static_cast<uint8_t>(std::lround(255 * g / a)) : 0;
      out[2] = a > 0 ? static_cast<uint8_t>(std::lround(255 * b / a)) : 0;
      out[3] = static_cast<uint8_t>(std::lround(255 * a / (kGrid * kGrid)));
    }
  }
  return pixels;
}
