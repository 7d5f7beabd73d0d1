/*
 * Reads one encrypted file whole, decrypts it with the game's key and writes the plain bytes to
 * standard output; an unreadable file or a failed decryption is logged and gives exit code 1.
 */
#include <cstdio>
#include <string>

#include "Commands.h"
#include "content/AESUtils.h"
#include "content/GameConfig.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace content_tool {

int Decrypt(const std::string& file) {
  const auto text = engine::FileSystem::ReadText(file);
  if (!text) {
    engine::Log::Error("Decrypt", "cannot read " + file);
    return 1;
  }
  try {
    const std::string plain = VorniskTools::AESUtils::AESDecrypt(*text, GameConfig::aesKey());
    // The explicit size keeps zero bytes in the text from cutting it short.
    std::fwrite(plain.data(), 1, plain.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    engine::Log::Error("Decrypt", file + ": " + e.what());
    return 1;
  }
}

}  // namespace content_tool
