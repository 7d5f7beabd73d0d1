/*
 * Implements the backend's drawing calls as empty bodies that ignore their arguments; IsNull()
 * lets a caller tell it from one that draws.
 */
#pragma once
#include "engine/render/RenderBackend.h"

namespace engine {

// Draws nothing: headless runs and tests.
class NullRenderBackend : public RenderBackend {
 public:
  bool IsNull() const override { return true; }
  void BeginFrame(int, int) override {}
  void BeginCamera(const CameraPass&) override {}
  void DrawMesh(const MeshDraw&) override {}
  void DrawTriangles(const TriangleBatch&) override {}
  void EndFrame() override {}
};

}  // namespace engine
