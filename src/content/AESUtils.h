#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace VorniskTools {

// The data-file envelope: Base64 of AES-256-CBC (PKCS#7) ciphertext of UTF-8 text. The key text is
// padded with spaces to 32 characters and its first 32 UTF-8 bytes are the key; the vector text is
// padded to 16 characters and its first 16 bytes are the vector.
class AESUtils {
 public:
  // The built-in vector constant; TEMPOSIGHT_AES_IV (16-character vector text) overrides it.
  static constexpr const char* kVectorEnvironmentVariable = "TEMPOSIGHT_AES_IV";
  static constexpr unsigned char kVectorConstant[16] = {'T', 'e', 'm', 'p', 'o', 'S', 'i', 'g',
                                                        'h', 't', '-', 'I', 'V', '-', '0', '1'};

  // Throws std::runtime_error when the cipher fails.
  static std::string AESEncrypt(std::string_view Data, std::string_view Key);
  static std::string AESEncrypt(std::string_view Data, std::string_view Key, std::string_view Vector);
  // Throws std::invalid_argument for text that is not Base64, std::runtime_error when the cipher
  // fails (wrong key or vector, bad padding, cut data). Never returns partial text.
  static std::string AESDecrypt(std::string_view Data, std::string_view Key);
  static std::string AESDecrypt(std::string_view Data, std::string_view Key, std::string_view Vector);
  // The plaintext bytes as they are, invalid UTF-8 included: data-file readers hand them to the
  // JSON reader, which refuses invalid UTF-8 in an envelope exactly as in a plain file.
  static std::string AESDecryptBytes(std::string_view Data, std::string_view Key);
  static std::string AESDecryptBytes(std::string_view Data, std::string_view Key, std::string_view Vector);

  // The vector text used when none is given: the environment's, else the constant read as UTF-8.
  static std::string DefaultVector();
  // The cipher's key and vector bytes of a key or vector text (for tools and checks).
  static std::string KeyBytes(std::string_view keyText);
  static std::string VectorBytes(std::string_view vectorText);
  // Invalid UTF-8 sequences become U+FFFD, as a text decoder does.
  static std::string DecodeUtf8(std::string_view bytes);
};

}  // namespace VorniskTools
