#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

namespace engine {

// Colour conversions used by the game: HTML hex text ("#73403F", "#RRGGBBAA") and HSV.
// Colours are RGBA in 0..1.
class ColorUtility {
 public:
  static std::optional<glm::vec4> ParseHtmlString(std::string_view text);
  static std::string ToHtmlStringRGB(const glm::vec4& color);
  // h, s, v in 0..1.
  static glm::vec3 RGBToHSV(const glm::vec3& rgb);
  static glm::vec3 HSVToRGB(const glm::vec3& hsv);
  static glm::vec4 Lerp(const glm::vec4& a, const glm::vec4& b, float t);
};

}  // namespace engine
