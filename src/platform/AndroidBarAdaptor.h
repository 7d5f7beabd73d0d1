#pragma once
#include "engine/core/Component.h"

// Moves a UI element down by half the status bar's height, so it clears the bar on phones.
class AndroidBarAdaptor : public engine::Component {
 public:
  // Bars of this height or less are thin enough to leave the element where it is.
  static constexpr int kMinBarHeight = 10;
  void Start() override;
};
