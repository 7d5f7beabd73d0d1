#include "content/Base64.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace VorniskTools {

namespace {

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Number of "=" at the end, after checking that the text is well-formed Base64.
size_t CheckedPadding(std::string_view text) {
  if (text.size() % 4 != 0) throw std::invalid_argument("Base64 text length is not a multiple of 4");
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    if (!IsAlphabet(text[i])) throw std::invalid_argument("not Base64 text");
  }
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
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) {
    for (char c : input) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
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
