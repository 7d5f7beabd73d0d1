/*
 * Shows one promoted app as a tile and keeps it hidden until one of its pictures can be drawn.
 * Start and RereshData lead to LoadData, which settles the index and asks PromoManager for the
 * icon, GIF and banner; each arrival calls the matching Refresh method. Those methods copy the app
 * into curApp, which the tap handler later reads to open the store page. Once a GIF has loaded,
 * IconAction keeps fading the still icon out and in above it. Callbacks hold a Ref to the tile and
 * do nothing once it is gone.
 */
#include "platform/AppIcon.h"

#include "content/ContentLimits.h"
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/render/TextureLibrary.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GifPlayer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/PlatformTool.h"
#include "platform/PromoManager.h"
#include "base/UiFactory.h"
#include "base/UiTextures.h"

using VorniskTools::PromoManager;

namespace {
constexpr const char* kTag = "Promo";
// Package identifiers this short are not real apps.
constexpr size_t kMinPackageLength = 4;

// Loads a cached picture; a file that does not decode is removed so that it is fetched again.
std::shared_ptr<engine::Texture> LoadPicture(const std::string& path) {
  if (!engine::FileSystem::Exists(path)) return nullptr;
  // Without a slash in the path, find_last_of gives npos and npos + 1 wraps to 0, so the whole
  // path becomes the texture's name.
  auto texture = engine::TextureLibrary::LoadFile(path, path.substr(path.find_last_of('/') + 1),
                                                  ContentLimits::kMaxPicturePixels);
  if (!texture) {
    engine::Log::Warnf(kTag, "damaged picture removed: {}", path);
    // PromoManager reports success for any file that already exists, so a damaged one left here
    // would block its own replacement.
    engine::FileSystem::Remove(path);
  }
  return texture;
}
}  // namespace

engine::GameObject* AppIcon::BuildIcon(engine::Transform* parent) {
  UiTextures::Register(engine::TextureLibrary::Get());
  engine::GameObject* root = engine::GameObject::Create("AppIcon", parent);
  root->AddComponent<engine::RectTransform>()->SetSizeDelta({190.0f, 200.0f});
  root->AddComponent<engine::CanvasGroup>();
  root->AddComponent<engine::Button>();
  auto* icon = root->AddComponent<AppIcon>();
  UiFactory::Picture("Tile", root, {0.0f, 22.0f}, {140.0f, 140.0f}, "ui_panel_light");
  // Both pictures stay clear until their files arrive.
  engine::Image* gif = UiFactory::Picture("Gif", root, {0.0f, 22.0f}, {124.0f, 124.0f}, "", glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
  gif->gameObject()->AddComponent<engine::GifPlayer>();
  icon->gifImage = gif;
  engine::Image* still = UiFactory::Picture("Icon", root, {0.0f, 22.0f}, {124.0f, 124.0f}, "", glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
  // The still icon gets a group of its own so that IconAction can fade it alone; the root's group
  // would take the GIF, name and marks with it.
  still->gameObject()->AddComponent<engine::CanvasGroup>();
  icon->iconImage = still;
  icon->nameText = UiFactory::Label("Name", root, {0.0f, -70.0f}, {190.0f, 30.0f}, "", 20);
  engine::GameObject* ad = UiFactory::Node("AD", root, {-52.0f, 80.0f}, {40.0f, 22.0f});
  ad->AddComponent<engine::Image>("white", glm::vec4(0.0f, 0.0f, 0.0f, 0.55f));
  UiFactory::Label("Text", ad, {0.0f, 0.0f}, {40.0f, 22.0f}, "AD", 14, glm::vec4(1.0f, 0.82f, 0.25f, 1.0f));
  icon->adImage = ad;
  engine::GameObject* badge = UiFactory::Picture("New", root, {56.0f, 82.0f}, {56.0f, 28.0f}, "btn_red")->gameObject();
  UiFactory::Label("Text", badge, {0.0f, 0.0f}, {56.0f, 28.0f}, "NEW", 15);
  icon->newIconImage = badge;
  return root;
}

engine::CanvasGroup* AppIcon::Group() const { return gameObject()->GetComponent<engine::CanvasGroup>(); }

engine::CanvasGroup* AppIcon::IconGroup() const {
  return iconImage ? iconImage->gameObject()->GetComponent<engine::CanvasGroup>() : nullptr;
}

void AppIcon::SetOpaque(bool opaque) {
  // Only the alpha changes and the object stays active, because the Refresh methods return early
  // on an inactive tile and could then never reveal it.
  if (auto* group = Group()) group->SetAlpha(opaque ? 1.0f : 0.0f);
}

void AppIcon::Start() {
  SetOpaque(false);
  if (auto* button = gameObject()->GetComponent<engine::Button>()) {
    engine::Ref<AppIcon> self(this);
    button->onClick.AddListener([self] {
      if (AppIcon* icon = self.Get()) icon->LinkToAppStore();
    });
  }
  if (nameText) nameText->gameObject()->SetActive(isShowName);
  if (adImage) adImage->SetActive(isShowAD);
  // At first the badge follows the flag alone; RefreshIcon narrows it to apps not yet opened once
  // the app is known.
  if (newIconImage) newIconImage->SetActive(isShowNewIcon);
  if (isInitData) LoadData(false);
}

// With isDefault set this draws another app from the rotation, and its name appears at once
// instead of waiting for a picture.
void AppIcon::RereshData() { LoadData(true); }

void AppIcon::LoadData(bool setAppAtOnce) {
  PromoManager* promo = PromoManager::GetInstance();
  if (!promo) return;
  // On an empty list GetAppIndex gives 0, which InsideList and DownloadAppData both reject, so the
  // tile simply stays as it is.
  if (isDefault) index = promo->GetAppIndex();
  if (setAppAtOnce && InsideList()) {
    curApp = promo->appList[index];
    SetName();
  }
  engine::Ref<AppIcon> self(this);
  // Pictures already cached arrive inside this call, others in a later frame. The flags tell which
  // kind arrived, not for which app: the Refresh methods use the value index has when they run.
  promo->DownloadAppData(index, [self](bool isIcon, bool isGif, bool isBanner) {
    AppIcon* icon = self.Get();
    if (!icon) return;
    if (isIcon) icon->RefreshIcon();
    if (isGif) icon->RefreshGif();
    if (isBanner) icon->RefreshBanner();
  });
}

// Also false when there is no PromoManager, which is why the Refresh methods may use GetInstance()
// unchecked after this test.
bool AppIcon::InsideList() const {
  PromoManager* promo = PromoManager::GetInstance();
  return promo && index >= 0 && index < static_cast<int>(promo->appList.size());
}

void AppIcon::SetName() {
  if (nameText && curApp) nameText->SetText(curApp->name);
}

void AppIcon::RefreshIcon() {
  if (!InsideList() || !gameObject()->activeInHierarchy()) return;
  engine::Log::Info(kTag, "RefreshIcon:" + std::to_string(index));
  PromoManager* promo = PromoManager::GetInstance();
  // curApp holds a copy, so later changes to appList do not affect the name or package this tile
  // uses.
  curApp = promo->appList[index];
  SetName();
  if (newIconImage) newIconImage->SetActive(isShowNewIcon && promo->IsNewApp(curApp->packageName));
  auto picture = LoadPicture(curApp->iconPath);
  // When the picture cannot be loaded, the name and badge are already updated but the tile's
  // visibility is left alone.
  if (!picture || !iconImage) return;
  lastLoadIcon = picture;  // the previous picture goes with the last reference to it
  iconImage->SetTexture(picture);
  iconImage->SetColor(glm::vec4(1.0f));
  SetOpaque(true);
}

void AppIcon::RefreshGif() {
  if (!InsideList() || !isShowGif || !gameObject()->activeInHierarchy() || !gifImage) return;
  curApp = PromoManager::GetInstance()->appList[index];
  SetName();
  auto* player = gifImage->gameObject()->GetComponent<engine::GifPlayer>();
  if (!player) return;
  player->Stop();
  player->Clear();
  // The image is made clear before loading, and only the load callback colours it again, so a
  // failed load leaves no old frame on show.
  gifImage->SetColor(glm::vec4(1.0f, 1.0f, 1.0f, 0.0f));
  engine::Ref<AppIcon> self(this);
  const bool loaded = player->Load(curApp->gifPath, [self] {
    AppIcon* icon = self.Get();
    if (!icon) return;
    if (icon->gifImage) icon->gifImage->SetColor(glm::vec4(1.0f));
    // IconAction reschedules itself, so it may be started only once; a second GIF starting it
    // again would leave two chains toggling the same fadeIn.
    if (icon->iconActionBegin) return;
    icon->iconActionBegin = true;
    icon->SetOpaque(true);
    icon->IconAction();
  });
  // A failed load with no file present just means there is nothing to show; only a file that
  // exists and fails counts as damaged.
  if (!loaded && engine::FileSystem::Exists(curApp->gifPath)) {
    engine::Log::Warnf(kTag, "damaged GIF removed: {}", curApp->gifPath);
    engine::FileSystem::Remove(curApp->gifPath);
  }
}

// Each call runs one fade and schedules the next call. fadeIn starts false, so the icon fades out
// over 1 s, the GIF shows until 5 s, the icon returns by 5.5 s, and at 7 s the cycle starts again.
void AppIcon::IconAction() {
  engine::CanvasGroup* group = IconGroup();
  if (!group) return;
  engine::Ref<AppIcon> self(this);
  const auto again = [self] {
    if (AppIcon* icon = self.Get()) icon->IconAction();
  };
  // Fades ignore the game's time scale: the menu may sit over a paused run.
  if (fadeIn) {
    fadeIn = false;
    engine::Tween::Fade(group, 1.0f, 0.5f).SetIgnoreTimeScale();
    engine::Engine::Get().delays().AfterUnscaled(2.0, again, engine::Ref<engine::Object>(this));
  } else {
    fadeIn = true;
    engine::Tween::Fade(group, 0.0f, 1.0f).SetIgnoreTimeScale();
    engine::Engine::Get().delays().AfterUnscaled(5.0, again, engine::Ref<engine::Object>(this));
  }
}

// In banner mode the tile is a child of the banner panel: the texts and touch area are looked up
// by name among its siblings, absent ones are skipped, and the picture goes on the parent's own
// Image. Outside banner mode only curApp and the name are updated.
void AppIcon::RefreshBanner() {
  if (!InsideList() || !isShowGif || !gameObject()->activeInHierarchy()) return;
  curApp = PromoManager::GetInstance()->appList[index];
  SetName();
  if (!isBanner) return;
  SetOpaque(false);
  engine::Transform* parent = transform()->parent();
  if (!parent) return;
  if (engine::Transform* title = parent->Find("title")) {
    if (auto* text = title->gameObject()->GetComponent<engine::Text>()) text->SetText(curApp->name);
  }
  if (engine::Transform* info = parent->Find("Info")) {
    if (auto* text = info->gameObject()->GetComponent<engine::Text>()) text->SetText(curApp->description);
  }
  if (engine::Transform* touch = parent->Find("touchArea"); touch && !touchBound_) {
    // Every refresh passes here, so without the flag listeners would pile up and one tap would
    // open the store several times.
    touchBound_ = true;
    if (auto* button = touch->gameObject()->GetComponent<engine::Button>()) {
      engine::Ref<AppIcon> self(this);
      button->onClick.AddListener([self] {
        if (AppIcon* icon = self.Get()) icon->LinkToAppStore();
      });
    }
  }
  auto picture = LoadPicture(curApp->bannerPath);
  if (!picture) return;
  lastLoadBanner = picture;
  if (auto* image = parent->gameObject()->GetComponent<engine::Image>()) image->SetTexture(picture);
  SetOpaque(true);
}

// Does nothing until a refresh has set curApp. A package of 3 characters is ignored, one of 4 goes
// through. The app stops counting as new whether or not the store page then opens.
void AppIcon::LinkToAppStore() {
  if (!curApp || curApp->packageName.size() < kMinPackageLength) return;
  if (PromoManager* promo = PromoManager::GetInstance(); promo && promo->IsNewApp(curApp->packageName)) {
    promo->SetIsNewFasle(curApp->packageName);
    if (newIconImage) newIconImage->SetActive(false);
  }
  // The store application argument is not used on any platform.
  VorniskTools::PlatformTool::Application_link(curApp->packageName, "");
}
