#pragma once

#include "ui/UIBase.h"

// Offered once at the start of an endless run: two more hit points for a rewarded video.
class GetHpPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  void AcceptTouch();
  void CloseClick();
  // The video was watched to its end (main thread).
  void GrantHitPoints();
};
