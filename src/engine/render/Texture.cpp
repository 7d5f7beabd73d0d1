#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {
std::atomic<uint64_t> g_nextTextureId{1};
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

Texture::Texture(std::string name, int width, int height)
    : name_(std::move(name)),
      id_(g_nextTextureId++),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

void Texture::SetPixel(int x, int y, const glm::vec4& color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
  pixels_[i] = ToByte(color.r);
  pixels_[i + 1] = ToByte(color.g);
  pixels_[i + 2] = ToByte(color.b);
  pixels_[i + 3] = ToByte(color.a);
  ++revision_;
}

glm::vec4 Texture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
  return {pixels_[i] / 255.0f, pixels_[i + 1] / 255.0f, pixels_[i + 2] / 255.0f, pixels_[i + 3] / 255.0f};
}

void Texture::Fill(const glm::vec4& color) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
      pixels_[i] = ToByte(color.r);
      pixels_[i + 1] = ToByte(color.g);
      pixels_[i + 2] = ToByte(color.b);
      pixels_[i + 3] = ToByte(color.a);
    }
  }
  ++revision_;
}

const std::vector<glm::vec2>& Texture::VisibleOutline() const {
  if (outlineRevision_ == revision_) return outline_;
  outlineRevision_ = revision_;
  // Extremes of the visible texels' corners along x, y and both diagonals: the octagon where
  // those eight half-planes meet. Three texels of margin all round keep filtering's reach inside
  // while the picture is drawn at half its size or larger (mipmap level 1 at most).
  float lo[4] = {1e9f, 1e9f, 1e9f, 1e9f}, hi[4] = {-1e9f, -1e9f, -1e9f, -1e9f};
  bool any = false;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (pixels_[(static_cast<size_t>(y) * width_ + x) * 4 + 3] == 0) continue;
      any = true;
      for (int cy = -3; cy <= 4; cy += 7) {
        for (int cx = -3; cx <= 4; cx += 7) {
          const float px = static_cast<float>(x + cx), py = static_cast<float>(y + cy);
          const float values[4] = {px, py, px + py, px - py};
          for (int k = 0; k < 4; ++k) {
            lo[k] = std::min(lo[k], values[k]);
            hi[k] = std::max(hi[k], values[k]);
          }
        }
      }
    }
  }
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  if (!any) {
    outline_.clear();
    return outline_;
  }
  // Inside the picture only; the diagonals may not cut a corner at all.
  const float x0 = std::max(lo[0], 0.0f), x1 = std::min(hi[0], w), y0 = std::max(lo[1], 0.0f), y1 = std::min(hi[1], h);
  const float s0 = std::max(lo[2], x0 + y0), s1 = std::min(hi[2], x1 + y1);
  const float d0 = std::max(lo[3], x0 - y1), d1 = std::min(hi[3], x1 - y0);
  const glm::vec2 corners[8] = {
      {s0 - y0, y0}, {d1 + y0, y0},  // top edge, from the x+y cut to the x-y cut
      {x1, x1 - d1}, {x1, s1 - x1},  // right edge
      {s1 - y1, y1}, {d0 + y1, y1},  // bottom edge
      {x0, x0 - d0}, {x0, s0 - x0},  // left edge
  };
  outline_.clear();
  for (const glm::vec2& c : corners) outline_.push_back({c.x / w, c.y / h});
  return outline_;
}

}  // namespace engine
