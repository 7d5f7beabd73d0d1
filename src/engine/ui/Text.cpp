/*
 * Lays out text as quads on the shared glyph atlas and places them in the element's rectangle.
 * Changes of text, size or style only mark the layout dirty; Populate rebuilds it when it is next
 * drawn, and also when the scale, the wrapping width or the atlas generation differs from what it
 * was built for. Layout works in screen pixels, and Populate divides by the scale factor to get
 * back to canvas units. texture() reports the atlas of the last layout, so it has to be asked
 * after Populate.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Texture.h"

namespace engine {

namespace {
// Both helpers rely on TextAnchor listing three rows of left, centre, right: MiddleRight is 5, so
// 5 % 3 = 2 (right) and 5 / 3 = 1 (middle). Reordering the enum breaks them.
int HorizontalAlign(TextAnchor a) { return static_cast<int>(a) % 3; }
int VerticalAlign(TextAnchor a) { return static_cast<int>(a) / 3; }  // 0 upper, 1 middle, 2 lower
}  // namespace

Text::Text() { raycastTarget_ = false; }

Text::Text(std::string text, int fontSize, glm::vec4 color) : text_(std::move(text)), fontSize_(fontSize) {
  raycastTarget_ = false;
  color_ = color;
}

void Text::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  dirty_ = true;
}

void Text::SetFontSize(int size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  dirty_ = true;
}

void Text::SetFontStyle(FontStyle style) {
  if (style == style_) return;
  style_ = style;
  dirty_ = true;
}

float Text::preferredWidth() const {
  auto& fonts = FontLibrary::Get();
  float width = 0.0f;
  for (const auto& line : fonts.BreakLines(text_, fontSize_, style_, 0.0f)) {
    // Measured at the unscaled font size, which keeps the result in canvas units; the widest line
    // decides.
    width = std::max(width, static_cast<float>(fonts.MeasureLine(line, fontSize_, style_).x));
  }
  return width;
}

float Text::preferredHeight() const {
  auto& fonts = FontLibrary::Get();
  const auto lines = fonts.BreakLines(text_, fontSize_, style_, 0.0f);
  return static_cast<float>(fonts.LineSkip(fontSize_, style_) * static_cast<int>(lines.size()));
}

std::string Text::FormatN0(int64_t value) {
  const bool negative = value < 0;
  // Via unsigned so that the most negative value works too.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes in when the digits left are a multiple of three: 1234567 has n = 7, so before i
    // = 1 and i = 4. The test i > 0 keeps 123456 from starting with one.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[static_cast<size_t>(i)]);
  }
  return negative ? "-" + out : out;
}

void Text::Rebuild(float scaleFactor, float width) {
  auto& fonts = FontLibrary::Get();
  // Size 32 at scale 1.5 is laid out at 48 pixels; tiny scales still get at least 1.
  const int pixelSize = std::max(1, static_cast<int>(std::lround(fontSize_ * scaleFactor)));
  const auto lines = fonts.BreakLines(text_, pixelSize, style_, wrap_ ? width * scaleFactor : 0.0f);
  layout_ = text_.empty() ? TextLayout{} : fonts.Layout(lines, pixelSize, style_, HorizontalAlign(alignment_));
  dirty_ = false;
  builtScale_ = scaleFactor;
  builtWidth_ = width;
}

const Texture* Text::texture(float scaleFactor) { return layout_.texture; }

void Text::Populate(std::vector<DrawVertex>& out, const glm::mat4& m, const RectTransform::Rect& r, float groupAlpha,
                    float scaleFactor) {
  glm::vec4 c = color_;
  c.a *= groupAlpha;
  // Invisible or empty text leaves before any layout work.
  if (c.a <= 0.0f || text_.empty()) return;
  if (dirty_ || builtScale_ != scaleFactor || (wrap_ && builtWidth_ != r.width) ||
      layout_.generation != FontLibrary::Get().atlasGeneration()) {
    Rebuild(scaleFactor, r.width);
  }
  if (layout_.quads.empty()) return;
  const glm::vec2 size = glm::vec2(layout_.size) / scaleFactor;
  const int h = HorizontalAlign(alignment_);
  const int v = VerticalAlign(alignment_);
  // Centred, a block 80 wide in a rectangle from x = -100 with width 200 starts at -100 + 60 =
  // -40.
  const float x = h == 0 ? r.x : h == 1 ? r.x + (r.width - size.x) / 2 : r.x + r.width - size.x;
  const float y = v == 0 ? r.y + r.height - size.y : v == 1 ? r.y + (r.height - size.y) / 2 : r.y;
  // Block pixels run down from the top; canvas units run up.
  const float top = y + size.y;
  for (const TextLayout::Quad& q : layout_.quads) {
    // Turning y over makes the block's largest pixel y the lower canvas edge, which is why uvMax.y
    // goes with the min corner below.
    const glm::vec2 min(x + q.min.x / scaleFactor, top - q.max.y / scaleFactor);
    const glm::vec2 max(x + q.max.x / scaleFactor, top - q.min.y / scaleFactor);
    AddQuad(out, m, min, max, {q.uvMin.x, q.uvMax.y}, {q.uvMax.x, q.uvMin.y}, c);
  }
}

}  // namespace engine
