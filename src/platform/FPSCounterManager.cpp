/*
 * Counts frames and unscaled time in Update, turns them into a whole-number rate once the period
 * has passed, and starts counting again. Drawing is separate: Start registers a callback that runs
 * OnGUI, which reads the renderer's and the process's figures on each call and shows the latest
 * rate.
 */
#include "platform/FPSCounterManager.h"

#include <string>

#include "engine/app/Engine.h"
#include "engine/debug/DebugGui.h"
#include "engine/debug/ProcessMemory.h"
#include "engine/render/FrameStats.h"
#include "engine/render/RenderSystem.h"
#include "engine/time/Time.h"

namespace {
constexpr float kRatePeriod = 0.5f;
}

void FPSCounterManager::Start() {
  frameCount = 0;
  rateDuration = 0.0f;
  fps = 0;
  engine::Ref<FPSCounterManager> self(this);
  engine::DebugGui::Get().Add(engine::Ref<engine::Object>(this), [self] {
    // A disabled overlay stays registered but draws nothing.
    if (FPSCounterManager* overlay = self.Get(); overlay && overlay->isActiveAndEnabled()) overlay->OnGUI();
  });
}

void FPSCounterManager::Update() {
  ++frameCount;
  // Unscaled, so a paused or slowed game does not distort the rate.
  rateDuration += static_cast<float>(engine::Time::Get().unscaledDeltaTime());
  if (rateDuration > kRatePeriod) {
    // The fraction is cut off: 31 frames in 0.51 s are 60.78 and show as 60. Until the first
    // period ends, the rate reads 0.
    fps = static_cast<int>(static_cast<float>(frameCount) / rateDuration);
    frameCount = 0;
    rateDuration = 0.0f;
  }
}

void FPSCounterManager::OnGUI() {
  // The renderer's count of the last frame, under the memory and frame-rate lines.
  const engine::FrameStats& stats = engine::RenderSystem::Get().frameStats();
  // The time is cut to five characters: 3.141593 shows as 3.141.
  engine::DebugGui::TextFields({20.0f, 410.0f},
                               {"draw calls: " + std::to_string(stats.drawCalls), "triangles: " + std::to_string(stats.triangles),
                                "texture binds: " + std::to_string(stats.textureBinds),
                                "GL ms: " + std::to_string(stats.glWallMs).substr(0, 5)},
                               16.0f, {0.8f, 0.9f, 1.0f, 1.0f});
  const engine::ProcessMemory memory = engine::ProcessMemory::Read();
  engine::DebugGui::TextFields({20.0f, 330.0f},
                               {"总内存：" + std::to_string(memory.allocatedBytes),
                                "堆内存：" + std::to_string(memory.heapInUseBytes), "FPS：" + std::to_string(fps)},
                               20.0f, {1.0f, 1.0f, 1.0f, 1.0f});
}
