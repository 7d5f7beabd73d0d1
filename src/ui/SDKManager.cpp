#include "ui/SDKManager.h"

#include "engine/app/Engine.h"
#include "engine/core/World.h"
#include "engine/io/Log.h"
#include "platform/AdmobManager.h"
#include "platform/DiagnosticsOverlays.h"
#include "platform/PromoManager.h"
#include "player/FBManager.h"

namespace VorniskTools {

namespace {
constexpr const char* kTag = "SDK";

engine::Ref<SDKManager>& CurrentRef() {
  static engine::Ref<SDKManager> ref;
  return ref;
}
}  // namespace

engine::Ref<engine::GameObject>& SDKManager::RootRef() {
  static engine::Ref<engine::GameObject> root;
  return root;
}

std::vector<std::function<void()>>& SDKManager::ReleaseList() {
  static std::vector<std::function<void()>> list;
  return list;
}

SDKManager* SDKManager::Create() {
  if (SDKManager* existing = CurrentRef().Get()) return existing;
  engine::World& world = engine::Engine::Get().world();
  engine::GameObject* object = world.CreateObject(kRootName, world.persistentScene());
  return object->AddComponent<SDKManager>();
}

void SDKManager::Awake() {
  if (CurrentRef() && !CurrentRef().Is(this)) {
    // One root per process: a second manager stays inert.
    engine::Log::Warn(kTag, "a service root exists already");
    return;
  }
  CurrentRef() = engine::Ref<SDKManager>(this);
  RootRef() = engine::Ref<engine::GameObject>(gameObject());
  engine::DontDestroyOnLoad(gameObject());
  // Actions left by a root of an earlier engine point at dead managers; a new root starts afresh.
  ReleaseList().clear();
  AddServiceSingletons();
}

void SDKManager::AddServiceSingletons() {
  // The services are added here in their fixed order: ads, promotion, social login.
  AddSingleton<AdmobManager>();
  AddSingleton<PromoManager>();
  DiagnosticsOverlays::AttachRequested(gameObject());
  AddSingleton<FBManager>();
  engine::Log::Info(kTag, "service root ready");
}

void SDKManager::OnApplicationQuit() {
  if (CurrentRef().Is(this)) ReleaseSingletons();
}

void SDKManager::ReleaseSingletons() {
  // Last added is released first; the list is emptied so a second quit releases nothing twice.
  std::vector<std::function<void()>> actions;
  actions.swap(ReleaseList());
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)();
}

}  // namespace VorniskTools
