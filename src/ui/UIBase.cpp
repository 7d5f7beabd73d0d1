/*
 * Runs the open and close sequence the panels share. OnShow activates the object first, lets
 * RefreshUI fill it and then animates; OnHide animates the other way and leaves the deactivation
 * to FinishHide, which runs when the closing tween completes, or at once without one. The
 * animation depends on what the panel has: a frame with a group scales and fades, a group alone
 * only fades, and anything else jumps to the end state. OnPause and OnResume touch input only, so
 * a paused panel stays visible.
 */
#include "ui/UIBase.h"

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/core/Transform.h"

namespace {
void PlayPanelSound(const char* name) {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(name);
}
}  // namespace

bool UIBase::IsShown() const { return gameObject() && gameObject()->activeSelf(); }

void UIBase::OnShow(bool animation) {
  engine::GameObject* panel = gameObject();
  panel->SetActive(true);
  // The last sibling is drawn over the others, and UIManager takes the highest sibling index as
  // the top panel.
  panel->transform().SetAsLastSibling();
  RefreshUI();
  PlayPanelSound(MusicName::popIn);
  engine::Transform* frame = bgform.Get() ? &bgform.Get()->transform() : nullptr;
  engine::CanvasGroup* group = canvasGroup.Get();
  // A show can interrupt a running hide, so the old tweens are killed before new ones start
  // driving the same alpha and scale.
  if (group) engine::Tween::KillTarget(group);
  if (frame) engine::Tween::KillTarget(frame);
  if (animation && frame && group) {
    group->SetAlpha(0.0f);
    engine::Tween::Fade(group, 1.0f, 0.3f);
    frame->SetLocalScale(glm::vec3(0.5f));
    engine::Tween::Scale(frame, 1.0f, 0.35f).SetEase(engine::Ease::OutBack);
    TweenObjects3D(1.0f, 0.3f, false);
  } else if (animation && group) {
    group->SetAlpha(0.0f);
    engine::Tween::Fade(group, 1.0f, 0.2f);
    TweenObjects3D(1.0f, 0.2f, false);
  } else {
    // Written outright, because an earlier animated hide can have left the scale at 0.3 and the
    // alpha at 0.
    if (frame) frame->SetLocalScale(glm::vec3(1.0f));
    if (group) group->SetAlpha(1.0f);
    SetObjects3DColour(1.0f);
  }
}

void UIBase::OnHide(bool animation) {
  PlayPanelSound(MusicName::popOut);
  engine::Transform* frame = bgform.Get() ? &bgform.Get()->transform() : nullptr;
  engine::CanvasGroup* group = canvasGroup.Get();
  if (group) engine::Tween::KillTarget(group);
  if (frame) engine::Tween::KillTarget(frame);
  // The panel may be destroyed before the tween ends, so the callback holds a Ref and checks it
  // instead of using a bare this.
  engine::Ref<UIBase> self(this);
  if (animation && frame && group) {
    engine::Tween::Fade(group, 0.0f, 0.35f);
    // Fade and scale both last 0.35 s, so the panel is switched off when both are through; the 3D
    // objects finish sooner, at 0.3 s.
    engine::Tween::Scale(frame, 0.3f, 0.35f).SetEase(engine::Ease::InBack).OnComplete([self] {
      if (UIBase* panel = self.Get()) panel->FinishHide();
    });
    TweenObjects3D(0.0f, 0.3f, true);
  } else if (animation && group) {
    engine::Tween::Fade(group, 0.0f, 0.2f).OnComplete([self] {
      if (UIBase* panel = self.Get()) panel->FinishHide();
    });
    TweenObjects3D(0.0f, 0.2f, true);
  } else {
    FinishHide();
  }
}

void UIBase::FinishHide() {
  gameObject()->SetActive(false);
  gameObject()->transform().SetAsFirstSibling();
}

void UIBase::OnPause() {
  if (engine::CanvasGroup* group = canvasGroup.Get()) {
    group->SetBlocksRaycasts(false);
    group->SetInteractable(false);
  }
}

void UIBase::OnResume() {
  if (engine::CanvasGroup* group = canvasGroup.Get()) {
    group->SetBlocksRaycasts(true);
    group->SetInteractable(true);
  }
}

void UIBase::TweenObjects3D(float alpha, float duration, bool stopParticles) {
  const glm::vec4 target(1.0f, 1.0f, 1.0f, alpha);
  for (auto& ref : objs3D) {
    engine::GameObject* object = ref.Get();
    if (!object) continue;
    // Emitters are stopped only on the way out; a show leaves them as they are.
    if (auto* particles = object->GetComponent<engine::ParticleSystem>(); particles && stopParticles) {
      particles->Stop(true, true);
    }
    if (auto* renderer = object->GetComponent<engine::MeshRenderer>(); renderer && renderer->material()) {
      // Owned by the renderer: the tween dies with it.
      engine::Tween::To(
          renderer, [renderer] { return renderer->material()->color(); },
          [renderer](glm::vec4 c) { renderer->material()->SetColor(c); }, target, duration);
    }
    if (auto* skeleton = object->GetComponent<engine::SkeletonAnimation>()) {
      engine::Tween::Color(skeleton, target, stopParticles ? 0.3f : duration);
    }
  }
}

void UIBase::SetObjects3DColour(float alpha) {
  const glm::vec4 colour(1.0f, 1.0f, 1.0f, alpha);
  for (auto& ref : objs3D) {
    engine::GameObject* object = ref.Get();
    if (!object) continue;
    if (auto* renderer = object->GetComponent<engine::MeshRenderer>(); renderer && renderer->material()) {
      renderer->material()->SetColor(colour);
    }
    if (auto* skeleton = object->GetComponent<engine::SkeletonAnimation>()) skeleton->SetColor(colour);
  }
}
