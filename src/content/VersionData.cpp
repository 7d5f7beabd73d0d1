/*
 * Parses the version file into a VersionData and checks the form of fingerprints. Read clears the
 * object, gathers the members into locals and assigns them only once all are present, so a failed
 * read leaves no half-filled result.
 */
#include "content/VersionData.h"

#include <nlohmann/json.hpp>

namespace {

// A missing member and one of another type both give nullopt, so Read treats them alike.
std::optional<std::string> StringMember(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

VersionData::ReadResult VersionData::Read(const std::string& jsonText) {
  *this = VersionData{};
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
  // the next check.
  const nlohmann::json parsed = nlohmann::json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return ReadResult::NotAnObject;
  auto readVersion = StringMember(parsed, "version");
  auto readMd5 = StringMember(parsed, "md5");
  auto readDaily = StringMember(parsed, "dailysongmd5");
  const auto update = parsed.find("update");
  // For "update" only presence counts here; its value is judged below.
  if (!readVersion || !readMd5 || !readDaily || update == parsed.end()) return ReadResult::MissingMember;
  version = std::move(readVersion);
  md5 = std::move(readMd5);
  dailysongmd5 = std::move(readDaily);
  // Only the text "true" asks for an update; a JSON boolean does not.
  isNeedUpdate = update->is_string() && update->get<std::string>() == "true";
  return ReadResult::Read;
}

// Uppercase digits fail, since the comparison with a computed hash is by exact text.
bool VersionData::IsFingerprint(const std::optional<std::string>& text) {
  if (!text || text->size() != 32) return false;
  for (const char c : *text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
