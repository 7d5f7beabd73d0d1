#pragma once
#include <filesystem>
#include <string>

#include "gameplay/LevelFileReader.h"

// Where a level file is found: the built-in resource "Level/" + name wins over the downloaded
// file in the level folder. Both may be plain JSON or the encrypted envelope.
class LevelFiles {
 public:
  // False (logged) when the level cannot be read; entries read before a failure stay delivered.
  static bool Load(const std::string& levelFileName, const LevelFileReader::Receiver& receiver);
  // A level file given by path (the headless command's --level-file). A damaged file of the
  // downloaded level folder is deleted so that it is fetched again.
  static bool LoadFile(const std::filesystem::path& file, const LevelFileReader::Receiver& receiver);
  static void DeleteIfDownloaded(const std::filesystem::path& file);
  // The plaintext of a level file's text: plain JSON as it is, else the decrypted envelope.
  static std::string Plaintext(const std::string& text);
};
