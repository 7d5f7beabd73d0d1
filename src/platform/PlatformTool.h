#pragma once
#include <string>

namespace VorniskTools {

// The platform calls the game makes, whatever the platform; forwards to AndroidTool.
class PlatformTool {
 public:
  PlatformTool() = delete;
  static bool InstalledApk(const std::string& pkgName);
  static bool Application_link(const std::string& pkgName, const std::string& marketPkg);
};

}  // namespace VorniskTools
