#include "Envelope.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace contentbuild {

// Until the game's own cipher helper is shared, the builder seals with the same settings:
// the key text (TEMPOSIGHT_AES_KEY or the built-in default) padded to 32 bytes, the vector text
// (TEMPOSIGHT_AES_IV or the built-in constant) padded to 16.
namespace {

std::string Setting(const char* variable, const char* fallback) {
  if (const char* env = std::getenv(variable); env && *env) return env;
  return fallback;
}

std::string Padded(std::string text, size_t size) {
  text.resize(std::max(text.size(), size), ' ');
  return text.substr(0, size);
}

std::string KeyBytes() { return Padded(Setting("TEMPOSIGHT_AES_KEY", "tempo-sight-content-key-2026-v01"), 32); }
std::string VectorBytes() { return Padded(Setting("TEMPOSIGHT_AES_IV", "TempoSight-IV-01"), 16); }

std::string Cipher(const std::string& input, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const std::string key = KeyBytes(), iv = VectorBytes();
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1)
    throw std::runtime_error("cipher set-up failed");
  std::vector<unsigned char> out(input.size() + 32);
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
    throw std::runtime_error("cipher failed");
  return std::string(reinterpret_cast<const char*>(out.data()), n1 + n2);
}

}  // namespace

std::string Envelope::Seal(const std::string& plaintext) {
  const std::string cipher = Cipher(plaintext, true);
  std::string b64(4 * ((cipher.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
  b64.resize(n);
  return b64;
}

std::string Envelope::Open(const std::string& envelope) {
  std::string raw(envelope.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                reinterpret_cast<const unsigned char*>(envelope.data()), static_cast<int>(envelope.size()));
  if (n < 0) throw std::runtime_error("not Base64");
  size_t size = static_cast<size_t>(n);
  // DecodeBlock counts the "=" padding as zero bytes.
  if (!envelope.empty() && envelope.back() == '=') --size;
  if (envelope.size() > 1 && envelope[envelope.size() - 2] == '=') --size;
  raw.resize(size);
  return Cipher(raw, false);
}

}  // namespace contentbuild
