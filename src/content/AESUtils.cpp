/*
 * Encrypts text into the Base64 envelope and opens it again through OpenSSL's EVP interface. Key
 * and vector texts first pass through PaddedBytes, which gives them the exact lengths the cipher
 * reads, and NewContext then sets up either direction. Overloads without a vector fetch the
 * default one on each call and forward to the full version. Both AESDecrypt forms end in
 * AESDecryptBytes and differ from it only by repairing invalid UTF-8 afterwards.
 */
#include "content/AESUtils.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "content/Base64.h"

namespace VorniskTools {

namespace {

constexpr size_t kKeyLength = 32;
// Serves both as the vector's length and as the AES block size, which are equal in CBC mode.
constexpr size_t kVectorLength = 16;
constexpr size_t kDecryptChunk = 1024;
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not valid.
size_t ValidSequenceLength(std::string_view s) {
  // b does not check bounds, so the text must not be empty, and b(1) is read only after cont(1)
  // has confirmed that the byte exists.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // Below 90 the value would fit in three bytes; after F4, 90 or more would exceed U+10FFFF.
    if (c == 0xF0 && b(1) < 0x90) return 0;
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Pads a text with spaces to `characters` characters (counted as the platform's UTF-16 units, so a
// character outside the basic plane counts twice) and keeps its first `bytes` UTF-8 bytes.
std::string PaddedBytes(std::string_view text, size_t characters, size_t bytes) {
  // Decoding first guarantees that each length found below is at least 1, so the loop always
  // advances.
  std::string valid = AESUtils::DecodeUtf8(text);
  size_t units = 0;
  for (size_t i = 0; i < valid.size();) {
    const size_t n = ValidSequenceLength(std::string_view(valid).substr(i));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  // A three-letter key text padded to 32 gets 29 spaces.
  if (units < characters) valid.append(characters - units, ' ');
  // A character takes at least as many bytes as units, so with equal limits this only cuts and
  // never adds zero bytes. For example, 32 two-byte characters make 64 bytes, of which the first
  // 16 characters remain. A cut may fall inside a character.
  valid.resize(bytes);
  return valid;
}

// Lets the context be freed on every way out, exceptions included.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext NewContext(bool encrypt, const std::string& key, const std::string& vector) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::runtime_error("AES: no cipher context");
  // EVP takes bare pointers and reads 32 and 16 bytes from them, so both strings must have been
  // sized beforehand.
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(vector.data());
  const int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v)
                         : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v);
  if (ok != 1) throw std::runtime_error("AES: cipher set-up failed");
  return ctx;
}

}  // namespace

std::string AESUtils::DecodeUtf8(std::string_view bytes) {
  // Data files are valid UTF-8 (mostly ASCII): check first, and copy only what needs replacing.
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = ValidSequenceLength(bytes.substr(i));
    if (n == 0) break;
    i += n;
  }
  if (i == bytes.size()) return std::string(bytes);
  std::string out(bytes.substr(0, i));
  while (i < bytes.size()) {
    const size_t n = ValidSequenceLength(bytes.substr(i));
    // Skips one byte at a time, so a sequence cut after two of its three bytes, such as E2 82,
    // becomes two replacement characters.
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string AESUtils::DefaultVector() {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv(kVectorEnvironmentVariable); env && *env) return DecodeUtf8(env);
  // The constant has no terminating zero, so its length is passed explicitly.
  return DecodeUtf8(std::string_view(reinterpret_cast<const char*>(kVectorConstant), sizeof kVectorConstant));
}

std::string AESUtils::KeyBytes(std::string_view keyText) {
  return PaddedBytes(keyText, kKeyLength, kKeyLength);
}

std::string AESUtils::VectorBytes(std::string_view vectorText) {
  return PaddedBytes(vectorText, kVectorLength, kVectorLength);
}

std::string AESUtils::AESEncrypt(std::string_view Data, std::string_view Key) {
  return AESEncrypt(Data, Key, DefaultVector());
}

std::string AESUtils::AESEncrypt(std::string_view Data, std::string_view Key, std::string_view Vector) {
  CipherContext ctx = NewContext(true, KeyBytes(Key), VectorBytes(Vector));
  // PKCS#7 adds 1 to 16 bytes, so one extra block is always enough: 20 bytes become 32, and 16
  // also become 32.
  std::string cipher(Data.size() + kVectorLength, '\0');
  int written = 0;
  int last = 0;
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  if (EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(Data.data()),
                        static_cast<int>(Data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1) {
    throw std::runtime_error("AES: encryption failed");
  }
  cipher.resize(static_cast<size_t>(written + last));
  return Base64::Encode(cipher);
}

std::string AESUtils::AESDecrypt(std::string_view Data, std::string_view Key) {
  return AESDecrypt(Data, Key, DefaultVector());
}

std::string AESUtils::AESDecrypt(std::string_view Data, std::string_view Key, std::string_view Vector) {
  // Decoding waits for the whole plaintext, so a character split between two chunks stays intact.
  return DecodeUtf8(AESDecryptBytes(Data, Key, Vector));
}

std::string AESUtils::AESDecryptBytes(std::string_view Data, std::string_view Key) {
  return AESDecryptBytes(Data, Key, DefaultVector());
}

std::string AESUtils::AESDecryptBytes(std::string_view Data, std::string_view Key, std::string_view Vector) {
  const std::string cipher = Base64::Decode(Data);
  // Padding makes even an empty text one full block, so empty ciphertext cannot be valid.
  if (cipher.empty() || cipher.size() % kVectorLength != 0) {
    throw std::runtime_error("AES: ciphertext is not a whole number of blocks");
  }
  CipherContext ctx = NewContext(false, KeyBytes(Key), VectorBytes(Vector));
  std::string plain;
  plain.reserve(cipher.size());
  // One update may also release a block held back by the previous one, hence the extra room.
  unsigned char chunk[kDecryptChunk + kVectorLength];
  const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
  for (size_t offset = 0; offset < cipher.size(); offset += kDecryptChunk) {
    const size_t n = std::min(kDecryptChunk, cipher.size() - offset);
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), chunk, &written, in + offset, static_cast<int>(n)) != 1) {
      throw std::runtime_error("AES: decryption failed");
    }
    plain.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(written));
  }
  int last = 0;
  // The last block is held back until here, where its padding is checked and removed. For 1040
  // bytes the updates give 1008 and 16 bytes, and this call 0 to 15. On failure the exception
  // discards everything collected so far.
  if (EVP_DecryptFinal_ex(ctx.get(), chunk, &last) != 1) {
    throw std::runtime_error("AES: bad padding (wrong key or vector, or damaged data)");
  }
  plain.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(last));
  return plain;
}

}  // namespace VorniskTools
