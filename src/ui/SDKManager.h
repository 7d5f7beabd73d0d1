#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace VorniskTools {

// The persistent root of the platform services. Its object survives scene loads and carries one
// component per service singleton; the singletons are released in reverse order at quit.
class SDKManager : public engine::Component {
 public:
  static constexpr const char* kRootName = "SDKManager";

  // Creates the root object with its manager once per engine; later calls return the same one.
  static SDKManager* Create();
  static engine::GameObject* RootObject() { return RootRef().Get(); }

  // Attaches a T to the root object unless one is there, makes it the singleton's instance, calls
  // Init() and remembers its Release() for quit. Returns the T on the root (null without a root).
  template <class T>
  static T* AddSingleton() {
    engine::GameObject* root = RootObject();
    if (!root) return nullptr;
    if (T* existing = root->GetComponent<T>()) return existing;
    T* added = root->AddComponent<T>();
    T::SetInstance(added);
    added->Init();
    engine::Ref<T> handle(added);
    ReleaseList().push_back([handle] {
      if (T* alive = handle.Get()) alive->Release();
    });
    return added;
  }

  // Number of release actions waiting for quit (tests).
  static size_t PendingReleaseCount() { return ReleaseList().size(); }

  void Awake() override;
  void OnApplicationQuit() override;

 private:
  static engine::Ref<engine::GameObject>& RootRef();
  static std::vector<std::function<void()>>& ReleaseList();
  void AddServiceSingletons();
  void ReleaseSingletons();
};

}  // namespace VorniskTools
