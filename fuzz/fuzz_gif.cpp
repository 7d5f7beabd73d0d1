// Promotion GIFs as a host could send them: refused with a reason, or whole frames of the canvas'
// size within the decoder's limits.
#include <vector>

#include "FuzzEngine.h"
#include "engine/render/GifDecoder.h"
#include "engine/render/Texture.h"

using engine::GifDecoder;

// Decodes the raw input and traps when the result breaks a rule, which ends the process so that
// the fuzzer notices. A refusal passes if it gives a reason; a decoded animation is checked from
// its canvas down to each frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  const auto animation = GifDecoder::Decode(bytes, "fuzz", error);
  if (!animation) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (animation->width <= 0 || animation->height <= 0 || animation->width > GifDecoder::kMaxSide ||
      animation->height > GifDecoder::kMaxSide)
    __builtin_trap();
  // Equal counts keep delays[i] within range in the loop below.
  if (animation->frames.empty() || animation->frames.size() > GifDecoder::kMaxFrames ||
      animation->frames.size() != animation->delays.size())
    __builtin_trap();
  // Widened before multiplying, at four bytes per pixel: 100 x 50 gives 20,000.
  const size_t frameBytes = static_cast<size_t>(animation->width) * animation->height * 4;
  if (frameBytes * animation->frames.size() > GifDecoder::kMaxDecodedBytes) __builtin_trap();
  for (size_t i = 0; i < animation->frames.size(); ++i) {
    const auto& frame = animation->frames[i];
    if (frame->width() != animation->width || frame->height() != animation->height) __builtin_trap();
    if (frame->pixels().size() != frameBytes) __builtin_trap();
    // The negated >= also traps on NaN, which a plain < would let through.
    if (!(animation->delays[i] >= GifDecoder::kMinDelaySeconds)) __builtin_trap();
  }
  return 0;
}
