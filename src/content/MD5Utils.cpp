/*
 * Turns a file's bytes or a text into an MD5 hex string through OpenSSL's EVP interface. Both
 * public methods take the same path: a fresh context, the updates, then FinishHex, which ends the
 * digest. Each call owns its context, so calls share no state.
 */
#include "content/MD5Utils.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/io/BinaryFile.h"
#include "engine/io/FileSystem.h"

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext NewMd5Context() {
  DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 context could not be created");
  return context;
}

std::string FinishHex(EVP_MD_CTX* context) {
  // The buffer fits the largest EVP digest; for MD5, length becomes 16, which gives 32 digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) throw std::runtime_error("MD5 failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xAF becomes "af".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

}  // namespace

std::string MD5Utils::GetMD5HashFromFile(const std::string& fileName) {
  if (!engine::FileSystem::Exists(fileName)) return {};
  const auto fail = [](const std::string& cause) {
    return std::runtime_error("GetMD5HashFromFile() fail,error:" + cause);
  };
  engine::BinaryFile file = engine::BinaryFile::OpenRead(fileName);
  if (!file.isOpen()) throw fail(file.error());
  DigestContext context = NewMd5Context();
  std::vector<char> block(Md5ReadLen);
  // Only the n bytes just read are hashed, since a block may come back short. An existing empty
  // file ends the loop at once and still yields 32 digits, unlike a missing one.
  for (;;) {
    const int64_t n = file.Read(block.data(), block.size());
    if (n < 0) throw fail(file.error());
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n));
  }
  return FinishHex(context.get());
}

std::string MD5Utils::GetMD5HashFromString(std::string_view text) {
  DigestContext context = NewMd5Context();
  EVP_DigestUpdate(context.get(), text.data(), text.size());
  return FinishHex(context.get());
}
