#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ui/FontLibrary.h"
#include "engine/ui/Graphic.h"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// A label drawn with DejaVu Sans. Font size is in canvas units. Lines break at '\n' and, when
// wrapping, at spaces to fit the rectangle's width. Texts do not take pointer events by default:
// they are labels on top of the buttons and areas that do.
class Text : public Cloneable<Text, Graphic> {
 public:
  Text();
  explicit Text(std::string text, int fontSize = 32, glm::vec4 color = glm::vec4(1.0f));

  const std::string& text() const { return text_; }
  void SetText(const std::string& text);
  int fontSize() const { return fontSize_; }
  void SetFontSize(int size);
  FontStyle fontStyle() const { return style_; }
  void SetFontStyle(FontStyle style);
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a) { alignment_ = a; }
  bool wrap() const { return wrap_; }
  void SetWrap(bool on) { wrap_ = on; }

  // Width and height the text needs without wrapping, in canvas units.
  float preferredWidth() const;
  float preferredHeight() const;

  // Whole number with thousands separators: 1234567 -> "1,234,567".
  static std::string FormatN0(int64_t value);

  void Populate(std::vector<DrawVertex>& out, const glm::mat4& toCanvas, const RectTransform::Rect& r, float groupAlpha,
                float scaleFactor) override;
  const Texture* texture(float scaleFactor) override;
  bool alphaTexture() const override { return true; }

 private:
  void Rebuild(float scaleFactor, float width);

  std::string text_;
  int fontSize_ = 32;
  FontStyle style_ = FontStyle::Normal;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  bool wrap_ = false;
  // Glyphs of the shared atlas, rasterised at the screen's pixel size for sharp glyphs; laid out
  // again when anything changes (or the atlas was emptied).
  TextLayout layout_;
  bool dirty_ = true;
  float builtScale_ = 0.0f;
  float builtWidth_ = -1.0f;
};

}  // namespace engine
