#include "Envelope.h"

#include "content/AESUtils.h"
#include "content/GameConfig.h"

namespace contentbuild {

// The game's own cipher helper and key setting, so the content always opens in the game.
std::string Envelope::Seal(const std::string& plaintext) {
  return VorniskTools::AESUtils::AESEncrypt(plaintext, GameConfig::aesKey());
}

}  // namespace contentbuild
