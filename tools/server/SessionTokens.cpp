/*
 * Makes random session tokens, hashes them for storage and checks the shape of incoming ones.
 * Tokens and hashes both go through the same lowercase hex encoder, so each is 64 characters long.
 */
#include "SessionTokens.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace game_server {

namespace {

constexpr size_t kTokenBytes = 32;

std::string ToHex(const unsigned char* bytes, size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High four bits first: byte 175 gives 10 and 15, written as "af".
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

std::string SessionTokens::NewToken() {
  unsigned char bytes[kTokenBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a session token");
  return ToHex(bytes, sizeof bytes);
}

std::string SessionTokens::Hash(std::string_view token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Hashes the hex text itself, not the bytes it encodes, so lookups must pass the token exactly
  // as it was issued.
  if (EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("cannot hash a session token");
  return ToHex(digest, length);
}

bool SessionTokens::LooksLikeToken(std::string_view token) {
  if (token.size() != kTokenBytes * 2) return false;
  for (char c : token) {
    // Uppercase is refused because ToHex writes lowercase, and a different case would hash
    // differently.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace game_server
