#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/app/EngineSystem.h"
#include "engine/render/Sprite.h"

namespace engine {

class SpriteAtlas;
class Texture;

// Textures and sprites by name. A name is either a registered generator (procedural pictures:
// "white", "circle", "ring", "roundrect", "heart", "star", "glow", "spark", "stripe"), or a built-in
// picture resource (PNG/JPEG under the resource roots, path without extension).
// Pixels are made on first request, so headless runs that only ask for sizes never build them.
// Sprites for the UI come from the sprite atlas where they fit (small, with a transparent border):
// the first sprite asked for builds every generated picture registered so far and packs those that
// fit, so a scene's sprites reach the driver in one upload.
class TextureLibrary : public EngineSystem {
 public:
  using Generator = std::function<void(Texture&)>;

  TextureLibrary();
  ~TextureLibrary() override;
  static TextureLibrary& Get();

  // A generator with the picture's size in pixels; the sprite's native size equals it unless given.
  void Register(const std::string& name, int width, int height, Generator generator,
                std::optional<glm::vec2> nativeSize = std::nullopt, glm::vec4 border = glm::vec4(0.0f));
  bool Has(const std::string& name) const;

  // Null (and one log line) when the name is unknown and no picture resource exists.
  std::shared_ptr<Texture> GetTexture(const std::string& name);
  Sprite GetSprite(const std::string& name);
  // Native size of a sprite without building its pixels; zero when unknown.
  glm::vec2 SpriteSize(const std::string& name);

  // The largest picture the engine decodes unless a caller says less: 8192 x 8192 (256 MB of RGBA),
  // the largest texture common drivers take. Judged from the file's header, before decoding.
  static constexpr int64_t kMaxPixels = int64_t{8192} * 8192;
  static constexpr uint64_t kMaxFileBytes = 64u << 20;

  // Decodes a PNG/JPEG file; null (and one log line) when unreadable, not a regular file, or larger
  // than `maxPixels`.
  static std::shared_ptr<Texture> LoadFile(const std::filesystem::path& file, const std::string& name,
                                           int64_t maxPixels = kMaxPixels);
  // The same for bytes in memory; `error` says why nothing was decoded.
  static std::shared_ptr<Texture> Decode(std::string_view bytes, const std::string& name, int64_t maxPixels,
                                         std::string& error);

 private:
  struct Entry {
    int width = 0;
    int height = 0;
    Generator generator;
    glm::vec2 nativeSize{0.0f};
    glm::vec4 border{0.0f};
    std::shared_ptr<Texture> texture;
    bool atlasTried = false;  // generated sprites are offered to the atlas once
    bool inAtlas = false;
    glm::vec4 atlasRect{0.0f};
    uint64_t atlasRevision = 0;
  };
  Entry* FindOrLoad(const std::string& name);
  void RegisterBuiltIns();
  // Puts every generated sprite not yet offered into the atlas at once, so the atlas is sent to the
  // driver once for a scene's sprites rather than again for each.
  void FillAtlas();

  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, bool> missing_;
  std::unique_ptr<SpriteAtlas> atlas_;
};

}  // namespace engine
