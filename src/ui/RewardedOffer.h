#pragma once
#include <functional>
#include <string>

#include "engine/core/Object.h"

// A video button: shows the rewarded video when one is ready, and once it was watched to the end
// runs the grant on the main thread, provided the panel that offered it still exists. With no
// video ready the player is told "Ad is loading..." (and "click_video_fail" goes out with the
// button's label when it has one). A video closed early grants nothing.
class RewardedOffer {
 public:
  template <class Panel>
  static bool Play(Panel* panel, void (Panel::*grant)(), const std::string& failLabel = "") {
    return Play([self = engine::Ref<Panel>(panel), grant] {
      if (Panel* p = self.Get()) (p->*grant)();
    }, failLabel);
  }
  static bool Play(std::function<void()> grant, const std::string& failLabel = "");
};
