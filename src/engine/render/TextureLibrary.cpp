#include "engine/render/TextureLibrary.h"

#include <algorithm>
#include <cmath>

#include <stb_image.h>

#include "engine/app/Engine.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// Coverage of a signed distance (negative inside) over one pixel, for smooth edges.
float Coverage(float distance, float pixel) { return std::clamp(0.5f - distance / pixel, 0.0f, 1.0f); }

// Fills a white picture whose alpha is the coverage of a shape given as a signed distance in
// normalised coordinates (-1..1 on both axes, y up).
void PaintShape(Texture& t, const std::function<float(glm::vec2)>& sdf) {
  const float pixel = 2.0f / static_cast<float>(std::min(t.width(), t.height()));
  auto& px = t.MutablePixels();
  for (int y = 0; y < t.height(); ++y) {
    for (int x = 0; x < t.width(); ++x) {
      const glm::vec2 p((x + 0.5f) / t.width() * 2.0f - 1.0f, 1.0f - (y + 0.5f) / t.height() * 2.0f);
      const float a = Coverage(sdf(p), pixel);
      const size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
      px[i] = px[i + 1] = px[i + 2] = 255;
      px[i + 3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
  }
}

float RoundRectDistance(glm::vec2 p, glm::vec2 half, float radius) {
  const glm::vec2 q = glm::abs(p) - half + glm::vec2(radius);
  return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// Five-pointed star: distance to the polygon edges, approximated by the polar profile.
float StarDistance(glm::vec2 p, float outer, float inner) {
  const float angle = std::atan2(p.x, p.y);
  const float sector = 2.0f * kPi / 5.0f;
  float a = std::fmod(angle + kPi * 2.0f, sector);
  if (a > sector / 2.0f) a = sector - a;
  // Edge between the outer tip (angle 0) and the inner notch (angle sector/2).
  const glm::vec2 tip(0.0f, outer);
  const glm::vec2 notch(inner * std::sin(sector / 2.0f), inner * std::cos(sector / 2.0f));
  const float r = glm::length(p);
  const glm::vec2 q(r * std::sin(a), r * std::cos(a));
  const glm::vec2 edge = notch - tip;
  const glm::vec2 normal = glm::normalize(glm::vec2(edge.y, -edge.x));
  return glm::dot(q - tip, normal) * (glm::dot(normal, -tip) > 0.0f ? -1.0f : 1.0f);
}

float HeartDistance(glm::vec2 p) {
  // Implicit heart curve (x^2 + y^2 - 1)^3 - x^2 y^3, scaled into the square; the value is turned
  // into an approximate distance by its gradient length.
  const glm::vec2 q(p.x * 1.25f, (p.y + 0.15f) * 1.25f);
  auto f = [](glm::vec2 v) {
    const float a = v.x * v.x + v.y * v.y - 1.0f;
    return a * a * a - v.x * v.x * v.y * v.y * v.y;
  };
  const float e = 0.002f;
  const float value = f(q);
  const glm::vec2 grad((f(q + glm::vec2(e, 0)) - f(q - glm::vec2(e, 0))) / (2 * e),
                       (f(q + glm::vec2(0, e)) - f(q - glm::vec2(0, e))) / (2 * e));
  return value / std::max(glm::length(grad), 1e-3f) / 1.25f;
}

}  // namespace

TextureLibrary::TextureLibrary() { RegisterBuiltIns(); }

TextureLibrary& TextureLibrary::Get() { return Engine::Get().System<TextureLibrary>(); }

void TextureLibrary::RegisterBuiltIns() {
  Register("white", 4, 4, [](Texture& t) { t.Fill(glm::vec4(1.0f)); }, glm::vec2(100.0f));
  Register("circle", 128, 128, [](Texture& t) { PaintShape(t, [](glm::vec2 p) { return glm::length(p) - 0.96f; }); });
  Register("ring", 128, 128, [](Texture& t) {
    PaintShape(t, [](glm::vec2 p) { return std::abs(glm::length(p) - 0.8f) - 0.12f; });
  });
  // Rounded rectangle for sliced panels and bars: 16 px corners.
  Register("roundrect", 64, 64,
           [](Texture& t) { PaintShape(t, [](glm::vec2 p) { return RoundRectDistance(p, {0.97f, 0.97f}, 0.5f); }); },
           glm::vec2(64.0f), glm::vec4(20.0f));
  Register("heart", 128, 128, [](Texture& t) { PaintShape(t, HeartDistance); }, glm::vec2(64.0f));
  Register("star", 128, 128, [](Texture& t) { PaintShape(t, [](glm::vec2 p) { return StarDistance(p, 0.97f, 0.42f); }); },
           glm::vec2(64.0f));
  Register("glow", 64, 64, [](Texture& t) {
    auto& px = t.MutablePixels();
    for (int y = 0; y < t.height(); ++y) {
      for (int x = 0; x < t.width(); ++x) {
        const glm::vec2 p((x + 0.5f) / t.width() * 2 - 1, (y + 0.5f) / t.height() * 2 - 1);
        const float a = std::pow(std::clamp(1.0f - glm::length(p), 0.0f, 1.0f), 2.0f);
        const size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
        px[i] = px[i + 1] = px[i + 2] = 255;
        px[i + 3] = static_cast<uint8_t>(a * 255.0f);
      }
    }
  });
  // Four-pointed sparkle for hit effects.
  Register("spark", 64, 64, [](Texture& t) {
    PaintShape(t, [](glm::vec2 p) {
      const glm::vec2 a = glm::abs(p);
      return std::sqrt(a.x) + std::sqrt(a.y) - 0.95f;
    });
  });
  // Horizontal bands for scenery stripes; repeats.
  Register("stripe", 4, 64, [](Texture& t) {
    for (int y = 0; y < t.height(); ++y) {
      const float v = (y / 8) % 2 == 0 ? 1.0f : 0.75f;
      for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, glm::vec4(v, v, v, 1.0f));
    }
    t.SetRepeat(true);
  });
}

void TextureLibrary::Register(const std::string& name, int width, int height, Generator generator,
                              std::optional<glm::vec2> nativeSize, glm::vec4 border) {
  Entry entry;
  entry.width = width;
  entry.height = height;
  entry.generator = std::move(generator);
  entry.nativeSize = nativeSize.value_or(glm::vec2(static_cast<float>(width), static_cast<float>(height)));
  entry.border = border;
  entries_[name] = std::move(entry);
  missing_.erase(name);
}

bool TextureLibrary::Has(const std::string& name) const { return entries_.count(name) > 0; }

TextureLibrary::Entry* TextureLibrary::FindOrLoad(const std::string& name) {
  if (auto it = entries_.find(name); it != entries_.end()) return &it->second;
  if (name.empty() || missing_.count(name)) return nullptr;
  auto file = Resources::Resolve(name, {".png", ".jpg", ".jpeg"});
  std::shared_ptr<Texture> texture = file ? LoadFile(*file, name) : nullptr;
  if (!texture) {
    Log::Warnf("Render", "no picture named \"{}\"", name);
    missing_[name] = true;
    return nullptr;
  }
  Entry entry;
  entry.width = texture->width();
  entry.height = texture->height();
  entry.nativeSize = glm::vec2(texture->width(), texture->height());
  entry.texture = std::move(texture);
  return &(entries_[name] = std::move(entry));
}

std::shared_ptr<Texture> TextureLibrary::GetTexture(const std::string& name) {
  Entry* entry = FindOrLoad(name);
  if (!entry) return nullptr;
  if (!entry->texture) {
    entry->texture = std::make_shared<Texture>(name, entry->width, entry->height);
    if (entry->generator) entry->generator(*entry->texture);
  }
  return entry->texture;
}

Sprite TextureLibrary::GetSprite(const std::string& name) {
  Sprite sprite;
  sprite.name = name;
  sprite.texture = GetTexture(name);
  if (Entry* entry = FindOrLoad(name)) {
    sprite.size = entry->nativeSize;
    sprite.border = entry->border;
  }
  return sprite;
}

glm::vec2 TextureLibrary::SpriteSize(const std::string& name) {
  Entry* entry = FindOrLoad(name);
  return entry ? entry->nativeSize : glm::vec2(0.0f);
}

std::shared_ptr<Texture> TextureLibrary::LoadFile(const std::filesystem::path& file, const std::string& name) {
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
  if (!data) {
    Log::Warnf("Render", "cannot decode picture {}: {}", file.string(), stbi_failure_reason());
    return nullptr;
  }
  auto texture = std::make_shared<Texture>(name, w, h);
  std::copy(data, data + static_cast<size_t>(w) * h * 4, texture->MutablePixels().begin());
  stbi_image_free(data);
  return texture;
}

}  // namespace engine
