#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace VorniskTools {

// Single-instance base of the platform-service managers. The instance is a component living on
// the service root (SDKManager); the handle is weak, so a destroyed manager answers null and a
// test that builds a fresh engine starts without the last test's manager.
template <class T>
class Singleton : public engine::Component {
 public:
  // Null until SDKManager (or a test) has set it.
  static T* GetInstance() { return Instance().Get(); }
  // Keeps the first live instance: a second manager never replaces it.
  static void SetInstance(T* t) {
    if (!Instance()) Instance() = engine::Ref<T>(t);
  }

  virtual void Init() {}
  virtual void Release() {}

 private:
  static engine::Ref<T>& Instance() {
    static engine::Ref<T> instance;
    return instance;
  }
};

}  // namespace VorniskTools
