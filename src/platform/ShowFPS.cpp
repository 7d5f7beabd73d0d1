/*
 * Counts frames against unscaled time and draws the resulting average through DebugGui, using a
 * callback that Start registers and that draws only while the component is alive and enabled.
 */
#include "platform/ShowFPS.h"

#include <fmt/format.h>

#include "engine/app/Engine.h"
#include "engine/debug/DebugGui.h"
#include "engine/time/Time.h"

void ShowFPS::Start() {
  timePassed = 0.0f;
  engine::Engine::Get().time().SetTargetFrameRate(TargetFrame);
  engine::Ref<ShowFPS> self(this);
  engine::DebugGui::Get().Add(engine::Ref<engine::Object>(this), [self] {
    if (ShowFPS* overlay = self.Get(); overlay && overlay->isActiveAndEnabled()) overlay->OnGUI();
  });
}

void ShowFPS::Update() {
  ++m_FrameCount;
  // Real frame time: the figure stays true while the game's time is paused or slowed.
  timePassed += static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  if (timePassed > fpsMeasuringDelta) {
    // Divides by the time really elapsed, which overshoots the window a little: 61 frames in 2.03
    // s give about 30.
    m_FPS = static_cast<float>(m_FrameCount) / timePassed;
    timePassed = 0.0f;
    m_FrameCount = 0;
  }
}

void ShowFPS::OnGUI() {
  engine::DebugGui::Label({50.0f, 20.0f, 300.0f, 300.0f}, fmt::format("FPS: {}", m_FPS), 40.0f,
                          {1.0f, 0.5f, 0.0f, 1.0f});
}
