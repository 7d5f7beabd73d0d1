/*
 * Gives access to the running engine's login SDK, creating the local one on first request unless
 * Use supplied another.
 */
#include "player/SocialLoginService.h"

#include "engine/app/Engine.h"
#include "player/LocalSocialLogin.h"

SocialLoginSdk& SocialLoginService::Sdk() { return engine::Engine::Get().System<SocialLoginService>().sdk(); }

SocialLoginSdk& SocialLoginService::sdk() {
  if (!sdk_) sdk_ = LocalSocialLogin::FromEnvironment();
  return *sdk_;
}
