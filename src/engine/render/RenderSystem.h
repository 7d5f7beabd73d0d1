#pragma once
#include <memory>
#include <vector>

#include "engine/app/EngineSystem.h"
#include "engine/render/RenderBackend.h"

namespace engine {

class Camera;
class Canvas;
class MeshRenderer;
class ParticleSystem;

// Keeps the enabled cameras, renderers, particle effects and canvases, steps the particles with the
// clock, and draws each frame through the backend: cameras in order of depth, each drawing its
// layers (opaque meshes, then transparent ones back to front, then particles, then the canvases
// that name it), and finally the overlay canvases.
class RenderSystem : public EngineSystem {
 public:
  RenderSystem();
  ~RenderSystem() override;
  static RenderSystem& Get();

  void SetBackend(std::unique_ptr<RenderBackend> backend);
  RenderBackend& backend() { return *backend_; }

  void Add(Camera* camera);
  void Remove(Camera* camera);
  void Add(MeshRenderer* renderer);
  void Remove(MeshRenderer* renderer);
  void Add(ParticleSystem* particles);
  void Remove(ParticleSystem* particles);
  void Add(Canvas* canvas);
  void Remove(Canvas* canvas);

  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<Canvas*>& canvases() const { return canvases_; }
  // Cameras sorted by depth, as they are drawn.
  std::vector<Camera*> SortedCameras() const;

  // Draws one frame now (also done by OnRender unless the backend is the null one).
  void Render();

  // What the render system handed the backend last frame: cameras drawn, meshes (each copy of an
  // instanced mesh counts), instanced mesh groups, triangle batches and triangles; meshes left
  // out because they lay wholly outside their camera's view.
  struct Stats {
    int cameras = 0;
    int culled = 0;
    int meshDraws = 0;
    int meshGroups = 0;
    int batches = 0;
    int triangles = 0;
    // Cameras that drew the 3D scene (those up to the last one with meshes or effects of layers
    // other than UI to draw), and the share of the frame's resolution they drew it at.
    int sceneCameras = 0;
    float sceneScale = 1.0f;
  };
  const Stats& lastFrameStats() const { return stats_; }
  // What the last frame cost the backend: draw calls, triangles, texture binds, GL wall time.
  const FrameStats& frameStats() const { return backend_->frameStats(); }

  void OnTimers(double deltaTime, double unscaledDeltaTime) override;
  void OnRender() override;

 private:
  struct DrawItem;
  void DrawCamera(Camera& camera, const std::vector<Canvas*>& background);
  std::vector<Canvas*> CanvasesOf(const Camera& camera) const;
  static bool DrawsOnlyCanvases(const Camera& camera);
  // Index in `cameras` of the last camera that draws meshes or effects outside the UI layer; -1: none.
  int LastSceneCamera(const std::vector<Camera*>& cameras) const;
  void CollectMeshes(const Camera& camera, const glm::vec3& cameraPos, std::vector<DrawItem>& opaque,
                     std::vector<DrawItem>& transparent);
  void DrawOpaque(std::vector<DrawItem>& items);
  void DrawInOrder(const std::vector<DrawItem>& items);
  void DrawGroup(const std::vector<const DrawItem*>& group);
  void DrawCameraParticles(const Camera& camera, const CameraPass& pass, const glm::mat4& cameraWorld);
  CameraPass MakePass(const Camera& camera, glm::ivec2 viewportSize) const;

  std::unique_ptr<RenderBackend> backend_;
  std::vector<Camera*> cameras_;
  std::vector<MeshRenderer*> renderers_;
  std::vector<ParticleSystem*> particles_;
  std::vector<Canvas*> canvases_;
  Stats stats_;
  std::vector<MeshInstance> instances_;
  glm::ivec2 viewportSize_{1, 1};
};

}  // namespace engine
