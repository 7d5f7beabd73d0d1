/*
 * Answers requests for pictures by name, from a table of entries that either hold a generator or
 * were read from a picture file. Lookups go through FindOrLoad, which adds a file's entry the
 * first time its name is asked for. GetTexture runs a generator only when its pixels are first
 * needed, and GetSprite builds on that, swapping in the atlas and a place within it for generated
 * pictures that were packed. File bytes pass through Decode, which checks the claimed size before
 * it allocates the pixels.
 */
#include "engine/render/TextureLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <stb_image.h>

#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Resources.h"
#include "engine/render/ProceduralTexture.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"

namespace engine {

TextureLibrary::TextureLibrary() { RegisterBuiltIns(); }

TextureLibrary& TextureLibrary::Get() { return Engine::Get().System<TextureLibrary>(); }

void TextureLibrary::RegisterBuiltIns() {
  Register("white", 4, 4, [](Texture& t) { t.Fill(glm::vec4(1.0f)); }, glm::vec2(100.0f));
  Register("circle", 128, 128, [](Texture& t) { ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::Circle(p, 0.96f); }); });
  Register("ring", 128, 128, [](Texture& t) {
    // Negative between radii 0.68 and 0.92, which is the band of the ring.
    ProceduralTexture::Paint(t, [](glm::vec2 p) { return std::abs(glm::length(p) - 0.8f) - 0.12f; });
  });
  // Rounded rectangle for sliced panels and bars: 16 px corners.
  Register("roundrect", 64, 64,
           [](Texture& t) { ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::RoundRect(p, {0.97f, 0.97f}, 0.5f); }); },
           glm::vec2(64.0f), glm::vec4(20.0f));
  // Painted at 128 pixels but 64 units in native size, so there are two pixels to a unit.
  Register("heart", 128, 128, [](Texture& t) { ProceduralTexture::Paint(t, ProceduralTexture::Heart); }, glm::vec2(64.0f));
  Register("star", 128, 128, [](Texture& t) { ProceduralTexture::Paint(t, [](glm::vec2 p) { return ProceduralTexture::Star(p, 0.97f, 0.42f); }); },
           glm::vec2(64.0f));
  Register("glow", 64, 64, [](Texture& t) {
    auto& px = t.MutablePixels();
    for (int y = 0; y < t.height(); ++y) {
      for (int x = 0; x < t.width(); ++x) {
        // Pixel centres mapped to -1..1: in 64 pixels, x = 0 gives -0.984 and x = 63 gives 0.984.
        const glm::vec2 p((x + 0.5f) / t.width() * 2 - 1, (y + 0.5f) / t.height() * 2 - 1);
        // The clamp gives the corners, where the length exceeds 1, zero alpha; without it the
        // square would make them visible again.
        const float a = std::pow(std::clamp(1.0f - glm::length(p), 0.0f, 1.0f), 2.0f);
        const size_t i = (static_cast<size_t>(y) * t.width() + x) * 4;
        // White even where alpha is 0, so that filtering does not darken the edge.
        px[i] = px[i + 1] = px[i + 2] = 255;
        px[i + 3] = static_cast<uint8_t>(a * 255.0f);
      }
    }
  });
  // Four-pointed sparkle for hit effects.
  Register("spark", 64, 64, [](Texture& t) {
    ProceduralTexture::Paint(t, [](glm::vec2 p) {
      const glm::vec2 a = glm::abs(p);
      // Zero on a four-armed curve that bends inwards: it reaches 0.95 squared, about 0.90, along
      // the axes but only about 0.23 in x and y on the diagonals.
      return std::sqrt(a.x) + std::sqrt(a.y) - 0.95f;
    });
  });
  // Horizontal bands for scenery stripes; repeats.
  Register("stripe", 4, 64, [](Texture& t) {
    for (int y = 0; y < t.height(); ++y) {
      // Bands of eight rows, eight in all; the even count makes the last, darker band meet a white
      // one where the picture repeats.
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
  // Registering a name again replaces the whole entry, including its texture and atlas state, so
  // the next request generates it anew.
  entries_[name] = std::move(entry);
  missing_.erase(name);
}

TextureLibrary::~TextureLibrary() = default;

// True for registered names and for files already loaded; it does not search the resources.
bool TextureLibrary::Has(const std::string& name) const { return entries_.count(name) > 0; }

// The returned pointer stays valid while other names are added, since an unordered_map does not
// move its elements when it grows.
TextureLibrary::Entry* TextureLibrary::FindOrLoad(const std::string& name) {
  if (auto it = entries_.find(name); it != entries_.end()) return &it->second;
  if (name.empty() || missing_.count(name)) return nullptr;
  auto file = Resources::Resolve(name, {".png", ".jpg", ".jpeg"});
  std::shared_ptr<Texture> texture = file ? LoadFile(*file, name) : nullptr;
  if (!texture) {
    Log::Warnf("Render", "no picture named \"{}\"", name);
    // Remembered so that later requests neither search the resources nor log again.
    missing_[name] = true;
    return nullptr;
  }
  Entry entry;
  entry.width = texture->width();
  entry.height = texture->height();
  entry.nativeSize = glm::vec2(texture->width(), texture->height());
  // Moved last, because the lines above read the size from it.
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

void TextureLibrary::FillAtlas() {
  if (!atlas_) atlas_ = std::make_unique<SpriteAtlas>();
  // In name order, so that every run packs the same way.
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_) {
    // Pictures loaded from files have no generator and so stay out of the atlas.
    if (entry.generator && !entry.atlasTried) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    Entry& entry = entries_[name];
    // Set whatever the outcome, so a picture that was not packed is not offered again on each
    // request.
    entry.atlasTried = true;
    const std::shared_ptr<Texture> picture = GetTexture(name);
    if (picture && atlas_->Add(*picture, entry.atlasRect)) {
      entry.inAtlas = true;
      entry.atlasRevision = picture->revision();
    }
  }
}

Sprite TextureLibrary::GetSprite(const std::string& name) {
  Sprite sprite;
  sprite.name = name;
  sprite.texture = GetTexture(name);
  Entry* entry = FindOrLoad(name);
  if (!entry) return sprite;
  sprite.size = entry->nativeSize;
  sprite.border = entry->border;
  // Taken before the texture may be replaced by the atlas, whose size is not the picture's.
  if (sprite.texture) sprite.pixelSize = {sprite.texture->width(), sprite.texture->height()};
  if (entry->generator && !entry->atlasTried) FillAtlas();
  if (entry->inAtlas && sprite.texture) {
    // The picture's own texture stays the source: if its pixels changed since the last copy, they
    // are copied over the same place, and uvRect stays as it was.
    if (entry->atlasRevision != sprite.texture->revision()) {
      atlas_->Update(*sprite.texture, entry->atlasRect);
      entry->atlasRevision = sprite.texture->revision();
    }
    sprite.texture = atlas_->texture();
    sprite.uvRect = entry->atlasRect;
  }
  return sprite;
}

glm::vec2 TextureLibrary::SpriteSize(const std::string& name) {
  Entry* entry = FindOrLoad(name);
  return entry ? entry->nativeSize : glm::vec2(0.0f);
}

std::shared_ptr<Texture> TextureLibrary::LoadFile(const std::filesystem::path& file, const std::string& name,
                                                  int64_t maxPixels) {
  std::string error;
  const std::optional<std::string> bytes = FileSystem::ReadRegularFile(file, kMaxFileBytes, error);
  std::shared_ptr<Texture> texture = bytes ? Decode(*bytes, name, maxPixels, error) : nullptr;
  if (!texture) Log::Warnf("Render", "cannot decode picture {}: {}", file.string(), error);
  return texture;
}

namespace {
// The decoder's own words when it has some; a refusal always says why.
std::string DecoderReason(const char* fallback) {
  const char* reason = stbi_failure_reason();
  return reason && *reason ? std::string(reason) : std::string(fallback);
}
}  // namespace

std::shared_ptr<Texture> TextureLibrary::Decode(std::string_view bytes, const std::string& name, int64_t maxPixels,
                                                std::string& error) {
  // The decoder takes its length as an int.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error = "file too large";
    return nullptr;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // The header alone says the size: a small file may claim a huge picture.
  if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
    error = DecoderReason("not a picture");
    return nullptr;
  }
  // Multiplied in 64 bits: 65536 x 65536 would overflow an int. A picture of exactly maxPixels is
  // accepted.
  if (w <= 0 || h <= 0 || int64_t{w} * h > maxPixels) {
    error = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than " +
            std::to_string(maxPixels) + " pixels";
    return nullptr;
  }
  // The final 4 asks for RGBA whatever the file holds, which matches the texture's four bytes a
  // pixel; channels receives the file's own count.
  unsigned char* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!pixels) {
    error = DecoderReason("damaged picture");
    return nullptr;
  }
  auto texture = std::make_shared<Texture>(name, w, h);
  std::copy(pixels, pixels + static_cast<size_t>(w) * h * 4, texture->MutablePixels().begin());
  stbi_image_free(pixels);
  return texture;
}

}  // namespace engine
