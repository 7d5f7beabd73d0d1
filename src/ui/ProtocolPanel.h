#pragma once
#include <string>

#include "ui/UIBase.h"

// The terms and privacy notice of the start-up screens, shown on every start until accepted.
class ProtocolPanel : public UIBase {
 public:
  // Where the terms and privacy pages live: TEMPOSIGHT_POLICY_URL (scheme, host, port), else
  // the content server.
  static constexpr const char* kHostEnvironmentVariable = "TEMPOSIGHT_POLICY_URL";
  static inline const std::string kTermsPath = "/protocol/tos.html";
  static inline const std::string kPolicyPath = "/protocol/privacy.html";

  // Built already deactivated when the player has accepted.
  static engine::GameObject* Build(engine::Transform* parent);

  static std::string PolicyHost();
  static std::string TermsUrl() { return PolicyHost() + kTermsPath; }
  static std::string PolicyUrl() { return PolicyHost() + kPolicyPath; }

  void AcceptTouch();
  void TermsTouch();
  void PolicyTouch();
};
