// The data-file envelope (Base64 -> AES-256-CBC -> UTF-8 JSON), as a content server could send it,
// and as the plaintext that a sealed file carries.
#include <exception>

#include "FuzzEngine.h"
#include "content/AESUtils.h"
#include "content/Base64.h"
#include "content/GameConfig.h"
#include "content/JsonText.h"

using VorniskTools::AESUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = FuzzText(data, size);
  const std::string key = GameConfig::aesKey();
  try {
    (void)VorniskTools::JsonText::Parse(AESUtils::AESDecryptBytes(text, key));
  } catch (const std::exception&) {
  }
  try {
    (void)VorniskTools::Base64::Decode(text);
  } catch (const std::exception&) {
  }
  // Sealed and opened again, any text comes back byte for byte.
  const std::string sealed = AESUtils::AESEncrypt(text, key);
  if (AESUtils::AESDecryptBytes(sealed, key) != text) __builtin_trap();
  try {
    (void)VorniskTools::JsonText::Parse(text);
  } catch (const std::exception&) {
  }
  return 0;
}
