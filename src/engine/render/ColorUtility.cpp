/*
 * Converts colors between hex text, RGB and HSV, and blends them. The functions share no state.
 * Channels run from 0 to 1, and hue is a fraction of a full turn rather than degrees.
 */
#include "engine/render/ColorUtility.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace engine {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<glm::vec4> ColorUtility::ParseHtmlString(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  // Alpha stays 1 when the text has only six digits.
  float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "80" gives 8 * 16 + 0 = 128, which becomes about 0.502.
    channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return glm::vec4(channels[0], channels[1], channels[2], channels[3]);
}

std::string ColorUtility::ToHtmlStringRGB(const glm::vec4& color) {
  // Clamping keeps each channel to two digits; 2.0 would otherwise become 510, printed as 1FE.
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return fmt::format("{:02X}{:02X}{:02X}", byte(color.r), byte(color.g), byte(color.b));
}

glm::vec3 ColorUtility::RGBToHSV(const glm::vec3& rgb) {
  const float maxC = std::max({rgb.r, rgb.g, rgb.b});
  const float minC = std::min({rgb.r, rgb.g, rgb.b});
  const float delta = maxC - minC;
  float h = 0.0f;
  // Greys have no hue; they keep 0, and the division by delta is avoided.
  if (delta > 0.0f) {
    if (maxC == rgb.r) {
      h = (rgb.g - rgb.b) / delta;
      // Hues between magenta and red come out negative: (1, 0, 0.5) gives -0.5, wrapped to 5.5 and
      // then scaled to about 0.917.
      if (h < 0.0f) h += 6.0f;
    } else if (maxC == rgb.g) {
      h = (rgb.b - rgb.r) / delta + 2.0f;
    } else {
      h = (rgb.r - rgb.g) / delta + 4.0f;
    }
    h /= 6.0f;
  }
  const float s = maxC > 0.0f ? delta / maxC : 0.0f;
  return {h, s, maxC};
}

glm::vec3 ColorUtility::HSVToRGB(const glm::vec3& hsv) {
  // Hue wraps around, so 1.25 and -0.75 both mean 0.25.
  const float h = (hsv.x - std::floor(hsv.x)) * 6.0f;
  const float s = std::clamp(hsv.y, 0.0f, 1.0f);
  const float v = hsv.z;
  // A tiny negative hue can round up to exactly 6 above; the remainder brings it back to sector 0,
  // red.
  const int sector = static_cast<int>(h) % 6;
  const float f = h - std::floor(h);
  // Within a sector one channel stays at v, one at the low p, and the third falls (q) or rises
  // (t). Hue 0.25 with s = v = 1 gives sector 1 and f = 0.5, hence (0.5, 1, 0).
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

glm::vec4 ColorUtility::Lerp(const glm::vec4& a, const glm::vec4& b, float t) {
  // A `t` outside 0 to 1 yields the nearer end color instead of overshooting.
  return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace engine
