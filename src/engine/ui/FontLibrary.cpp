/*
 * Opens SDL_ttf fonts on first use, one per size and style, and uses them to measure, break and
 * draw text. Text becomes pixels in one of two ways: Rasterize draws whole lines into a new
 * texture, while Layout gives a quad per visible character over the shared glyph atlas. Layout
 * gets each glyph's cell from the atlas and finds its place by measuring ever longer prefixes of
 * the line. OnTimers empties a full atlas, so a layout carries the generation it was made in and
 * is stale once atlasGeneration() differs.
 */
#include "engine/ui/FontLibrary.h"

#include <algorithm>
#include <cstring>

#include <SDL2/SDL_ttf.h>

#include "engine/app/Engine.h"
#include "engine/io/Log.h"
#include "engine/render/Texture.h"
#include "engine/ui/GlyphAtlas.h"

namespace engine {

namespace {
constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Without a font file, widths are estimated so that layout still works.
constexpr float kFallbackAdvance = 0.6f;
// A glyph that spans its whole advance and kerns with nothing: appended to a line's start, the
// width of the whole tells where the pen stood (SDL_ttf shapes with kerning and sub-pixel
// advances but only tells widths).
constexpr const char* kProbe = "\u2588";

// Code points of UTF-8 text with the byte offset where each ends; bad bytes count as one each.
void DecodeUtf8(const std::string& text, std::vector<uint32_t>& codepoints, std::vector<size_t>& ends) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 110 two bytes, 1110 three, 11110 four. Anything
    // else, a stray continuation byte included, stands for itself.
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text counts as a single byte, which keeps the loop
    // below inside the string.
    if (i + static_cast<size_t>(length) > text.size()) length = 1;
    // The mask strips the length bits, and each further byte adds six bits. C3 A9 has length 2: C3
    // & 1F is 3, then 3 << 6 | 29 gives E9.
    uint32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
    codepoints.push_back(cp);
    i += static_cast<size_t>(length);
    ends.push_back(i);
  }
}

int WidthOf(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  TTF_SizeUTF8(font, text.c_str(), &w, &h);
  return w;
}
}  // namespace

FontLibrary::FontLibrary() : atlas_(std::make_unique<GlyphAtlas>()) {
  if (TTF_WasInit() || TTF_Init() == 0) {
    // While this stays false FontFor returns null: measurements are estimated, Layout gives no
    // quads and Rasterize no texture.
    ready_ = true;
  } else {
    Log::Warnf("UI", "font engine unavailable: {}", TTF_GetError());
  }
}

FontLibrary::~FontLibrary() {
  for (auto& [key, font] : fonts_) {
    // Fonts that failed to open are stored as null entries.
    if (font) TTF_CloseFont(font);
  }
  // TTF is left initialised: other engines in the same process may use it.
}

FontLibrary& FontLibrary::Get() { return Engine::Get().System<FontLibrary>(); }

uint64_t FontLibrary::atlasGeneration() const { return atlas_->generation(); }

void FontLibrary::OnTimers(double, double) { atlas_->Reset(); }

// Finds the constant error of pens measured through the probe, once per size and style. If "1"
// advances 10 pixels but adds only 9 to the probe's width, the correction is 1.
int FontLibrary::PenCalibration(TTF_Font* font, const std::pair<int, int>& key) {
  if (auto it = penCalibration_.find(key); it != penCalibration_.end()) return it->second;
  // "1" has a whole-pixel advance and no kerning: the probe after it must stand at that advance.
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  TTF_GlyphMetrics32(font, '1', &minx, &maxx, &miny, &maxy, &advance);
  const int offset = advance - (WidthOf(font, std::string("1") + kProbe) - WidthOf(font, kProbe));
  penCalibration_[key] = offset;
  return offset;
}

// Measures the text before each character with the probe appended, then takes off the probe's own
// width. If the probe is 20 wide and "A" plus probe 31, the second character's pen is at 11. Every
// character costs a measurement of its whole prefix, so long lines are costly to lay out.
std::vector<int> FontLibrary::PenPositions(TTF_Font* font, const std::string& line, const std::vector<size_t>& ends,
                                           int firstLeft) {
  std::vector<int> pens(ends.size(), 0);
  if (ends.empty()) return pens;
  const int probe = WidthOf(font, kProbe);
  // The first glyph's cell starts the box when it reaches left of the pen.
  pens[0] = -std::min(0, firstLeft);
  // ends[i - 1] is the byte where character i begins, so the prefix is never cut inside a
  // character.
  for (size_t i = 1; i < ends.size(); ++i) {
    pens[i] = WidthOf(font, line.substr(0, ends[i - 1]) + kProbe) - probe;
  }
  return pens;
}

TextLayout FontLibrary::Layout(const std::vector<std::string>& lines, int pixelSize, FontStyle style, int alignment) {
  TextLayout layout;
  layout.texture = atlas_->texture().get();
  layout.generation = atlas_->generation();
  TTF_Font* font = FontFor(pixelSize, style);
  if (!font) return layout;
  // The size is clamped as in FontFor, so that the calibration and atlas keys name the font really
  // in use.
  const auto key = std::make_pair(std::clamp(pixelSize, 1, 512), static_cast<int>(style));
  const int calibration = PenCalibration(font, key);
  const int skip = TTF_FontLineSkip(font);
  std::vector<int> widths;
  // At least one pixel each way, as in Rasterize, even when all lines are empty.
  int width = 1;
  for (const auto& line : lines) {
    widths.push_back(line.empty() ? 0 : WidthOf(font, line));
    width = std::max(width, widths.back());
  }
  layout.size = {width, std::max(1, skip * static_cast<int>(lines.size()))};
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    if (line.empty()) continue;
    std::vector<uint32_t> codepoints;
    std::vector<size_t> ends;
    DecodeUtf8(line, codepoints, ends);
    // In a block 100 wide, a line of 60 starts at 0, 20 or 40 for left, centre and right.
    const int x0 = alignment == 0 ? 0 : alignment == 1 ? (width - widths[l]) / 2 : width - widths[l];
    const int y0 = static_cast<int>(l) * skip;
    int firstLeft = 0;
    // The first glyph is looked up ahead because its overhang sets the first pen: a cellLeft of -2
    // gives pen 2, and the two cancel so that the cell starts exactly at x0.
    if (const GlyphAtlas::Glyph* first = atlas_->Find(font, key.first, key.second, codepoints[0])) firstLeft = first->cellLeft;
    const std::vector<int> pens = PenPositions(font, line, ends, firstLeft);
    for (size_t i = 0; i < codepoints.size(); ++i) {
      const GlyphAtlas::Glyph* glyph = atlas_->Find(font, key.first, key.second, codepoints[i]);
      if (!glyph || glyph->blank) continue;
      // The first pen was not measured through the probe, so it takes no correction.
      const int pen = i == 0 ? pens[0] : pens[i] + calibration;
      const glm::vec2 at(static_cast<float>(x0 + pen + glyph->cellLeft + glyph->offset.x), static_cast<float>(y0 + glyph->offset.y));
      layout.quads.push_back({at, at + glm::vec2(glyph->size), glyph->uvMin, glyph->uvMax});
    }
  }
  // A glyph that found no room leaves the layout stale: it is made again once the atlas is emptied.
  if (atlas_->full()) layout.generation = 0;
  layout.texture = atlas_->texture().get();
  return layout;
}

// Returns null when the font engine or the file is unavailable. A failed open is stored too, so
// the file is not tried again and the warning appears once per size and style.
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
    // The estimate counts bytes, not characters: 10 bytes at size 20 give a width of 120.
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

// Fills each line greedily, word by word. Empty text gives one empty line, and a final '\n' adds
// an empty last line.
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
        // An empty line takes any word, so a word wider than maxWidth stands unsplit on its own
        // line. The space at a break is dropped.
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

// Works in two passes, because the texture's width is known only after every line has been
// rendered. Returns null without a font.
std::shared_ptr<Texture> FontLibrary::Rasterize(const std::vector<std::string>& lines, int pixelSize, FontStyle style,
                                                int alignment) {
  TTF_Font* font = FontFor(pixelSize, style);
  if (!font) return nullptr;
  const int skip = TTF_FontLineSkip(font);
  std::vector<SDL_Surface*> surfaces;
  int width = 1;
  for (const auto& line : lines) {
    SDL_Surface* s = line.empty() ? nullptr : TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    // RGBA32 fixes the byte order in memory on every platform, so the copy below finds alpha at
    // byte 3 of each pixel.
    SDL_Surface* converted = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (s) SDL_FreeSurface(s);
    // Empty lines keep a null entry, so that the index still gives the line's row.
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
    // A rendered line can be taller than the line skip; rows that would pass the texture's bottom
    // are cut off.
    for (int y = 0; y < s->h && y0 + y < height; ++y) {
      // Rows are stepped by pitch, which may be larger than the width times 4.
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
