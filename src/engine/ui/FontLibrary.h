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

class Texture;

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

 private:
  TTF_Font* FontFor(int pixelSize, FontStyle style);

  bool ready_ = false;
  std::map<std::pair<int, int>, TTF_Font*> fonts_;
};

}  // namespace engine
