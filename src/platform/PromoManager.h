#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppData.h"
#include "base/Singleton.h"

class DownloadUnit;

namespace VorniskTools {

// The cross-promotion list: downloaded from the promotion host and cached with the apps' pictures
// in the data directory, installed apps left out, handed out in a non-repeating random rotation.
class PromoManager : public Singleton<PromoManager> {
 public:
  using PictureCallback = std::function<void(bool isIcon, bool isGif, bool isBanner)>;
  using DownloadCallback = std::function<void(bool success)>;

  // The promotion host: the setter (a flag), else TEMPOSIGHT_PROMO_URL, else the loopback; always
  // ends with "/".
  static constexpr const char* kEnvironmentVariable = "TEMPOSIGHT_PROMO_URL";
  static constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:8081/";
  static std::string PromotionBaseUrl();
  static void SetPromotionBaseUrl(const std::string& url);
  // A list is a few kilobytes; anything far larger is not one.
  static constexpr int64_t kMaxXmlBytes = 512 * 1024;
  static constexpr size_t kMaxApps = 200;

  std::string urlXML;
  std::string downUrl;
  std::string savePath;
  std::string xmlPath;
  std::vector<AppData> appList;
  std::vector<int> indexNums1;  // rotation pool
  std::vector<int> indexNums2;  // handed out this round
  int appIndex = -1;

  void Init() override;
  // Cancels the downloads still running (quit).
  void Release() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  int GetAppIndex();
  void DownloadAppData(int index, PictureCallback callback);
  void ParsePathXml();
  void DownloadXML(bool parse);
  void DownloadAppIcon(const AppData& app, DownloadCallback callback);
  void DownloadAppGIF(const AppData& app, DownloadCallback callback);
  void DownloadAppBanner(const AppData& app, DownloadCallback callback);
  // Appends the list's apps to appList; false when the file is missing, too large or damaged
  // (the apps read before the damage stay).
  bool ParseXml(const std::string& path);
  bool IsNewApp(const std::string& packageName) const;
  void SetIsNewFasle(const std::string& packageName);
  int GetNewAppNum() const;

  bool IsParsed() const { return parsed_; }
  // Downloads still running (tests, hosts that step time faster than the wall clock).
  size_t PendingDownloads() const { return downloads_.size(); }

  // Cache file names of an app's pictures.
  static std::string IconFile(const AppData& app) { return app.packageName + "_icon_.bytes"; }
  static std::string GifFile(const AppData& app) { return app.packageName + "_gif_.bytes"; }
  static std::string BannerFile(const AppData& app) { return app.packageName + "_banner_.bytes"; }
  // A relative path the host may serve: no scheme, no "..", no leading "/", no control bytes.
  static bool IsSafeRelativePath(const std::string& path);

 private:
  void SetPaths();
  void Fetch(const std::string& url, const std::string& path, DownloadCallback callback);
  void DownloadPicture(const std::string& relative, const std::string& path, DownloadCallback callback);

  std::vector<std::shared_ptr<DownloadUnit>> downloads_;
  bool isInit = false;
  bool parsed_ = false;
};

}  // namespace VorniskTools
