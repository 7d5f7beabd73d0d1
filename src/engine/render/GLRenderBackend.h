#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/ProgramCache.h"
#include "engine/render/RenderBackend.h"

namespace engine {

// Draws with OpenGL 3.3 core into an offscreen framebuffer of the game's size, which the window
// then shows (letterboxed when the window's shape differs) and screenshots read back.
// Meshes are drawn instanced (placement, colour and texture transform per instance); GL state is
// cached so that repeated binds and switches are skipped, and every call is counted in FrameStats.
// Needs a current GL context when constructed and whenever it draws.
class GLRenderBackend : public RenderBackend {
 public:
  // Keeps its linked programs in ProgramCache::DefaultFolder().
  GLRenderBackend();
  // Keeps them in `programCacheFolder` (empty: compiles them at every start).
  explicit GLRenderBackend(const std::filesystem::path& programCacheFolder);
  ~GLRenderBackend() override;

  // The same GL uniforms of either program.
  struct Uniforms {
    int view, projection, texture, useTexture, alphaTexture, fogOn, fogColor, fogRange, lit, lightDir, ambient, farPlane;
  };
  // The programs' cache (how the last one was made, for tests).
  const ProgramCache& programCache() const { return *programs_; }
  // True once a mesh was drawn: the mesh program is linked at its first use.
  bool meshProgramLinked() const { return meshProgram_ != 0; }

  void BeginFrame(int width, int height) override;
  void BeginCamera(const CameraPass& pass) override;
  void DrawMesh(const MeshDraw& draw) override;
  void DrawMeshInstances(const MeshDraw& shared, const std::vector<MeshInstance>& instances) override;
  void DrawTriangles(const TriangleBatch& batch) override;
  void BeginScene(int width, int height) override;
  void EndScene() override;
  void EndFrame() override;
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;
  // Makes the frame's framebuffer the target again, for drawing after the frame (debug overlays).
  void BindTarget();

  // Copies the frame to the window's framebuffer, centred and scaled to fit.
  void Present(int windowWidth, int windowHeight);

  // With this on, each frame ends with glFinish, so that FrameStats::glWallMs holds the driver's
  // rasterising too (a software driver draws on threads of its own after the calls return).
  void SetFinishEachFrame(bool on) { finishEachFrame_ = on; }

 private:
  struct GpuMesh {
    uint32_t vao = 0, vbo = 0, ebo = 0;
    uint64_t revision = 0;
    int indexCount = 0;
    int64_t lastUsed = 0;
  };
  struct GpuTexture {
    uint32_t name = 0;
    uint64_t revision = 0;
    int64_t lastUsed = 0;
  };
  // The GL state this backend sets, as last set; -1 (or 0 names) when unknown.
  struct StateCache {
    uint32_t program = 0;
    uint32_t vao = 0;
    uint32_t texture = 0;
    int blend = -1;  // BlendMode as int
    int depthTest = -1;
    int depthMask = -1;
    int cull = -1;       // 0 off, 1 back faces of counter-clockwise fronts, 2 of clockwise fronts
  };
  class CallTimer;

  // A framebuffer with a colour and a depth renderbuffer, made anew when the size changes.
  struct Target {
    uint32_t fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
  };
  static void EnsureTarget(Target& target, int width, int height);
  static void ReleaseTarget(Target& target);
  void EnsureFramebuffer(int width, int height);
  GpuMesh& Upload(const Mesh& mesh);
  void BindTexture(const Texture* texture);
  void UseProgram(uint32_t program);
  void EnsureMeshProgram();
  // Binds the mesh program with this camera pass's uniforms.
  void UseMeshProgramForPass();
  void BindVertexArray(uint32_t vao);
  void ApplyBlend(BlendMode blend, bool depthTest, bool depthWrite);
  void ApplyCulling(bool cullBackFaces, bool mirrored);
  void SetPassUniforms(const Uniforms& u, const FogParams& fog, const glm::mat4& view, const glm::mat4& projection);
  void ApplyScissor(const glm::mat4& toClip, const glm::vec4& rect);
  void Evict();
  void RequestClear(bool color, const glm::vec4& clearColor, bool depth);
  void FlushClear(bool depthNeeded);

  std::unique_ptr<ProgramCache> programs_;
  bool meshPassPending_ = false;
  uint32_t meshProgram_ = 0;
  Uniforms meshU_{};
  Uniforms batchU_{};
  uint32_t batchProgram_ = 0;
  uint32_t batchVao_ = 0, batchVbo_ = 0;
  uint32_t instanceVbo_ = 0;
  uint32_t whiteTexture_ = 0;
  uint32_t fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
  int width_ = 0, height_ = 0;
  Target scene_;
  bool inScene_ = false;
  int64_t sceneUsed_ = 0;
  int64_t frame_ = 0;
  CameraPass pass_;
  StateCache state_;
  // Clears wait until a draw needs them: a depth clear that no depth-tested draw follows (the HUD
  // camera's) is dropped, and the frame's clear merges with the first camera's.
  bool pendingColorClear_ = false;
  bool pendingDepthClear_ = false;
  glm::vec4 pendingClearColor_{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<float> instanceData_;
  std::unordered_map<uint64_t, GpuMesh> meshes_;
  std::unordered_map<uint64_t, GpuTexture> textures_;
  FrameStats stats_;
  double wallSeconds_ = 0.0;
  bool finishEachFrame_ = false;
};

}  // namespace engine
