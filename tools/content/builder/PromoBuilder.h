#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace contentbuild {

// One application of the promotion list.
struct PromoApp {
  std::string title;
  std::string info;
  std::string packageName;
  float hue = 0.0f;  // the app's colour, 0..1
  int motif = 0;     // shape drawn on its icon
};

// The promotion host's folder: V2/GameAndroid.xml listing every app, and per app an icon (PNG),
// an animated GIF and a banner (PNG). The same apps give the same bytes on every build.
class PromoBuilder {
 public:
  static const std::vector<PromoApp>& Apps();
  // Writes the folder below `root`; returns the number of apps. Throws on a write failure.
  static int Build(const std::filesystem::path& root);
  static std::string ListXml(const std::vector<PromoApp>& apps);
  static std::string IconPng(const PromoApp& app, int size = 128);
  static std::string BannerPng(const PromoApp& app, int width = 600, int height = 200);
  static std::string AnimatedGif(const PromoApp& app, int size = 128, int frames = 12);
};

}  // namespace contentbuild
