#pragma once
#include <string>

namespace VorniskTools {

// One application of the promotion list.
struct AppData {
  std::string name;
  std::string packageName;
  std::string appId;
  std::string description;
  // Local cache files, set after parsing.
  std::string iconPath;
  std::string gifPath;
  std::string bannerPath;
  // Paths relative to the promotion base URL.
  std::string iconPath_down;
  std::string gifPath_down;
  std::string bannerPath_down;
  // Not filled by the list.
  std::string bigPicturePath;
  std::string bigPicturePath_down;
};

}  // namespace VorniskTools
