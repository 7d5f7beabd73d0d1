#include "engine/ui/FontLibrary.h"

#include <algorithm>
#include <cstring>

#include <SDL2/SDL_ttf.h>

#include "engine/app/Engine.h"
#include "engine/io/Log.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Without a font file, widths are estimated so that layout still works.
constexpr float kFallbackAdvance = 0.6f;
}  // namespace

FontLibrary::FontLibrary() {
  if (TTF_WasInit() || TTF_Init() == 0) {
    ready_ = true;
  } else {
    Log::Warnf("UI", "font engine unavailable: {}", TTF_GetError());
  }
}

FontLibrary::~FontLibrary() {
  for (auto& [key, font] : fonts_) {
    if (font) TTF_CloseFont(font);
  }
  // TTF is left initialised: other engines in the same process may use it.
}

FontLibrary& FontLibrary::Get() { return Engine::Get().System<FontLibrary>(); }

TTF_Font* FontLibrary::FontFor(int pixelSize, FontStyle style) {
  if (!ready_) return nullptr;
  pixelSize = std::clamp(pixelSize, 1, 512);
  const auto key = std::make_pair(pixelSize, static_cast<int>(style));
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(style == FontStyle::Bold ? kBold : kRegular, pixelSize);
  if (!font) Log::Warnf("UI", "cannot open font: {}", TTF_GetError());
  fonts_[key] = font;
  return font;
}

glm::ivec2 FontLibrary::MeasureLine(const std::string& utf8, int pixelSize, FontStyle style) {
  TTF_Font* font = FontFor(pixelSize, style);
  if (!font) {
    return {static_cast<int>(utf8.size() * pixelSize * kFallbackAdvance), pixelSize};
  }
  int w = 0, h = 0;
  if (utf8.empty()) return {0, TTF_FontHeight(font)};
  TTF_SizeUTF8(font, utf8.c_str(), &w, &h);
  return {w, h};
}

int FontLibrary::LineSkip(int pixelSize, FontStyle style) {
  TTF_Font* font = FontFor(pixelSize, style);
  return font ? TTF_FontLineSkip(font) : static_cast<int>(pixelSize * 1.2f);
}

std::vector<std::string> FontLibrary::BreakLines(const std::string& utf8, int pixelSize, FontStyle style, float maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= utf8.size()) {
    const size_t end = utf8.find('\n', start);
    const std::string paragraph = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (maxWidth <= 0.0f) {
      lines.push_back(paragraph);
    } else {
      std::string line;
      size_t pos = 0;
      while (pos <= paragraph.size()) {
        size_t space = paragraph.find(' ', pos);
        const std::string word = paragraph.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && MeasureLine(candidate, pixelSize, style).x > maxWidth) {
          lines.push_back(line);
          line = word;
        } else {
          line = candidate;
        }
        if (space == std::string::npos) break;
        pos = space + 1;
      }
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::shared_ptr<Texture> FontLibrary::Rasterize(const std::vector<std::string>& lines, int pixelSize, FontStyle style,
                                                int alignment) {
  TTF_Font* font = FontFor(pixelSize, style);
  if (!font) return nullptr;
  const int skip = TTF_FontLineSkip(font);
  std::vector<SDL_Surface*> surfaces;
  int width = 1;
  for (const auto& line : lines) {
    SDL_Surface* s = line.empty() ? nullptr : TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    SDL_Surface* converted = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (s) SDL_FreeSurface(s);
    surfaces.push_back(converted);
    if (converted) width = std::max(width, converted->w);
  }
  const int height = std::max(1, skip * static_cast<int>(lines.size()));
  auto texture = std::make_shared<Texture>("text", width, height);
  auto& px = texture->MutablePixels();
  for (size_t i = 0; i < surfaces.size(); ++i) {
    SDL_Surface* s = surfaces[i];
    if (!s) continue;
    const int x0 = alignment == 0 ? 0 : alignment == 1 ? (width - s->w) / 2 : width - s->w;
    const int y0 = static_cast<int>(i) * skip;
    for (int y = 0; y < s->h && y0 + y < height; ++y) {
      const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
      for (int x = 0; x < s->w; ++x) {
        const size_t o = (static_cast<size_t>(y0 + y) * width + static_cast<size_t>(x0 + x)) * 4;
        px[o] = px[o + 1] = px[o + 2] = 255;
        px[o + 3] = row[x * 4 + 3];
      }
    }
    SDL_FreeSurface(s);
  }
  return texture;
}

}  // namespace engine
