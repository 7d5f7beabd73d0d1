#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app/EngineSystem.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class GlyphAtlas;
class Texture;

// Text laid out as glyph quads of the shared glyph atlas, in pixels with the origin at the top
// left of the text's block (y down); the block is as large as a rasterised picture of it would be.
struct TextLayout {
  struct Quad {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};
  };
  std::vector<Quad> quads;
  glm::ivec2 size{0};
  const Texture* texture = nullptr;
  uint64_t generation = 0;
};

enum class FontStyle { Normal, Bold };

// Fonts by size and style (DejaVu Sans from the system's font folder), text measurement and
// rasterising of text lines into alpha textures with SDL2_ttf. Works without a window.
class FontLibrary : public EngineSystem {
 public:
  FontLibrary();
  ~FontLibrary() override;
  static FontLibrary& Get();

  // Width and height in pixels of one line at the given pixel size.
  glm::ivec2 MeasureLine(const std::string& utf8, int pixelSize, FontStyle style);
  int LineSkip(int pixelSize, FontStyle style);
  // Breaks text into lines at '\n', and at spaces where a line would pass maxWidth (0: no limit).
  std::vector<std::string> BreakLines(const std::string& utf8, int pixelSize, FontStyle style, float maxWidth);
  // White glyphs whose alpha is the coverage; lines aligned left (0), centre (1) or right (2).
  std::shared_ptr<Texture> Rasterize(const std::vector<std::string>& lines, int pixelSize, FontStyle style, int alignment);
  // The same text as quads of the glyph atlas, pixel for pixel where it is drawn 1:1 (ligatures
  // aside: each character is its own glyph). Empty without a font.
  TextLayout Layout(const std::vector<std::string>& lines, int pixelSize, FontStyle style, int alignment);
  // Changes when the atlas was emptied: layouts made before are stale.
  uint64_t atlasGeneration() const;
  GlyphAtlas& atlas() { return *atlas_; }

  // Empties a full glyph atlas before the frame's texts are laid out.
  void OnTimers(double deltaTime, double unscaledDeltaTime) override;

 private:
  TTF_Font* FontFor(int pixelSize, FontStyle style);
  // Where each character's pen stands on a line, in pixels from the left of the line's box.
  std::vector<int> PenPositions(TTF_Font* font, const std::string& line, const std::vector<size_t>& ends, int firstLeft);
  int PenCalibration(TTF_Font* font, const std::pair<int, int>& key);

  bool ready_ = false;
  std::map<std::pair<int, int>, TTF_Font*> fonts_;
  std::map<std::pair<int, int>, int> penCalibration_;
  std::unique_ptr<GlyphAtlas> atlas_;
};

}  // namespace engine
