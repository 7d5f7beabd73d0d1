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

}  // namespace engine
