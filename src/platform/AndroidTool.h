#pragma once
#include <string>

namespace VorniskTools {

// The phone's operating-system calls, in their desktop form: the installed packages come from a
// list in the data directory, store pages open with the desktop's URL opener, and there is no
// status bar.
class AndroidTool {
 public:
  // Lines of the list: a package name, optionally followed by " system" for a package that came
  // with the system; "#" starts a comment.
  static constexpr const char* kInstalledListFile = "installed_packages.txt";
  // A list larger than this is refused: it is a setting, not a download.
  static constexpr size_t kMaxListBytes = 256 * 1024;
  static constexpr const char* kStoreUriPrefix = "market://details?id=";

  AndroidTool() = delete;

  // True when pgName is installed and is not a system package; a missing or unreadable list
  // gives false.
  static bool InstalledApk(const std::string& pgName);
  // Opens "market://details?id=" + appPkg; marketPkg is accepted and not used. Errors are
  // swallowed; the result says whether an opener was started.
  static bool Application_link(const std::string& appPkg, const std::string& marketPkg);
  // The store page URI of a package, with everything but letters, digits, "." and "_"
  // percent-encoded, so a package name never becomes an option, a second argument or a path.
  static std::string StoreUri(const std::string& appPkg);
  static int GetAndroidStatusBarHeight();
  // A desktop host may imitate a phone's status bar (0 by default).
  static void SetStatusBarHeight(int pixels);
  static std::string InstalledListPath();
};

}  // namespace VorniskTools
