/*
 * Renders glyphs on first request and packs their inked parts into one square texture, remembering
 * where each lies. When a glyph finds no room the atlas is marked full: known glyphs are still
 * found, but new ones are refused until Reset clears it. Clearing starts a new texture and raises
 * the generation, by which users notice that their coordinates are stale.
 */
#include "engine/ui/GlyphAtlas.h"

#include <algorithm>

#include <SDL2/SDL_ttf.h>
#include <stb_rect_pack.h>

#include "engine/io/Log.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
// Transparent pixels kept around each stored glyph: one read by filtering, one between neighbours.
constexpr int kBorder = 1;
constexpr int kSpacing = 1;
}  // namespace

GlyphAtlas::GlyphAtlas(int size) : size_(std::max(64, size)), packer_(std::make_unique<stbrp_context>()) { Clear(); }

GlyphAtlas::~GlyphAtlas() = default;

void GlyphAtlas::Clear() {
  texture_ = std::make_shared<Texture>("glyphs", size_, size_);
  auto& px = texture_->MutablePixels();
  // Colour is white everywhere and glyphs write only alpha, so filtering at an edge does not blend
  // in another colour.
  for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
  nodes_.assign(static_cast<size_t>(size_), stbrp_node{});
  // The packer keeps pointers into nodes_, which must not be resized until the next init.
  stbrp_init_target(packer_.get(), size_, size_, nodes_.data(), static_cast<int>(nodes_.size()));
  glyphs_.clear();
  full_ = false;
  ++generation_;
}

void GlyphAtlas::Reset() {
  if (!full_) return;
  Log::Infof("UI", "glyph atlas full ({} glyphs): emptied", glyphs_.size());
  Clear();
}

bool GlyphAtlas::Pack(int width, int height, glm::ivec2& at) {
  stbrp_rect rect{};
  rect.w = width + kSpacing;
  rect.h = height + kSpacing;
  if (!stbrp_pack_rects(packer_.get(), &rect, 1) || !rect.was_packed) return false;
  at = {rect.x, rect.y};
  return true;
}

// Null means the glyph cannot be had now; a glyph without ink is returned with blank still set,
// and is not rendered again.
const GlyphAtlas::Glyph* GlyphAtlas::Find(TTF_Font* font, int pixelSize, int style, uint32_t codepoint) {
  const auto key = std::make_tuple(pixelSize, style, codepoint);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  if (!font || full_) return nullptr;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, codepoint, &minx, &maxx, &miny, &maxy, &advance) != 0) return nullptr;
  Glyph glyph;
  glyph.cellLeft = std::min(0, minx);
  SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, codepoint, SDL_Color{255, 255, 255, 255});
  SDL_Surface* cell = rendered ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
  if (rendered) SDL_FreeSurface(rendered);
  if (!cell) {
    // Nothing to draw (a space renders no surface): remembered as blank.
    return &glyphs_.emplace(key, glyph).first->second;
  }
  auto alphaAt = [&](int x, int y) { return static_cast<const uint8_t*>(cell->pixels)[static_cast<size_t>(y) * cell->pitch + x * 4 + 3]; };
  // Only the inked part is stored and drawn.
  int x0 = cell->w, y0 = cell->h, x1 = -1, y1 = -1;
  for (int y = 0; y < cell->h; ++y) {
    for (int x = 0; x < cell->w; ++x) {
      if (!alphaAt(x, y)) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) {
    SDL_FreeSurface(cell);
    return &glyphs_.emplace(key, glyph).first->second;
  }
  // Ink in columns 5 to 12 is 8 wide and takes 10 with the border on both sides.
  const int w = x1 - x0 + 1 + 2 * kBorder, h = y1 - y0 + 1 + 2 * kBorder;
  glm::ivec2 at;
  if (!Pack(w, h, at)) {
    SDL_FreeSurface(cell);
    // Stops further attempts, even for smaller glyphs that might still fit.
    full_ = true;
    return nullptr;
  }
  auto& px = texture_->MutablePixels();
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const size_t o = (static_cast<size_t>(at.y + kBorder + y - y0) * size_ + static_cast<size_t>(at.x + kBorder + x - x0)) * 4;
      px[o + 3] = alphaAt(x, y);
    }
  }
  SDL_FreeSurface(cell);
  glyph.blank = false;
  // The quad includes the border, so it starts one pixel before the ink: ink at column 5 gives
  // offset 4.
  glyph.offset = {x0 - kBorder, y0 - kBorder};
  glyph.size = {w, h};
  glyph.uvMin = glm::vec2(at) / static_cast<float>(size_);
  glyph.uvMax = glm::vec2(at + glm::ivec2(w, h)) / static_cast<float>(size_);
  return &glyphs_.emplace(key, glyph).first->second;
}

}  // namespace engine
