/*
 * Keeps the list of promoted apps, picks which one to show next and fetches its pictures into a
 * cache folder. Start parses the cached XML if there is one, otherwise downloads it first;
 * ParsePathXml then drops installed apps and fills in the cache paths. GetAppIndex hands out
 * positions in appList, and DownloadAppData turns a position into picture callbacks. Downloads of
 * the list and of pictures share Fetch, which holds each unit in downloads_ until it ends, while
 * Update drives the download manager.
 */
#include "platform/PromoManager.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "content/ContentLimits.h"
#include "content/DownloadMgr.h"
#include "content/DownloadUnit.h"
#include "base/Analytics.h"
#include "content/GameConfig.h"
#include "engine/app/Engine.h"
#include "engine/io/FileSystem.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Log.h"
#include "engine/random/Random.h"
#include "platform/PlatformTool.h"

namespace VorniskTools {

namespace {
constexpr const char* kTag = "Promo";
// ParseXml requires every one of these children in an entry. An empty element counts as present,
// though an empty picture path is refused later.
const char* const kChildren[] = {"title", "info", "packagename", "icon_imagePath", "icon_gifPath", "icon_bannerPath"};

std::string& BaseUrlOverride() {
  static std::string url;
  return url;
}

// Lets relative paths be appended directly. An empty URL would become "/", but both callers rule
// that out beforehand.
std::string WithSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

// Walks depth first, so entries come out in document order at whatever depth they sit; a gift
// inside another gift is collected after the outer one.
void CollectGifts(const pugi::xml_node& node, std::vector<pugi::xml_node>& out) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string(child.name()) == "gift") out.push_back(child);
    CollectGifts(child, out);
  }
}
}  // namespace

std::string PromoManager::PromotionBaseUrl() {
  if (!BaseUrlOverride().empty()) return WithSlash(BaseUrlOverride());
  if (const char* env = std::getenv(kEnvironmentVariable); env && *env) return WithSlash(env);
  return kDefaultBaseUrl;
}

// SetPaths copies the base URL into downUrl, so a change made after Start does not reach downloads
// until SetPaths runs again.
void PromoManager::SetPromotionBaseUrl(const std::string& url) { BaseUrlOverride() = url; }

// ".." is refused anywhere, even inside a name such as "a..b.png". "icons/a.png" passes; "a b.png"
// fails because a space is 0x20.
bool PromoManager::IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos ||
      path.find("://") != std::string::npos || path.find('\\') != std::string::npos) {
    return false;
  }
  // The unsigned parameter matters: where char is signed, UTF-8 bytes from 0x80 up would be
  // negative and be rejected as control bytes.
  return std::none_of(path.begin(), path.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

void PromoManager::Init() {
  if (isInit) return;
  isInit = true;
  engine::Log::Info(kTag, "PromoManager Init");
}

void PromoManager::SetPaths() {
  downUrl = PromotionBaseUrl();
  urlXML = downUrl + "V2/GameAndroid.xml";
  savePath = GameConfig::persistentDataPath() + "/Promotion/savePath/";
  xmlPath = savePath + "Game.xml";
  engine::FileSystem::CreateDirectories(savePath);
}

void PromoManager::Start() {
  SetPaths();
  if (engine::FileSystem::Exists(xmlPath)) {
    ParsePathXml();
    // Refreshes the cached list for the next start; this process keeps the one it read.
    DownloadXML(false);
  } else {
    // Parsing after the download is kept to this case because ParseXml appends: reading the cached
    // list and then the new one would enter apps twice.
    DownloadXML(true);
  }
}

void PromoManager::Update() {
  if (!downloads_.empty()) DownloadMgr::Instance().Update();
}

// A later OnDestroy after this finds downloads_ empty and has nothing left to cancel.
void PromoManager::Release() { OnDestroy(); }

void PromoManager::OnDestroy() {
  for (const auto& unit : downloads_) DownloadMgr::Instance().DeleteDownload(unit);
  downloads_.clear();
}

void PromoManager::Fetch(const std::string& url, const std::string& path, DownloadCallback callback) {
  auto unit = std::make_shared<DownloadUnit>();
  unit->name = path.substr(path.find_last_of('/') + 1);
  unit->downUrl = url;
  unit->savePath = path;
  // The XML list passes through here under the picture limit too; ParseXml applies its own limit
  // afterwards.
  unit->maxSize = ContentLimits::kMaxPictureFileBytes;
  // The manager may be gone (a new scene, a new engine) before another screen delivers the result.
  engine::Ref<PromoManager> self(this);
  // The unit stores these callbacks, so a shared pointer inside them would form a cycle and the
  // unit would never be freed. downloads_ is the owner on this side.
  std::weak_ptr<DownloadUnit> weak = unit;
  auto finish = [self, weak, callback](bool ok) {
    PromoManager* manager = self.Get();
    if (!manager) return;
    auto& list = manager->downloads_;
    // The unit leaves the list before the callback runs, so PendingDownloads no longer counts it
    // and the callback may start another Fetch.
    if (auto unit = weak.lock()) list.erase(std::remove(list.begin(), list.end(), unit), list.end());
    if (callback) callback(ok);
  };
  unit->completeFun += [finish](DownloadUnit&) { finish(true); };
  unit->errorFun += [finish](DownloadUnit& failed, const std::string& message) {
    engine::Log::Warnf(kTag, "download failed: {} {}", failed.downUrl, message);
    Analytics::Event("down_fail_message", "error: " + message + " url:" + failed.downUrl);
    // No retries: a missing picture stays missing until the next start.
    failed.isDelete = true;
    finish(false);
  };
  // Listed before it is started, so that finish would find the unit even if the result came during
  // DownloadAsync.
  downloads_.push_back(unit);
  DownloadMgr::Instance().DownloadAsync(unit);
}

void PromoManager::DownloadXML(bool parse) {
  // A file at the target counts as downloaded, so the refresh goes to a file of its own.
  const std::string fresh = xmlPath + ".new";
  // A leftover from an interrupted run would otherwise be taken for the new list.
  engine::FileSystem::Remove(fresh);
  engine::Ref<PromoManager> self(this);
  Fetch(urlXML, fresh, [self, fresh, parse](bool ok) {
    PromoManager* manager = self.Get();
    if (!manager) return;
    if (ok && !engine::FileSystem::Rename(fresh, manager->xmlPath)) engine::Log::Warn(kTag, "cannot keep the new list");
    // Parsing runs even after a failed download: the list then stays empty, but parsed_ is set, so
    // IsParsed means the attempt is over, not that there are apps.
    if (parse) manager->ParsePathXml();
  });
}

bool PromoManager::ParseXml(const std::string& path) {
  const int64_t size = engine::FileSystem::FileSize(path);
  if (size < 0) return false;
  // Exactly 524288 bytes are still accepted; one more is refused before the file is read into
  // memory.
  if (size > kMaxXmlBytes) {
    engine::Log::Errorf(kTag, "promotion list too large ({} bytes)", size);
    return false;
  }
  const auto text = engine::FileSystem::ReadText(path);
  if (!text) return false;
  pugi::xml_document doc;
  // pugixml reads no document type and expands no entity but the five predefined ones, so the
  // list can neither reach other files nor grow when read.
  const pugi::xml_parse_result result = doc.load_buffer(text->data(), text->size(), pugi::parse_default, pugi::encoding_utf8);
  // A damaged list keeps what was read before the damage; the entry cut off ends the parse below.
  if (!result) engine::Log::Errorf(kTag, "promotion list damaged: {} at {}", result.description(), result.offset);
  std::vector<pugi::xml_node> gifts;
  CollectGifts(doc, gifts);
  for (const pugi::xml_node& gift : gifts) {
    for (const char* child : kChildren) {
      if (!gift.child(child)) {
        engine::Log::Errorf(kTag, "promotion list entry without {}: parsing ends", child);
        // A missing child ends the whole parse, keeping the entries before it, whereas a refused
        // name or path further down skips only its own entry.
        return false;
      }
    }
    AppData app;
    app.name = gift.child("title").text().as_string();
    app.description = gift.child("info").text().as_string();
    app.packageName = gift.child("packagename").text().as_string();
    app.appId = app.packageName;
    app.iconPath_down = gift.child("icon_imagePath").text().as_string();
    app.gifPath_down = gift.child("icon_gifPath").text().as_string();
    app.bannerPath_down = gift.child("icon_bannerPath").text().as_string();
    // Names become cache file names and paths become URLs: an entry that could leave its folder
    // or its host is left out.
    if (!engine::FileSystem::IsSafeFileName(IconFile(app)) || !IsSafeRelativePath(app.iconPath_down) ||
        !IsSafeRelativePath(app.gifPath_down) || !IsSafeRelativePath(app.bannerPath_down)) {
      engine::Log::Warnf(kTag, "promotion list entry refused: {}", app.packageName);
      continue;
    }
    // The cap counts what appList already holds, including entries from an earlier call.
    if (appList.size() >= kMaxApps) break;
    appList.push_back(std::move(app));
  }
  // Reports only whether the XML was well formed; entries refused or cut by the cap do not make it
  // false.
  return static_cast<bool>(result);
}

void PromoManager::ParsePathXml() {
  // Covers a call made before Start, when no paths are set yet.
  if (savePath.empty()) SetPaths();
  ParseXml(xmlPath);
  for (size_t i = 0; i < appList.size();) {
    if (PlatformTool::InstalledApk(appList[i].packageName)) {
      // The next app slides into position i, so i must not advance: with A, B, C and B installed,
      // C moves to 1 and is checked next.
      appList.erase(appList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    AppData& app = appList[i];
    app.iconPath = savePath + IconFile(app);
    app.gifPath = savePath + GifFile(app);
    app.bannerPath = savePath + BannerFile(app);
    ++i;
  }
  parsed_ = true;
  engine::Log::Info(kTag, "ParsePathXml解析完毕");
}

// Draws without repeats within a round. With three apps the pool is {0, 1, 2}; drawing 1 leaves
// {0, 2} and moves 1 to indexNums2. The last app of one round may still come first in the next.
int PromoManager::GetAppIndex() {
  if (appList.empty()) {
    engine::Log::Info(kTag, "这里还没解析完就返回了");
    return 0;
  }
  if (indexNums1.empty()) {
    // After a full round the used indexes become the pool again. On the first call, or when the
    // list's size has changed, the sizes differ and the pool is rebuilt from 0.
    if (indexNums2.size() == appList.size()) {
      indexNums1 = indexNums2;
    } else {
      indexNums1.clear();
      for (int i = 0; i < static_cast<int>(appList.size()); ++i) indexNums1.push_back(i);
    }
    indexNums2.clear();
  }
  const int position = engine::Random::Get().Range(0, static_cast<int>(indexNums1.size()));
  appIndex = indexNums1[position];
  indexNums2.push_back(appIndex);
  indexNums1.erase(indexNums1.begin() + position);
  return appIndex;
}

// The callback runs before this returns when the file is cached, and later otherwise. It must not
// be empty, since it is called unchecked.
void PromoManager::DownloadPicture(const std::string& relative, const std::string& path, DownloadCallback callback) {
  if (engine::FileSystem::Exists(path)) {
    callback(true);
    return;
  }
  Fetch(downUrl + relative, path, [callback](bool ok) {
    // A failed picture calls nothing: its visual stays transparent.
    if (ok) callback(true);
  });
}

void PromoManager::DownloadAppIcon(const AppData& app, DownloadCallback callback) {
  DownloadPicture(app.iconPath_down, app.iconPath, std::move(callback));
}
void PromoManager::DownloadAppGIF(const AppData& app, DownloadCallback callback) {
  DownloadPicture(app.gifPath_down, app.gifPath, std::move(callback));
}
void PromoManager::DownloadAppBanner(const AppData& app, DownloadCallback callback) {
  DownloadPicture(app.bannerPath_down, app.bannerPath, std::move(callback));
}

void PromoManager::DownloadAppData(int index, PictureCallback callback) {
  if (index < 0 || index >= static_cast<int>(appList.size()) || !callback) return;
  // A copy, because a cached picture runs the callback in the middle of this method, and a change
  // to appList would invalidate a reference.
  const AppData app = appList[index];
  // The callback can run up to three times, each time with one flag true; a kind whose download
  // fails is never reported.
  DownloadAppIcon(app, [callback](bool) { callback(true, false, false); });
  DownloadAppGIF(app, [callback](bool) { callback(false, true, false); });
  DownloadAppBanner(app, [callback](bool) { callback(false, false, true); });
}

bool PromoManager::IsNewApp(const std::string& packageName) const {
  // A package with no stored value reads as 0 and so counts as new; SetIsNewFasle stores 1.
  return engine::Engine::Get().prefs().GetInt("appIsNew" + packageName, 0) == 0;
}

void PromoManager::SetIsNewFasle(const std::string& packageName) {
  engine::Engine::Get().prefs().SetInt("appIsNew" + packageName, 1);
}

int PromoManager::GetNewAppNum() const {
  return static_cast<int>(std::count_if(appList.begin(), appList.end(),
                                        [this](const AppData& app) { return IsNewApp(app.packageName); }));
}

}  // namespace VorniskTools
