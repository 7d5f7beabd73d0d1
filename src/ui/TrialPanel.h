#pragma once

#include "engine/core/Object.h"
#include "ui/UIBase.h"

namespace engine {
class CanvasGroup;
}  // namespace engine

// Offered once ever on the results of the first "Windfall" run, which was played in the trial
// look: a rewarded video buys three more runs in it. The "no" button comes only after a moment,
// so the offer is read first.
class TrialPanel : public UIBase {
 public:
  static engine::GameObject* Build(engine::Transform* parent);

  static constexpr float kNoButtonSeconds = 3.5f;

  engine::Ref<engine::CanvasGroup> cancelGroup;

  void RefreshUI() override;
  void VideoBtnClic();
  void CancelClick();
  // The video was watched to its end (main thread).
  void GrantTrial();
};
