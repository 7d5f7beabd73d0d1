#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <glm/glm.hpp>

typedef struct _TTF_Font TTF_Font;
struct stbrp_context;
struct stbrp_node;

namespace engine {

class Texture;

// One texture holding the glyphs of every text, each rendered once per font size and style, so
// that texts draw as quads of one picture (and batch together) instead of a picture per text.
// White glyphs with the coverage in alpha. When it is full, it is emptied at the start of the next
// frame (Reset) and texts lay themselves out again; until then new glyphs are missing.
class GlyphAtlas {
 public:
  struct Glyph {
    // The stored picture's place relative to the glyph's own cell (as SDL_ttf renders the glyph
    // alone: pen at the left, the line's top at the top), in pixels; includes a transparent
    // border of one pixel so that filtering at the edges reads zeros as the cell would.
    glm::ivec2 offset{0};
    glm::ivec2 size{0};
    glm::vec2 uvMin{0.0f};  // top left
    glm::vec2 uvMax{0.0f};  // bottom right
    int cellLeft = 0;       // the cell's left edge relative to the pen (negative left bearing)
    bool blank = true;      // nothing to draw (a space)
  };

  explicit GlyphAtlas(int size = 1024);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph, rendered and packed on first use; null when it cannot be rendered or has no room.
  const Glyph* Find(TTF_Font* font, int pixelSize, int style, uint32_t codepoint);
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  // Changes whenever the atlas is emptied: layouts made before then are stale.
  uint64_t generation() const { return generation_; }
  bool full() const { return full_; }
  // Empties the atlas when it ran full.
  void Reset();
  int glyphCount() const { return static_cast<int>(glyphs_.size()); }

 private:
  void Clear();
  bool Pack(int width, int height, glm::ivec2& at);

  int size_;
  std::shared_ptr<Texture> texture_;
  std::unique_ptr<stbrp_context> packer_;
  std::vector<stbrp_node> nodes_;
  std::map<std::tuple<int, int, uint32_t>, Glyph> glyphs_;
  uint64_t generation_ = 1;
  bool full_ = false;
};

}  // namespace engine
