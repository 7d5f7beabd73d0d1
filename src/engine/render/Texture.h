#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// An RGBA8 picture held on the CPU; a drawing backend uploads it on first use and again whenever
// its revision changes. Rows are stored top row first.
class Texture {
 public:
  Texture(std::string name, int width, int height);

  const std::string& name() const { return name_; }
  // Unique for the process (backend caches key on it).
  uint64_t id() const { return id_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& MutablePixels() { ++revision_; return pixels_; }
  uint64_t revision() const { return revision_; }

  void SetPixel(int x, int y, const glm::vec4& color);
  glm::vec4 GetPixel(int x, int y) const;
  void Fill(const glm::vec4& color);

  // A convex outline (eight corners, texture coordinates with v down, in drawing order) holding
  // every texel that is not fully transparent, with texels to spare for filtering: quads drawn
  // with this picture at half its size or larger can be cut to it without changing a pixel.
  // Kept until the pixels change.
  const std::vector<glm::vec2>& VisibleOutline() const;

  // Whether sampling repeats (scenery stripes) or clamps (sprites).
  bool repeat() const { return repeat_; }
  void SetRepeat(bool repeat) { repeat_ = repeat; }

 private:
  std::string name_;
  uint64_t id_;
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
  uint64_t revision_ = 1;
  bool repeat_ = false;
  mutable std::vector<glm::vec2> outline_;
  mutable uint64_t outlineRevision_ = 0;
};

}  // namespace engine
