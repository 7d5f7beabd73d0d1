#pragma once
#include <optional>
#include <string>

// What the content server's version file says: the newest application version, the fingerprints
// of the published song lists, and whether players of another version are asked to update.
class VersionData {
 public:
  enum class ReadResult {
    Read,           // every member was there
    NotAnObject,    // not JSON, or JSON but not an object: nothing is known
    MissingMember,  // an object without one of the four members (or one of the wrong type)
  };

  // Larger version files are refused unread.
  static constexpr size_t kMaxFileBytes = 64 * 1024;

  std::optional<std::string> version;
  std::optional<std::string> md5;
  std::optional<std::string> dailysongmd5;
  bool isNeedUpdate = false;

  // Fills the fields from the file's text; on anything but Read the fields stay unset.
  ReadResult Read(const std::string& jsonText);

  // True for 32 lowercase hexadecimal digits, the only form a file's fingerprint is compared in.
  static bool IsFingerprint(const std::optional<std::string>& text);
};
