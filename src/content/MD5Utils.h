#pragma once
#include <string>
#include <string_view>

// MD5 fingerprints as 32 lowercase hexadecimal digits.
class MD5Utils {
 public:
  // Block size of the pass over a file.
  static constexpr size_t Md5ReadLen = 16384;

  // The empty text when the file does not exist; a read failure throws std::runtime_error
  // "GetMD5HashFromFile() fail,error:" followed by the cause.
  static std::string GetMD5HashFromFile(const std::string& fileName);
  static std::string GetMD5HashFromString(std::string_view text);
};
