#include "content/Base64.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace VorniskTools {

namespace {

// Character classes of Base64 text, by byte.
enum : unsigned char { kOther = 0, kLetter = 1, kSpace = 2 };

struct Classes {
  unsigned char of[256] = {};
  constexpr Classes() {
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = kLetter;
    for (int c = 'a'; c <= 'z'; ++c) of[c] = kLetter;
    for (int c = '0'; c <= '9'; ++c) of[c] = kLetter;
    of[static_cast<unsigned char>('+')] = kLetter;
    of[static_cast<unsigned char>('/')] = kLetter;
    for (char c : {' ', '\t', '\r', '\n'}) of[static_cast<unsigned char>(c)] = kSpace;
  }
};
constexpr Classes kClasses;

unsigned char ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

// Number of "=" at the end, after checking that the text is well-formed Base64.
size_t CheckedPadding(std::string_view text) {
  if (text.size() % 4 != 0) throw std::invalid_argument("Base64 text length is not a multiple of 4");
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  unsigned char all = kLetter;
  for (size_t i = 0; i < text.size() - padding; ++i) all &= ClassOf(text[i]);
  if (all != kLetter) throw std::invalid_argument("not Base64 text");
  return padding;
}

}  // namespace

std::string Base64::Encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64::Decode(std::string_view input) {
  // Whitespace is skipped, as the platform decoders do (a file saved by an editor ends in a
  // line break).
  std::string compact;
  std::string_view text = input;
  bool anySpace = false;
  for (char c : input) anySpace |= ClassOf(c) == kSpace;
  if (anySpace) {
    compact.reserve(input.size());
    for (char c : input) {
      if (ClassOf(c) != kSpace) compact.push_back(c);
    }
    text = compact;
  }
  const size_t padding = CheckedPadding(text);
  if (text.empty()) return {};
  std::string out(3 * (text.size() / 4), '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) throw std::invalid_argument("not Base64 text");
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace VorniskTools
