// Pictures from a server (covers, icons, avatars) through the engine's PNG/JPEG reader with the
// content pixel limit: refused with a reason, or a picture within the limit whose pixels are all
// there.
#include <string>

#include "FuzzEngine.h"
#include "content/ContentLimits.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small limit keeps each run fast; the check is the same for any number.
  constexpr int64_t kLimit = 512 * 512;
  static_assert(kLimit <= ContentLimits::kMaxPicturePixels);
  std::string error;
  const auto texture = engine::TextureLibrary::Decode(FuzzText(data, size), "fuzz", kLimit, error);
  if (!texture) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const int64_t pixels = int64_t{texture->width()} * texture->height();
  if (texture->width() <= 0 || texture->height() <= 0 || pixels > kLimit) __builtin_trap();
  if (texture->pixels().size() != static_cast<size_t>(pixels) * 4) __builtin_trap();
  return 0;
}
