#pragma once
#include <string>

namespace contentbuild {

// The encrypted data-file envelope: Base64 of AES-256-CBC (PKCS#7) over the UTF-8 JSON text, with
// the key and vector settings the game reads with.
class Envelope {
 public:
  static std::string Seal(const std::string& plaintext);
};

}  // namespace contentbuild
