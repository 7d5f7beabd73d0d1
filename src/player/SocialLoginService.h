#pragma once
#include <memory>

#include "engine/app/EngineSystem.h"
#include "player/SocialLoginSdk.h"

// The social login SDK of the running engine: the local service configured from the environment
// unless a host or a test hands in another.
class SocialLoginService : public engine::EngineSystem {
 public:
  static SocialLoginSdk& Sdk();
  void Use(std::shared_ptr<SocialLoginSdk> sdk) { sdk_ = std::move(sdk); }
  SocialLoginSdk& sdk();

 private:
  std::shared_ptr<SocialLoginSdk> sdk_;
};
