/*
 * Hands each call straight to AndroidTool, with arguments and result unchanged, so that its
 * callers need not name that class.
 */
#include "platform/PlatformTool.h"

#include "platform/AndroidTool.h"

namespace VorniskTools {

bool PlatformTool::InstalledApk(const std::string& pkgName) { return AndroidTool::InstalledApk(pkgName); }

bool PlatformTool::Application_link(const std::string& pkgName, const std::string& marketPkg) {
  return AndroidTool::Application_link(pkgName, marketPkg);
}

}  // namespace VorniskTools
