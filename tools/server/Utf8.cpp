/*
 * Walks the text once, decoding each multi-byte sequence to its code point and judging that
 * number, since overlong forms and surrogates can't be told by the continuation bits alone.
 */
#include "Utf8.h"

#include <cstdint>

namespace game_server {

bool Utf8::IsValid(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t point = 0;
    uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, point = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, point = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, point = lead & 0x07, smallest = 0x10000;
    } else {
      return false;  // a continuation byte without a lead, or 0xF8 and above
    }
    // Checked before the loop below, which would otherwise read past the end of a cut sequence.
    if (size - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // The bytes C0 AF decode to 0x2F, below the 0x80 a two-byte form must reach, so they are
    // refused.
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace game_server
