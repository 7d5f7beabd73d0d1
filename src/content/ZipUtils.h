#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace VorniskTools {

// Text packed as Base64 of GZIP (RFC 1952).
class ZipUtils {
 public:
  // A save snapshot is a few kilobytes; this leaves wide room while a gzip bomb still stops
  // long before it exhausts memory.
  static constexpr size_t kMaxDecompressedBytes = 64u << 20;

  static std::string CompressString(std::string_view str);
  // Throws std::invalid_argument for text that is not Base64 and std::runtime_error for data that
  // is not one complete GZIP stream or would unpack to more than maxBytes.
  static std::string DecompressString(std::string_view str, size_t maxBytes = kMaxDecompressedBytes);
};

}  // namespace VorniskTools
