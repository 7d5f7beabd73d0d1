/*
 * Draws song covers and robot avatars in code and returns them as PNG or JPEG bytes. The shapes,
 * colours and proportions come from hashing the song or avatar number, without a random generator
 * or shared state, so the same input gives the same drawing and covers can be drawn on several
 * threads at once. A picture is built on a float Canvas in layers, each blended over the one
 * before, so the order of the loops decides what hides what. Most shapes measure a pixel's
 * distance to an outline and let Edge turn it into coverage. At the end the canvas becomes packed
 * bytes, which the stb writer encodes into a string.
 */
#include "Painter.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace contentbuild {

namespace {

// Channels run from 0 to 1; Canvas::Bytes clamps whatever falls outside.
struct Rgb {
  float r = 0, g = 0, b = 0;
};

// The clamp on t lets painters pass unbounded expressions, such as the sun's shading, without
// overshooting either colour.
Rgb Mix(Rgb a, Rgb b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Accepts six hex digits with or without the "#": "#ff8000" becomes 1, about 0.5 and 0.
Rgb FromHex(const std::string& hex) {
  const std::string digits = hex.size() == 7 && hex[0] == '#' ? hex.substr(1) : hex;
  if (digits.size() != 6) throw std::runtime_error("colour must be #rrggbb: " + hex);
  const unsigned value = std::stoul(digits, nullptr, 16);
  return {((value >> 16) & 255) / 255.0f, ((value >> 8) & 255) / 255.0f, (value & 255) / 255.0f};
}

Rgb FromHue(float hue, float saturation, float value) {
  const float h = std::fmod(hue, 1.0f) * 6.0f;
  const float c = value * saturation;
  const float x = c * (1.0f - std::abs(std::fmod(h, 2.0f) - 1.0f));
  Rgb rgb;
  if (h < 1)
    rgb = {c, x, 0};
  else if (h < 2)
    rgb = {x, c, 0};
  else if (h < 3)
    rgb = {0, c, x};
  else if (h < 4)
    rgb = {0, x, c};
  else if (h < 5)
    rgb = {x, 0, c};
  else
    rgb = {c, 0, x};
  const float m = value - c;
  return {rgb.r + m, rgb.g + m, rgb.b + m};
}

// Scatters nearby inputs, so consecutive numbers give pictures that differ plainly. Zero maps to
// zero.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

class Canvas {
 public:
  explicit Canvas(int size) : size_(size), pixels_(static_cast<size_t>(size) * size) {}
  int Size() const { return size_; }
  // Unchecked, for loops that stay on the canvas. Shapes that may cross the border go through
  // Blend, which drops the pixels outside.
  Rgb& At(int x, int y) { return pixels_[static_cast<size_t>(y) * size_ + x]; }
  void Blend(int x, int y, Rgb c, float alpha) {
    if (x < 0 || y < 0 || x >= size_ || y >= size_) return;
    At(x, y) = Mix(At(x, y), c, alpha);
  }
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> bytes;
    // Three bytes a pixel, row by row from the top and without padding, matching the row stride of
    // size * 3 given to the PNG writer.
    bytes.reserve(pixels_.size() * 3);
    for (const auto& p : pixels_)
      for (float v : {p.r, p.g, p.b})
        bytes.push_back(static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
    return bytes;
  }

 private:
  int size_;
  std::vector<Rgb> pixels_;
};

// The writer may deliver the image in several pieces, so each is appended to the string behind
// context.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

// Coverage of a disc edge, for soft anti-aliased shapes.
float Edge(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

void PaintHorizon(Canvas& c, Rgb sky, Rgb ground, Rgb sun, uint32_t seed) {
  const int n = c.Size();
  const float horizon = n * 0.62f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      c.At(x, y) = y < horizon ? Mix(sky, Mix(sky, sun, 0.55f), y / horizon) : ground;
  // The sun, cut by widening stripes toward the horizon.
  const float cx = n * 0.5f, cy = horizon - n * 0.08f, radius = n * 0.27f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Negative inside the disc. Edge gives full colour from -0.5 inward, half at 0 and nothing
      // from 0.5 outward, which smooths the rim.
      const float d = std::hypot(x - cx, y - cy) - radius;
      if (d > 1 || y > horizon) continue;
      const float band = (y - (cy - radius * 0.1f)) / (radius * 1.1f);
      // On a 360-pixel canvas the stripes repeat every 20 rows, and a band of 0.25 leaves out the
      // first 3 of them. Band grows downward, and the gaps with it.
      if (band > 0 && std::fmod(y, n / 18.0f) < band * n / 30.0f) continue;
      c.Blend(x, y, Mix(sun, Rgb{1, 1, 1}, 0.2f - (y - cy) / (4 * radius)), Edge(d));
    }
  // Hills from a few sines.
  const float phase = (Hash(seed) % 1000) / 1000.0f * 6.28f;
  for (int x = 0; x < n; ++x) {
    // Where the sines pull the height below zero, h lies under the horizon and the inner loop
    // draws nothing, which leaves gaps between the hills.
    const float h = horizon - n * (0.05f + 0.04f * std::sin(x * 0.031f + phase) +
                                   0.025f * std::sin(x * 0.077f + 2 * phase));
    for (int y = static_cast<int>(h); y < horizon && y < n; ++y) c.Blend(x, y, Mix(ground, sky, 0.15f), 0.9f);
  }
  // A perspective grid on the ground.
  for (int y = static_cast<int>(horizon); y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // The + 1 keeps depth above zero on the first row, which may start a fraction above the
      // horizon; the next line divides by it.
      const float depth = (y - horizon + 1) / (n - horizon);
      const float u = (x - cx) / depth;
      // Dividing by depth makes the first set of lines meet at the horizon, while the logarithm
      // crowds the cross lines together there. Its lowest value is near -18, so adding 20 keeps
      // the fmod argument positive.
      const bool line = std::fmod(std::abs(u), n / 8.0f) < 1.2f / depth + 0.6f ||
                        std::fmod(std::log(depth + 0.05f) * 6.0f + 20.0f, 1.0f) < 0.12f;
      if (line) c.Blend(x, y, sun, 0.6f * depth + 0.2f);
    }
}

void PaintRings(Canvas& c, Rgb back, Rgb ring, Rgb accent, uint32_t seed) {
  const int n = c.Size();
  const float cx = n * (0.35f + (Hash(seed) % 30) / 100.0f), cy = n * (0.4f + (Hash(seed + 1) % 20) / 100.0f);
  // A whole number from 5 to 9. A fraction would leave a visible seam where atan2 jumps from pi to
  // -pi.
  const float waves = 5.0f + Hash(seed + 2) % 5;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = x - cx, dy = y - cy;
      const float r = std::hypot(dx, dy) / n;
      const float angle = std::atan2(dy, dx);
      const float wobble = 0.012f * std::sin(angle * waves + r * 20.0f);
      const float bands = std::sin((r + wobble) * 70.0f);
      Rgb base = Mix(back, accent, std::clamp(1.0f - r * 1.6f, 0.0f, 1.0f) * 0.5f);
      c.At(x, y) = bands > 0.55f ? Mix(base, ring, (bands - 0.55f) * 2.2f) : base;
    }
  // A small bright disc at the centre, like a record label.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) c.Blend(x, y, accent, Edge(std::hypot(x - cx, y - cy) - n * 0.07f));
}

void PaintBands(Canvas& c, Rgb a, Rgb b, Rgb line, uint32_t seed) {
  const int n = c.Size();
  const float slope = 0.4f + (Hash(seed) % 60) / 100.0f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = (x + y * slope) / n;
      const float band = std::floor(u * 6.0f);
      // Bands 0, 1, 2 and 3 mix at 0.2, 0.57, 0.94 and 0.31, so neighbours stand apart without a
      // plain alternation.
      c.At(x, y) = Mix(a, b, std::fmod(band * 0.37f + 0.2f, 1.0f));
    }
  // Three sine "sound waves" across the bands.
  for (int k = 0; k < 3; ++k) {
    const float base = n * (0.3f + 0.2f * k), amp = n * (0.05f + 0.03f * k), freq = 0.03f + 0.015f * k;
    for (int x = 0; x < n; ++x) {
      const float y0 = base + amp * std::sin(x * freq + k * 1.7f + (Hash(seed + k) % 100) * 0.06f);
      // Coverage is full up to one row from the centre and zero from two rows on, so the line is
      // three pixels thick.
      for (int dy = -3; dy <= 3; ++dy)
        c.Blend(x, static_cast<int>(y0) + dy, line, Edge(std::abs(static_cast<float>(dy)) - 1.5f));
    }
  }
}

}  // namespace

std::string Painter::CoverPng(int songId, const std::vector<std::string>& palette, int size) {
  Canvas canvas(size);
  const Rgb c0 = FromHex(palette.at(0)), c1 = FromHex(palette.at(1)), c2 = FromHex(palette.at(2));
  // Seeds of neighbouring songs lie 977 apart, so the seed + 1 and seed + 2 used by the painters
  // do not meet another song's.
  const uint32_t seed = static_cast<uint32_t>(songId) * 977u;
  switch (songId % 3) {
    case 0:
      PaintBands(canvas, c0, c1, c2, seed);
      break;
    case 1:
      PaintHorizon(canvas, c0, c1, c2, seed);
      break;
    default:
      PaintRings(canvas, c0, c1, c2, seed);
      break;
  }
  // A soft vignette.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The darkening starts at r of about 0.59. The middle of a side reaches r 0.69 and a blend
      // of 0.13; the corners reach 0.98 and are held at 0.5.
      const float r = std::hypot(x - size / 2.0f, y - size / 2.0f) / (size * 0.72f);
      canvas.Blend(x, y, Rgb{0, 0, 0}, std::clamp(r * r - 0.35f, 0.0f, 0.5f));
    }
  std::string png;
  const auto bytes = canvas.Bytes();
  if (!stbi_write_png_to_func(&AppendBytes, &png, size, size, 3, bytes.data(), size * 3))
    throw std::runtime_error("PNG encoding failed");
  return png;
}

namespace {
Canvas PaintRobot(int n, int size) {
  Canvas canvas(size);
  // Different bit ranges of this one hash choose the separate traits. It is unsigned, so a
  // remainder has to be cast to int before something is subtracted from it, as for the antenna's
  // offset.
  const uint32_t h = Hash(static_cast<uint32_t>(n) * 2654435761u);
  const float hue = (h % 360) / 360.0f;
  const Rgb back = FromHue(hue, 0.45f, 0.85f);
  const Rgb body = FromHue(hue + 0.5f, 0.25f + (h >> 9) % 30 / 100.0f, 0.75f);
  const Rgb dark = Rgb{0.12f, 0.12f, 0.16f};
  const Rgb eye = FromHue(hue + 0.15f + ((h >> 13) % 3) * 0.2f, 0.9f, 1.0f);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) canvas.At(x, y) = Mix(back, Rgb{1, 1, 1}, 0.25f * y / size);
  const float s = static_cast<float>(size);
  // Head: a rounded square whose roundness and width vary.
  const float halfW = s * (0.26f + ((h >> 3) % 8) / 100.0f), halfH = s * 0.24f,
              round = s * (0.04f + ((h >> 6) % 8) / 100.0f);
  const float cx = s * 0.5f, cy = s * 0.55f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Distance to a rounded box: qx and qy are zero within the straight part, and beyond it they
      // measure from the corner circle's centre.
      const float qx = std::max(std::abs(x - cx) - (halfW - round), 0.0f);
      const float qy = std::max(std::abs(y - cy) - (halfH - round), 0.0f);
      canvas.Blend(x, y, body, Edge(std::hypot(qx, qy) - round));
    }
  // Antenna.
  const float antennaX = cx + s * (static_cast<int>((h >> 17) % 5) - 2) * 0.06f;
  for (int y = static_cast<int>(cy - halfH - s * 0.14f); y < cy - halfH; ++y)
    for (int x = static_cast<int>(antennaX) - 1; x <= antennaX + 1; ++x) canvas.Blend(x, y, dark, 1.0f);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      canvas.Blend(x, y, eye, Edge(std::hypot(x - antennaX, y - (cy - halfH - s * 0.15f)) - s * 0.04f));
  // Eyes: round or square, one or two.
  const bool cyclops = (h >> 21) % 7 == 0;
  const bool squareEyes = (h >> 24) % 2 == 0;
  const float eyeR = s * (0.06f + ((h >> 26) % 3) * 0.015f);
  std::array<float, 2> eyeXs = {cx - halfW * 0.45f, cx + halfW * 0.45f};
  for (int k = 0; k < (cyclops ? 1 : 2); ++k) {
    const float ex = cyclops ? cx : eyeXs[k], ey = cy - halfH * 0.25f;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // The larger of the two axis distances gives a square, the straight-line distance a
        // circle.
        const float d = squareEyes ? std::max(std::abs(x - ex), std::abs(y - ey)) - eyeR
                                   : std::hypot(x - ex, y - ey) - eyeR;
        // The dark shape is two pixels larger and drawn first, so the coloured eye on top leaves
        // it showing as an outline.
        canvas.Blend(x, y, dark, Edge(d - 2));
        canvas.Blend(x, y, eye, Edge(d));
      }
  }
  // Mouth: a grille of small teeth.
  const int teeth = 3 + (h >> 28) % 4;
  const float mouthW = halfW * 1.1f, mouthY = cy + halfH * 0.5f;
  for (int t = 0; t < teeth; ++t) {
    // Splits the mouth into equal slots with a tooth at each centre: four teeth sit at 1/8, 3/8,
    // 5/8 and 7/8 of its width. Each fills about 70% of its slot, which leaves the gaps of the
    // grille.
    const float tx = cx - mouthW / 2 + (t + 0.5f) * mouthW / teeth;
    for (int y = static_cast<int>(mouthY - s * 0.035f); y <= mouthY + s * 0.035f; ++y)
      for (int x = static_cast<int>(tx - mouthW / teeth * 0.35f); x <= tx + mouthW / teeth * 0.35f; ++x)
        canvas.Blend(x, y, dark, 0.85f);
  }
  return canvas;
}
}  // namespace

std::string Painter::AvatarJpg(int n, int size) {
  std::string jpg;
  const auto bytes = PaintRobot(n, size).Bytes();
  if (!stbi_write_jpg_to_func(&AppendBytes, &jpg, size, size, 3, bytes.data(), 85))
    throw std::runtime_error("JPEG encoding failed");
  return jpg;
}

// Draws the same robot as AvatarJpg does for equal n and size; only the encoding differs.
std::string Painter::AvatarPng(int n, int size) {
  std::string png;
  const auto bytes = PaintRobot(n, size).Bytes();
  if (!stbi_write_png_to_func(&AppendBytes, &png, size, size, 3, bytes.data(), size * 3))
    throw std::runtime_error("PNG encoding failed");
  return png;
}

}  // namespace contentbuild
