#pragma once
#include "engine/core/Component.h"

namespace engine {
class ParticleSystem;
class Text;
}  // namespace engine

// The word of a judgement ("Perfect", "Cool", "Miss") shown with its combo effect: it pops in when
// the effect on the same object starts and fades out over the effect's duration.
class JudgementLabel : public engine::Cloneable<JudgementLabel> {
 public:
  void LateUpdate() override;

 private:
  engine::ParticleSystem* effect_ = nullptr;
  engine::Text* text_ = nullptr;
};
