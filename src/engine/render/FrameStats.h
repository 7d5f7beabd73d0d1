#pragma once

namespace engine {

// What one frame cost the drawing backend: the OpenGL calls it issued and the wall time spent in
// them. Read through RenderSystem::frameStats() (the render benchmark, a diagnostics overlay).
struct FrameStats {
  int drawCalls = 0;     // glDraw* calls, an instanced draw counting once
  int instances = 0;     // meshes drawn, an instanced draw counting each instance
  int triangles = 0;     // triangles submitted, instances included
  int textureBinds = 0;  // texture changes on the drawing unit (repeated binds of the same texture skipped)
  int programBinds = 0;  // shader program changes
  int uploads = 0;       // meshes and textures sent to the driver this frame
  // Wall time inside the backend from the frame's start to its end. Includes the driver's
  // rasterising only when the backend finishes each frame (GLRenderBackend::SetFinishEachFrame).
  double glWallMs = 0.0;
};

}  // namespace engine
