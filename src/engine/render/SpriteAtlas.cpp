/*
 * Packs small pictures into one square texture, handing out square blocks by repeated halving. Add
 * screens a picture with Fits, takes a block from Allocate and lets Update copy the texels. The
 * uvRect it returns is the only record of the place, so callers must keep it to call Update later.
 * Blocks are not given back.
 */
#include "engine/render/SpriteAtlas.h"

#include <algorithm>
#include <cstring>

#include "engine/render/Texture.h"

namespace engine {

namespace {
constexpr int kLargestSide = 128;
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
}  // namespace

SpriteAtlas::SpriteAtlas(int size) : size_(size), texture_(std::make_shared<Texture>("sprites", size, size)) {
  auto& px = texture_->MutablePixels();
  // Alpha is already zero from the Texture constructor, so unused space becomes the same
  // transparent white that Fits demands of borders.
  for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
  free_[size_].push_back({0, 0});
}

bool SpriteAtlas::Fits(const Texture& picture) {
  const int w = picture.width(), h = picture.height();
  if (!PowerOfTwo(w) || !PowerOfTwo(h) || w > kLargestSide || h > kLargestSide || picture.repeat()) return false;
  const auto& px = picture.pixels();
  auto transparentWhite = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255 && px[i + 3] == 0;
  };
  for (int x = 0; x < w; ++x) {
    if (!transparentWhite(x, 0) || !transparentWhite(x, h - 1)) return false;
  }
  for (int y = 0; y < h; ++y) {
    if (!transparentWhite(0, y) || !transparentWhite(w - 1, y)) return false;
  }
  return true;
}

bool SpriteAtlas::Allocate(int block, glm::ivec2& at) {
  // Buddy blocks: take the smallest free block that is large enough and split it down.
  auto it = free_.lower_bound(block);
  while (it != free_.end() && it->second.empty()) ++it;
  if (it == free_.end()) return false;
  int side = it->first;
  at = it->second.back();
  it->second.pop_back();
  // With the default size, a first request for 256 splits 2048 into 1024, 512 and 256, leaving
  // three free blocks of each size and returning the one at (0, 0).
  while (side > block) {
    side /= 2;
    auto& quarters = free_[side];
    quarters.push_back({at.x + side, at.y});
    quarters.push_back({at.x, at.y + side});
    quarters.push_back({at.x + side, at.y + side});
  }
  return true;
}

bool SpriteAtlas::Add(const Texture& picture, glm::vec4& uvRect) {
  if (!Fits(picture)) return false;
  glm::ivec2 at;
  // A 64 x 32 picture takes a 128 block. Fits has run by now, so a refused picture uses up no
  // space.
  if (!Allocate(2 * std::max(picture.width(), picture.height()), at)) return false;
  const float s = static_cast<float>(size_);
  uvRect = {at.x / s, at.y / s, (at.x + picture.width()) / s, (at.y + picture.height()) / s};
  Update(picture, uvRect);
  return true;
}

void SpriteAtlas::Update(const Texture& picture, const glm::vec4& uvRect) {
  // Adding 0.5 rounds to the nearest texel, so a product just under a whole number does not land
  // one texel early.
  const int x0 = static_cast<int>(uvRect.x * size_ + 0.5f), y0 = static_cast<int>(uvRect.y * size_ + 0.5f);
  auto& px = texture_->MutablePixels();
  const size_t row = static_cast<size_t>(picture.width()) * 4;
  for (int y = 0; y < picture.height(); ++y) {
    std::memcpy(&px[(static_cast<size_t>(y0 + y) * size_ + x0) * 4], &picture.pixels()[static_cast<size_t>(y) * row], row);
  }
}

}  // namespace engine
