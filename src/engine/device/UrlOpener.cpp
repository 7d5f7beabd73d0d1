/*
 * Checks a URL and hands it to a separate opener program. The program is chosen anew on each call,
 * from the override, then the environment, then the default, so a change counts from the next
 * Open.
 */
#include "engine/device/UrlOpener.h"

#include <cstdlib>

#include "engine/device/ProcessLauncher.h"
#include "engine/io/Log.h"

namespace engine {

namespace {
std::string& OpenerOverride() {
  static std::string program;
  return program;
}
}  // namespace

bool UrlOpener::IsOpenable(const std::string& url) {
  if (url.empty() || url.front() == '-') return false;
  for (unsigned char c : url) {
    // The unsigned type matters: bytes from 0x80 up, as in UTF-8, would be negative in a signed
    // char and be refused as control characters.
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string UrlOpener::Opener() {
  if (!OpenerOverride().empty()) return OpenerOverride();
  if (const char* env = std::getenv(kEnvironmentVariable); env && *env) return env;
  return kDefaultOpener;
}

void UrlOpener::SetOpener(const std::string& program) { OpenerOverride() = program; }

bool UrlOpener::Open(const std::string& url) {
  if (!IsOpenable(url)) {
    Log::Warn("device", "refused to open a malformed URL");
    return false;
  }
  Log::Info("device", "open " + url);
  return ProcessLauncher::Start({Opener(), url});
}

}  // namespace engine
