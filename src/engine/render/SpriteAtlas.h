#pragma once
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Texture;

// One texture holding the small built-in sprites, so that UI images of different sprites batch
// into one draw. A sprite of W x H (powers of two) sits at the corner of a square block twice its
// larger side, aligned to the block: each mipmap level of the atlas holds the sprite's own levels,
// and the empty rest of the block (transparent white, as the sprites' own borders) is what
// filtering reads past its edges, as clamping read the sprite's border before.
class SpriteAtlas {
 public:
  explicit SpriteAtlas(int size = 2048);

  // Small (at most 128 pixels a side, powers of two), clamped, with a border of transparent white.
  static bool Fits(const Texture& picture);
  // Copies the picture in; its place as u0, v0, u1, v1 (v down). False when there is no room.
  bool Add(const Texture& picture, glm::vec4& uvRect);
  // Copies a changed picture over its place again.
  void Update(const Texture& picture, const glm::vec4& uvRect);
  const std::shared_ptr<Texture>& texture() const { return texture_; }

 private:
  bool Allocate(int block, glm::ivec2& at);

  int size_;
  std::shared_ptr<Texture> texture_;
  std::map<int, std::vector<glm::ivec2>> free_;  // free square blocks by side
};

}  // namespace engine
