/*
 * Answers package queries from a text file in the data directory and turns a package name into a
 * store URI for the desktop's URL opener. InstalledApk reads the list afresh on each call, so an
 * edit to the file counts from the next query. The status bar height is one process-wide value
 * shared by its setter and getter.
 */
#include "platform/AndroidTool.h"

#include <sstream>

#include "content/GameConfig.h"
#include "engine/device/UrlOpener.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"

namespace VorniskTools {

namespace {
constexpr const char* kTag = "AndroidTool";

int& StatusBarHeight() {
  static int height = 0;
  return height;
}

// Carriage returns go too, so a list saved with CRLF line ends still matches.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Tests ASCII ranges rather than calling isalnum, so the locale cannot change the result.
bool IsPlainPackageChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}
}  // namespace

std::string AndroidTool::InstalledListPath() {
  return GameConfig::persistentDataPath() + "/" + kInstalledListFile;
}

bool AndroidTool::InstalledApk(const std::string& pgName) {
  if (pgName.empty()) return false;
  const std::string path = InstalledListPath();
  const int64_t size = engine::FileSystem::FileSize(path);
  if (size < 0) return false;
  if (size > static_cast<int64_t>(kMaxListBytes)) {
    engine::Log::Warnf(kTag, "installed package list too large ({} bytes), ignored", size);
    return false;
  }
  const auto text = engine::FileSystem::ReadText(path);
  if (!text) return false;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    // Cut before the words are split: "com.a.b system # x" leaves the name "com.a.b" and the kind
    // "system".
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(Trim(line));
    std::string name, kind;
    words >> name >> kind;
    // The first line with this name decides. Without a second word kind is empty, which counts as
    // not system.
    if (name == pgName) return kind != "system";
  }
  return false;
}

std::string AndroidTool::StoreUri(const std::string& appPkg) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = kStoreUriPrefix;
  // Read as unsigned so that bytes from 0x80 up still index kHex with 0 to 15. A space, 0x20,
  // becomes %20.
  for (unsigned char c : appPkg) {
    if (IsPlainPackageChar(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0x0f];
    }
  }
  return uri;
}

bool AndroidTool::Application_link(const std::string& appPkg, const std::string& /*marketPkg*/) {
  if (appPkg.empty()) return false;
  const bool started = engine::UrlOpener::Open(StoreUri(appPkg));
  if (!started) engine::Log::Warn(kTag, "store page not opened");
  return started;
}

int AndroidTool::GetAndroidStatusBarHeight() { return StatusBarHeight(); }

void AndroidTool::SetStatusBarHeight(int pixels) { StatusBarHeight() = pixels < 0 ? 0 : pixels; }

}  // namespace VorniskTools
